// The character classes of the driver's texts: specs files, spec text and
// the command line. Plain ASCII tests, the same in every locale (the C
// library's would change with the user's locale and take only unsigned
// chars).
#pragma once

// A space or a tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A to Z or a to z.
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
