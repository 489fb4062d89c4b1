// The grammar of a version text, read by the check of "-V" and by the "%v1"
// and "%v2" escapes alike: an optional lead-in of non-digits that must end
// with "-" ("pc-2.7.1"), the major number, then "." and the minor number
// (possibly of no digits: "2."), and after a number the end of the text or
// one of " ", "." and "-".
#pragma once

#include <string_view>

struct VersionParts {
  bool lead_in_ok = false;       // no lead-in, or one ending with "-"
  std::string_view major;        // the digits of the major number (empty: none)
  bool major_ends_well = false;  // the end, " ", "." or "-" after them
  bool has_minor = false;        // a "." after the major number
  std::string_view minor;        // the digits after that "." (may be empty)
  bool minor_ends_well = false;  // the end, " ", "." or "-" after them
};

VersionParts parse_version(std::string_view text);

// What "-V" takes: a lead-in ending with "-" or none, a major number, a
// minor number after ".", then the end, " ", "." or "-".
inline bool version_is_well_formed(const VersionParts &v) {
  return v.lead_in_ok && v.has_minor && v.minor_ends_well;
}
// Whether "%v1" can read the major number.
inline bool major_is_readable(const VersionParts &v) {
  return v.lead_in_ok && !v.major.empty() && v.major_ends_well;
}
// Whether "%v2" can read the minor number.
inline bool minor_is_readable(const VersionParts &v) {
  return v.lead_in_ok && !v.major.empty() && v.has_minor && v.minor_ends_well;
}
