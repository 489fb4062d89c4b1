// The version grammar that "-V" and the "%v1"/"%v2" escapes share: which
// texts each accepts, and the numbers read.
#include "specs/version_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VersionNumber, OneGrammarForTheCheckAndTheEscapes) {
  struct Case {
    const char *text;
    bool well_formed;  // what -V takes
    const char *major;  // what %v1 reads, or null when it cannot
    const char *minor;  // what %v2 reads, or null when it cannot
  };
  const Case cases[] = {
      {"2.8.1", true, "2", "8"},
      {"2.7.2", true, "2", "7"},
      {"pc-2.7.1", true, "2", "7"},
      {"2.", true, "2", ""},
      {"2.8 beta", true, "2", "8"},
      {"10.20-x", true, "10", "20"},
      {"2", false, "2", nullptr},
      {"14", false, "14", nullptr},
      {"abc", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
      {"pc2.7", false, nullptr, nullptr},  // a lead-in must end with "-"
      {".5", false, nullptr, nullptr},
      {"2.7x", false, "2", nullptr},
      {"2x.7", false, nullptr, nullptr},
      {"clang-14.0.6", true, "14", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    VersionParts v = parse_version(c.text);
    EXPECT_EQ(version_is_well_formed(v), c.well_formed);
    EXPECT_EQ(major_is_readable(v), c.major != nullptr);
    if (c.major) {
      EXPECT_EQ(std::string(v.major), c.major);
    }
    EXPECT_EQ(minor_is_readable(v), c.minor != nullptr);
    if (c.minor) {
      EXPECT_EQ(std::string(v.minor), c.minor);
    }
  }
}

}  // namespace
