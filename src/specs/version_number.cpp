/*
 * Splits a version text into digit runs in one left-to-right pass and records what surrounds them,
 * leaving the verdict to the predicates over VersionParts. The parts are views into the caller's
 * text, so they must not outlive it.
 */
#include "specs/version_number.h"

#include "support/text.h"

namespace {

bool ends_a_number(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == ' ' || text[at] == '.' || text[at] == '-';
}

std::size_t digits_from(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) {
    ++at;
  }
  return at;
}

}  // namespace

VersionParts parse_version(std::string_view text) {
  VersionParts v;
  std::size_t p = 0;
  while (p < text.size() && !is_digit(text[p])) {
    ++p;
  }
  // For "pc-2.7.1" p is 3, after the "-"; the major is "2" and the minor "7".
  v.lead_in_ok = p == 0 || text[p - 1] == '-';
  std::size_t major_end = digits_from(text, p);
  v.major = text.substr(p, major_end - p);
  v.major_ends_well = ends_a_number(text, major_end);
  if (major_end < text.size() && text[major_end] == '.') {
    v.has_minor = true;
    std::size_t minor_end = digits_from(text, major_end + 1);
    v.minor = text.substr(major_end + 1, minor_end - major_end - 1);
    v.minor_ends_well = ends_a_number(text, minor_end);
  }
  return v;
}
