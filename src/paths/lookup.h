// File and program lookup along the prefix lists: every candidate is tried in
// the prefix's machine-and-version subdirectory first, then in the prefix
// itself; in execute mode "name.exe" before "name". Also joins a list into one
// search-path text, and tells which library directories the linker should get.
#pragma once

#include "paths/prefix_list.h"
#include "support/arena.h"

// The machine-and-version subdirectory joined with every prefix
// (target_machine "\\" target_version "\\") and the machine directory
// (target_machine "\\"); set once at start-up.
extern const char *machine_version_dir;
extern const char *machine_dir;

// The environment assignments the driver makes and the search lists it joins.
extern GrowArena env_arena;

enum SearchMode { SEARCH_READ, SEARCH_EXECUTE };

// A newly allocated path, or null when nothing is found.
char *search_prefixes(PrefixList *list, const char *name, SearchMode mode);
// Along startfile, in the selected multilib subdirectory first (none: null);
// the name itself when nothing is found.
const char *locate_lib_file(const char *name, const char *multilib_subdir);
// The leader followed by the list's directories separated by ";", in env_arena.
const char *join_prefix_paths(PrefixList *list, const char *leader);
void export_prefix_env(PrefixList *list, const char *leader);
bool is_usable_directory(const char *path1, const char *path2, bool for_linker);
