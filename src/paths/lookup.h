// File and program lookup along the prefix lists: every candidate is tried in
// the prefix's machine-and-version subdirectory first, then in the prefix
// itself; in execute mode "name.exe" before "name". Also joins a list into one
// search-path text, and tells which library directories the linker should get.
#pragma once

#include "paths/prefix_list.h"
#include "support/arena.h"
#include "support/owned_text.h"

// The machine-and-version subdirectory joined with every prefix
// (target_machine "\\" target_version "\\") and the machine directory
// (target_machine "\\"); set once at start-up.
extern const char *&machine_version_dir;
extern const char *&machine_dir;

// The environment assignments the driver makes and the search lists it joins.
extern GrowArena env_arena;

// Forgets the two machine directories, as at the start of the process, and
// releases the library files locate_lib_file found and the lookup's buffers
// (the module's state is one struct, put back whole). env_arena stays: its
// assignments may be in the environment.
void reset_lookup_state();

enum SearchMode { SEARCH_READ, SEARCH_EXECUTE };

// The path found, owned by the caller, or null when nothing is found.
OwnedText search_prefixes(PrefixList *list, const char *name, SearchMode mode);
// Along startfile, in the selected multilib subdirectory first (none: null);
// the name itself when nothing is found. Lends, never gives: the path found
// is kept by the lookup (an arena of its own) until the process ends, and the
// name is the caller's own, so nobody releases what this returns.
const char *locate_lib_file(const char *name, const char *multilib_subdir);
// The leader followed by the list's directories separated by PATH_LIST_SEPARATOR
// (";", in the posix style ":"), in env_arena.
const char *join_prefix_paths(PrefixList *list, const char *leader);
void export_prefix_env(PrefixList *list, const char *leader);
// Under "-v", after a program could not be run because it was found nowhere:
// one line listing where it was looked for, the exec prefixes (each with its
// machine-and-version subdirectory, as searched) and then the directories of
// the program search ("VYXPATH", "PATH"); a prefix without a final separator
// is pointed out, since it is joined to the name as it is.
void report_program_not_found(const char *name);
// Under "-v", before a program found through the program search rather than
// along the exec prefixes first runs: one line naming the file it came from.
void report_program_found_on_path(const char *name, const char *path);
bool is_usable_directory(const char *path1, const char *path2, bool for_linker);
