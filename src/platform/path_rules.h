// What a path is, in the path style the driver is built for. This header
// alone decides everything that depends on the style; no other code tests
// for a separator or a drive itself.
//
// vyx (the target's, the default): both "/" and "\\" end a directory part
// wherever a path is examined, "d:" before a separator names a drive, the
// names the driver forms itself (prefixes, the machine directory, temporary
// names) use "\\", every path is translated ("\\" into "/") before the
// system sees it, the driver's own lists of directories are cut and joined
// at ";", and the driver expands wildcards in its arguments.
//
// posix (a POSIX host driving a cross tool chain; built with
// KIV_PATH_STYLE_POSIX): only "/" separates and the driver writes "/", a
// backslash is an ordinary character of a name, there are no drives, paths
// reach the system unchanged, lists of directories are cut and joined at
// ":", and wildcards are left to the shell that started the driver.
#pragma once

#include <cstddef>

#if defined(KIV_PATH_STYLE_POSIX)
constexpr bool POSIX_PATH_STYLE = true;
#else
constexpr bool POSIX_PATH_STYLE = false;
#endif

// The separator the driver writes into the names it forms.
constexpr char PATH_SEPARATOR = POSIX_PATH_STYLE ? '/' : '\\';
constexpr const char PATH_SEPARATOR_TEXT[] = {PATH_SEPARATOR, '\0'};

// The separator of the lists of directories the driver reads from the
// environment and writes for its children ("COMPILER_PATH", "LIBRARY_PATH",
// the joined prefix lists; platform/directory_lists.h cuts them): ";" in
// the vyx style, where ":" belongs to a drive, ":" in the posix style, as
// in every list of directories of a POSIX system.
constexpr char PATH_LIST_SEPARATOR = POSIX_PATH_STYLE ? ':' : ';';

// Whether "\\" in a path is turned into "/" before the system sees it.
constexpr bool PATHS_TRANSLATED = !POSIX_PATH_STYLE;
// A character of a path as the system sees it: in the vyx style "\\"
// becomes "/".
constexpr char native_path_char(char c) { return PATHS_TRANSLATED && c == '\\' ? '/' : c; }
// Whether the driver expands "*" and "?" in its arguments itself.
constexpr bool DRIVER_EXPANDS_WILDCARDS = !POSIX_PATH_STYLE;
// Whether a response file ("@file") holds words as the host's build tools
// write them (blanks, quotes, backslashes; "@file" words inside it read in
// turn) rather than one argument per line.
constexpr bool HOST_RESPONSE_FILES = POSIX_PATH_STYLE;
// Whether "-MF", "-MT", "-MQ" (the dependency file, the target), "-iquote"
// and "-isysroot" (a directory) standing alone take the next word, as the
// build systems of POSIX hosts pass them.
constexpr bool HOST_OPTIONS_TAKE_ARGUMENT = POSIX_PATH_STYLE;

// Whether the answers about what kiv builds come from the specs in force, as
// the build tools of a POSIX host read them: "-dumpmachine", "-dumpspecs"
// and "--version" are answered once the specs are read, the main specs file
// may sit beside the driver, and "-print-search-dirs", "-print-prog-name="
// and the standard start-file prefixes follow the spec entries that name
// them. The vyx style answers as the target's tool chain always has.
constexpr bool ANSWERS_FROM_SPECS = POSIX_PATH_STYLE;

// Where temporary files go. The vyx style tries "TMPDIR", "TMP", "TEMP",
// the current directory, "\\usr\\tmp" and "\\tmp", and takes the current
// directory when none is usable. The posix style follows the host's rule:
// "TMPDIR" when it names a usable directory, else "/tmp", never the current
// directory (a "/tmp" that cannot be used makes the reservation fail,
// naming it).
constexpr bool HOST_TEMP_DIRECTORY = POSIX_PATH_STYLE;

// Whether the character ends a directory part.
constexpr bool is_path_separator(char c) { return c == '/' || (!POSIX_PATH_STYLE && c == '\\'); }

// Whether the two characters at `name` are a drive ("c:").
constexpr bool is_drive(const char *name) {
  return !POSIX_PATH_STYLE && name[0] != '\0' && name[1] == ':';
}

// Writes the driver's separator in place of every "/" of a name it stores.
inline void write_separators(char *text) {
  if (PATH_SEPARATOR != '/') {
    for (char *p = text; *p; ++p) {
      if (*p == '/') {
        *p = PATH_SEPARATOR;
      }
    }
  }
}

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

// The stem length of a base name: up to its last "." unless that "." is its
// first character or there is none.
inline std::size_t stem_length(const char *leaf) {
  const char *last_dot = nullptr;
  const char *p = leaf;
  for (; *p; ++p) {
    if (*p == '.') {
      last_dot = p;
    }
  }
  return last_dot && last_dot != leaf ? static_cast<std::size_t>(last_dot - leaf)
                                      : static_cast<std::size_t>(p - leaf);
}

// "/x" and, in the vyx style, "\\x", "c:/x" and "c:\\x" name a file without
// any prefix; "c:x" is relative to the drive's current directory.
inline bool is_absolute_path(const char *name) {
  return is_path_separator(name[0]) || (is_drive(name) && is_path_separator(name[2]));
}

// The length of the directory part: up to and including the last separator
// or, in the vyx style, colon ("c:x" has the directory part "c:").
inline std::size_t path_directory_length(const char *path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i]; ++i) {
    if (is_path_separator(path[i]) || (!POSIX_PATH_STYLE && path[i] == ':')) {
      length = i + 1;
    }
  }
  return length;
}

// Whether a program name says where it is (a separator, or a drive), so
// that the program search leaves it as it is.
inline bool has_directory_part(const char *name) { return path_directory_length(name) != 0; }
