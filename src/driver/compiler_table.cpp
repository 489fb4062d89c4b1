// Placeholder until the compiler table lands.
#include "driver/compiler_table.h"
// Keeps the compiler table empty: every lookup finds no rule, and appending or copying rules
// changes nothing.
CompilerRule *compiler_table = nullptr;
int32_t compiler_count = 0;
void copy_builtin_compiler_table() {}
const CompilerRule *find_compiler_rule(const char *, std::size_t, const char *) { return nullptr; }
void append_compiler_rule(const char *, const char *) {}
