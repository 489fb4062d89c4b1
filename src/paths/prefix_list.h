// Prefix lists: the ordered directory prefixes along which programs, start
// files, libraries and specs files are found. Every prefix is rewritten on
// insertion: a leading "/vyx/dummy" placeholder becomes the root named by its
// key (through "@KEY" -> KEY_ROOT, or a "$VARIABLE"), and every "/" becomes
// the driver's separator ("\\" in the vyx path style). Entries are never
// removed one by one: insert_prefix makes each entry and its text in an
// arena of the module's, and the lists and that arena live until the
// process ends or reset_prefix_lists_state releases them.
#pragma once

#include <cstdint>

#include "support/owned_text.h"

struct PrefixEntry {
  const char *prefix_text;  // rewritten; lent (insert_prefix's live in the module's arena)
  PrefixEntry *next;
  int *used_flag;  // shared flag, or null
  // Whether the prefix's machine-and-version subdirectory exists, as found
  // the first time a lookup needed it for the machine text `machine_checked`
  // (null: not looked at yet). A lookup skips the candidates in a missing one.
  const char *machine_checked = nullptr;
  bool machine_dir_present = false;
};

struct PrefixList {
  PrefixEntry *head = nullptr;
  int32_t longest_prefix = 0;
  const char *name = nullptr;
  // The last entry, kept by insert_prefix so that appending does not walk the
  // list. Code that sets `head` itself sets this to null (or to its last
  // entry); a null or stale tail makes the next append walk the list once.
  PrefixEntry *tail = nullptr;
};

// The members of the module's one state struct (with the entries' arena).
extern PrefixList &exec_prefixes;       // "exec": programs
extern PrefixList &startfile_prefixes;  // "startfile": start files, libraries, specs
extern PrefixList &include_prefixes;    // "include": header directories from -B

// Empties the three lists, as at the start of the process, and releases
// every entry insert_prefix made, with its text. An entry a test linked in
// by hand is its own and is left alone.
void reset_prefix_lists_state();

void insert_prefix(PrefixList *list, const char *prefix, const char *key, bool at_front,
                   int *used_flag);
// The prefix as insert_prefix rewrites it.
OwnedText resolve_prefix_root(const char *prefix, const char *key);
void warn_unused_prefixes(PrefixList *list);
