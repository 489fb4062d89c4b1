// What a path is on the target platform: both "/" and "\\" end a directory
// part wherever a path is examined, "d:" before a separator names a drive,
// and the names the driver forms itself (prefixes, the machine directory,
// temporary names) use "\\". Every test of a path's shape is here, so that no
// other code knows which characters separate.
#pragma once

#include <cstddef>


// The separator the driver writes into the names it forms.
constexpr char PATH_SEPARATOR = '\\';
constexpr const char PATH_SEPARATOR_TEXT[] = "\\";

// Whether the character ends a directory part.
constexpr bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// The text after the last separator (all of it when there is none).
inline const char *path_leaf(const char *path) {
  const char *leaf = path;
  for (const char *p = path; *p; ++p) {
    if (is_path_separator(*p)) {
      leaf = p + 1;
    }
  }
  return leaf;
}

// "/x", "\\x", "c:/x" and "c:\\x" name a file without any prefix; "c:x" is
// relative to the drive's current directory.
inline bool is_absolute_path(const char *name) {
  return is_path_separator(name[0]) ||
         (name[0] != '\0' && name[1] == ':' && is_path_separator(name[2]));
}

// The length of the directory part: up to and including the last separator
// or the colon of a drive ("c:x" has the directory part "c:").
inline std::size_t path_directory_length(const char *path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i]; ++i) {
    if (is_path_separator(path[i]) || path[i] == ':') {
      length = i + 1;
    }
  }
  return length;
}

// Whether a program name says where it is (a separator, or a drive), so
// that the program search leaves it as it is.
inline bool has_directory_part(const char *name) {
  for (const char *p = name; *p; ++p) {
    if (is_path_separator(*p) || *p == ':') {
      return true;
    }
  }
  return false;
}
