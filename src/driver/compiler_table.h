// The compiler table: for every kind of input, the spec that turns it into an
// object file. Rules are keyed by a suffix (".c"), the name "-", or
// "@language"; a first piece "@language" makes a rule an alias and "#Name"
// marks a compiler that is not installed. The table is a copy of the 49
// built-in rules, followed by rules that specs files append, and always ends
// with an empty row. Lookup walks from the end, so later rules win.
#pragma once

#include <cstddef>
#include <cstdint>

struct CompilerRule {
  const char *match_key;
  const char *pieces[4];
};

extern CompilerRule *compiler_table;
extern int32_t compiler_count;

void copy_builtin_compiler_table();
const CompilerRule *find_compiler_rule(const char *name, std::size_t length,
                                       const char *language);
void append_compiler_rule(const char *suffix, const char *text);
