#include "multilib/multilib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "driver/state.h"
#include "specs/spec_chain.h"

namespace {

const char *const kBuiltinMultilib = "st !Zmt;mt Zmt;";
const char *const kBuiltinMatches = "Zmts Zmt;Zmtd Zmt;Zmt Zmt;";

// The four texts as a specs file might leave them, and the switches given.
struct MultilibTest : ::testing::Test {
  std::vector<SwitchEntry> switches;

  void SetUp() override {
    reset_driver_state();
    use(kBuiltinMultilib, kBuiltinMatches, "", "", {});
  }
  void TearDown() override { reset_driver_state(); }

  void use(const char *table, const char *matches, const char *defaults, const char *extra,
           const std::vector<const char *> &given) {
    multilib = table;
    multilib_matches = matches;
    multilib_defaults = defaults;
    multilib_extra = extra;
    switches.clear();
    for (const char *text : given) {
      switches.push_back({text, nullptr, 1, 1});
    }
    switches.push_back({nullptr, nullptr, 0, 0});
    switch_table = switches.data();
    switch_count = static_cast<int32_t>(given.size());
    index_command_line();
    forget_remembered_lookups();
  }

  static std::string listing() {
    ::testing::internal::CaptureStdout();
    list_multilibs();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(MultilibTest, SelectsTheFirstAcceptedEntry) {
  const struct {
    const char *table;
    const char *matches;
    const char *defaults;
    std::vector<const char *> given;
    const char *expected;  // null: the top directory
  } cases[] = {
      {kBuiltinMultilib, kBuiltinMatches, "", {}, "st"},
      {kBuiltinMultilib, kBuiltinMatches, "", {"Zmt"}, "mt"},
      {kBuiltinMultilib, kBuiltinMatches, "", {"Zmtd"}, "mt"},
      {kBuiltinMultilib, kBuiltinMatches, "", {"O2", "Zmts", "g"}, "mt"},
      // a switch that no pair names never counts
      {kBuiltinMultilib, kBuiltinMatches, "", {"Zmtx"}, "st"},
      {"fast O3;. ;", kBuiltinMatches, "", {"O3"}, nullptr},
      // "." is the top directory
      {". ;", kBuiltinMatches, "", {"Zmt"}, nullptr},
      // a default option is ignored, negated or not
      {kBuiltinMultilib, kBuiltinMatches, "Zmt", {"Zmt"}, "st"},
      {"mt Zmt;st ;", kBuiltinMatches, "Zmt", {}, "mt"},
      // line feeds before entries
      {"\nst !Zmt;\n\nmt Zmt;\n", kBuiltinMatches, "", {"Zmt"}, "mt"},
      // every option of an entry has to hold
      {"st !Zmt;mp Zmt O2;mt Zmt;", "Zmt Zmt;O2 O2", "", {"Zmt"}, "mt"},
      {"st !Zmt;mp Zmt O2;mt Zmt;", "Zmt Zmt;O2 O2", "", {"O2", "Zmt"}, "mp"},
      // a switch counts for the first pair that names it
      {"b B;a A;. ;", "Zmt A;Zmt B;", "", {"Zmt"}, "a"},
      // no entry accepted: the top directory
      {"mt Zmt;", kBuiltinMatches, "", {}, nullptr},
      {"", kBuiltinMatches, "", {"Zmt"}, nullptr},
  };
  int index = 0;
  for (const auto &c : cases) {
    use(c.table, c.matches, c.defaults, "", c.given);
    select_multilib_dir();
    if (c.expected) {
      ASSERT_NE(multilib_subdir, nullptr) << "case " << index;
      EXPECT_STREQ(multilib_subdir, c.expected) << "case " << index;
    } else {
      EXPECT_EQ(multilib_subdir, nullptr) << "case " << index;
    }
    ++index;
  }
}

TEST_F(MultilibTest, UsedSwitchesAndDefaults) {
  use(kBuiltinMultilib, kBuiltinMatches, " a\tZmt  ", "", {"Zmtd"});
  EXPECT_TRUE(multilib_switch_used("Zmt", 3));
  EXPECT_FALSE(multilib_switch_used("Zmtd", 4));  // only canonical names count
  EXPECT_FALSE(multilib_switch_used("Zm", 2));
  EXPECT_TRUE(multilib_default_present("Zmt", 3));
  EXPECT_TRUE(multilib_default_present("a", 1));
  EXPECT_FALSE(multilib_default_present("Zm", 2));
  EXPECT_FALSE(multilib_default_present("Zmtx", 4));

  // The used options are settled on the first query.
  switches[0].text = "g";
  EXPECT_TRUE(multilib_switch_used("Zmt", 3));
}

TEST_F(MultilibTest, ListsTheVariants) {
  const struct {
    const char *table;
    const char *defaults;
    const char *extra;
    const char *expected;
  } cases[] = {
      {kBuiltinMultilib, "", "", "st;\nmt;@Zmt\n"},
      {kBuiltinMultilib, "Zmt", "", "st;\n"},
      {kBuiltinMultilib, "", "a  b", "st;@a@b\nmt;@Zmt@a@b\n"},
      {kBuiltinMultilib, "", " a ", "st;@a\nmt;@Zmt@a\n"},
      // consecutive entries with one directory are listed once, as the first
      {"st !Zmt;st !Zmts;mt Zmt;", "", "", "st;\nmt;@Zmt\n"},
      {"st !Zmt;mt Zmt;st Zmts;", "", "", "st;\nmt;@Zmt\nst;@Zmts\n"},
      {"mt Zmt;mt O2;", "Zmt", "", ""},  // the one before counts even when left out
      {". ;", "", "", ".;\n"},
      {"\nmp  Zmt   O2;\n", "", "", "mp;@Zmt@O2\n"},
      {"", "", "x", ""},
  };
  for (const auto &c : cases) {
    use(c.table, kBuiltinMatches, c.defaults, c.extra, {});
    EXPECT_EQ(listing(), c.expected) << c.table << " / " << c.defaults << " / " << c.extra;
  }
}

TEST_F(MultilibTest, MalformedTextsStopTheDriver) {
  const struct {
    const char *table;
    const char *matches;
    std::vector<const char *> given;  // so that selection reaches the fault
    const char *message;
  } cases[] = {
      {"st;mt Zmt;", kBuiltinMatches, {},
       "kiv: malformed multilib spec `multilib': no blank after the directory of the entry "
       "`st;'"},
      {"st", kBuiltinMatches, {},
       "kiv: malformed multilib spec `multilib': no blank after the directory of the entry "
       "`st'"},
      {"st !Zmt;mt Zmt", kBuiltinMatches, {"Zmt"},
       "kiv: malformed multilib spec `multilib': the text ends inside the entry `mt Zmt'"},
      {kBuiltinMultilib, "Zmts Zmt;Zmtd;", {},
       "kiv: malformed multilib spec `multilib_matches': no blank in the pair `Zmtd'"},
      {kBuiltinMultilib, "Zmts Zmt x;", {},
       "kiv: malformed multilib spec `multilib_matches': a blank inside the canonical name of "
       "the pair `Zmts Zmt x'"},
  };
  for (const auto &c : cases) {
    use(c.table, c.matches, "", "", c.given);
    EXPECT_EXIT(select_multilib_dir(), ::testing::ExitedWithCode(1), c.message) << c.table;
    // The listing reads every entry of the table but never the matches.
    if (c.matches == kBuiltinMatches) {
      EXPECT_EXIT(list_multilibs(), ::testing::ExitedWithCode(1), c.message) << c.table;
    }
  }
}

}  // namespace
