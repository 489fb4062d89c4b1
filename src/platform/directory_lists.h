// The lists of directories the driver reads from the environment, and the
// one place that says where each kind of list is cut into its elements.
//
// Which kind of list a value is, and its separators in each path style:
//
//   list                            vyx style      posix style
//   "VYXPATH", "PATH"               ";" or ":"     ":"
//   "COMPILER_PATH", "LIBRARY_PATH" ";"            ":"
//
// The program search lists belong to the system and to every other program
// the user runs: kiv reads them as they are and never writes them. The
// target platform writes them with ";", a POSIX host with ":"; in the vyx
// style the search takes either, so that one value serves both (a drive's
// colon cuts there too). The prefix variables are the driver's own: it
// reads them at start-up and writes them back for the link step, joined
// with PATH_LIST_SEPARATOR (join_prefix_paths). In the vyx style only ";"
// cuts them, so an element keeps a drive ("c:\\lib"). In the posix style
// every list is cut at ":" alone, as the host's own programs cut theirs: a
// ";" is part of a directory's name, and a directory whose name holds ":"
// cannot be named in a list (as in the host's "PATH").
#pragma once

#include <cstddef>

#include "platform/path_rules.h"

enum DirectoryListKind {
  PROGRAM_SEARCH_LIST,   // "VYXPATH", "PATH"
  PREFIX_VARIABLE_LIST,  // "COMPILER_PATH", "LIBRARY_PATH"
};

// Whether the character ends an element of that kind of list: the style's
// list separator ends every element, and ":" one of the program search
// (in the posix style the two are one).
constexpr bool ends_list_element(char c, DirectoryListKind kind) {
  return c == PATH_LIST_SEPARATOR || (kind == PROGRAM_SEARCH_LIST && c == ':');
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
