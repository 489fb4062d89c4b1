// Prefix lists: the ordered directory prefixes along which programs, start
// files, libraries and specs files are found. Every prefix is rewritten on
// insertion: a leading "/vyx/dummy" placeholder becomes the root named by its
// key (through "@KEY" -> KEY_ROOT, or a "$VARIABLE"), and every "/" becomes
// the driver's separator ("\\" in the vyx path style). Entries are never
// removed; the lists live until the process ends.
#pragma once

#include <cstdint>

struct PrefixEntry {
  const char *prefix_text;  // rewritten; owned by the entry
  PrefixEntry *next;
  int *used_flag;  // shared flag, or null
  // Whether the prefix's machine-and-version subdirectory exists, as found
  // the first time a lookup needed it for the machine text `machine_checked`
  // (null: not looked at yet). A lookup skips the candidates in a missing one.
  const char *machine_checked = nullptr;
  bool machine_dir_present = false;
};

struct PrefixList {
  PrefixEntry *head;
  int32_t longest_prefix;
  const char *name;
  // The last entry, kept by insert_prefix so that appending does not walk the
  // list. Code that sets `head` itself sets this to null (or to its last
  // entry); a null or stale tail makes the next append walk the list once.
  PrefixEntry *tail = nullptr;
};

extern PrefixList exec_prefixes;       // "exec": programs
extern PrefixList startfile_prefixes;  // "startfile": start files, libraries, specs
extern PrefixList include_prefixes;    // "include": header directories from -B

// Empties the three lists, as at the start of the process. The entries are
// left alone, not released: a test may have put entries of its own there.
void reset_prefix_lists_state();

void insert_prefix(PrefixList *list, const char *prefix, const char *key, bool at_front,
                   int *used_flag);
char *resolve_prefix_root(const char *prefix, const char *key);
void warn_unused_prefixes(PrefixList *list);
