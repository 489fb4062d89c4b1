// Placeholder until lookup lands.
#include "paths/lookup.h"
char *search_prefixes(PrefixList *, const char *, SearchMode) { return nullptr; }
const char *locate_lib_file(const char *name) { return name; }
const char *join_prefix_paths(PrefixList *, const char *leader) { return leader; }
void export_prefix_env(PrefixList *, const char *) {}
bool is_usable_directory(const char *, const char *, bool) { return false; }
