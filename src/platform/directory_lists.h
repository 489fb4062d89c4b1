// The lists of directories the driver reads from the environment, and the
// one place that says where each kind of list is cut into its elements. The
// rules are the same in both path styles.
#pragma once

#include <cstddef>

// Which kind of list a value is. The two kinds are cut differently:
//
// The program search lists, "VYXPATH" and "PATH", belong to the system and
// to every other program the user runs: kiv reads them as they are and
// never writes them. The target platform writes them with ";", a POSIX host
// (whose PATH kiv inherits when it runs there) with ":"; the search takes
// either, so that one value serves both. A drive's colon cuts there too.
//
// The prefix variables, "COMPILER_PATH" and "LIBRARY_PATH", are the
// driver's own: it reads them at start-up and writes them back for the link
// step, joined with ";" (join_prefix_paths). Only ";" separates there, so
// an element keeps a drive ("c:\\lib") and every list the driver writes
// reads back as the same elements.
enum DirectoryListKind {
  PROGRAM_SEARCH_LIST,   // "VYXPATH", "PATH": ";" or ":"
  PREFIX_VARIABLE_LIST,  // "COMPILER_PATH", "LIBRARY_PATH": ";" only
};

// Whether the character ends an element of that kind of list.
constexpr bool ends_list_element(char c, DirectoryListKind kind) {
  return c == ';' || (kind == PROGRAM_SEARCH_LIST && c == ':');
}

// Calls visit(element, length) for each element of the list, in order,
// until it returns true; an empty element (before, between or after the
// separators, or a list that is set but empty) comes with length 0 and
// stands for the current directory. A null list (the variable is not set)
// has no elements. Returns whether a visit returned true.
template <typename Visit>
bool for_each_list_element(const char *list, DirectoryListKind kind, Visit visit) {
  if (!list) {
    return false;
  }
  const char *p = list;
  for (;;) {
    const char *end = p;
    while (*end && !ends_list_element(*end, kind)) {
      ++end;
    }
    if (visit(p, static_cast<std::size_t>(end - p))) {
      return true;
    }
    if (!*end) {
      return false;
    }
    p = end + 1;
  }
}
