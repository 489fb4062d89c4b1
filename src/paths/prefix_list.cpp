// Placeholder until prefix lists land.
#include "paths/prefix_list.h"
PrefixList exec_prefixes = {nullptr, 0, "exec"};
PrefixList startfile_prefixes = {nullptr, 0, "startfile"};
PrefixList include_prefixes = {nullptr, 0, "include"};
void insert_prefix(PrefixList *, const char *, const char *, bool, int *) {}
char *resolve_prefix_root(const char *, const char *) { return nullptr; }
void warn_unused_prefixes(PrefixList *) {}
