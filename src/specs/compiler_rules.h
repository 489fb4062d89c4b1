// The compiler table: for every kind of input, the spec that turns it into an
// object file. Rules are keyed by a suffix (".c"), the name "-", or
// "@language"; a first piece "@language" makes a rule an alias and "#Name"
// marks a compiler that is not installed. Start-up fills the table with a
// copy of the built-in rules (driver/compiler_table.h), specs files append
// rules after them, and the table always ends with an empty row.
#pragma once

#include <cstdint>

struct CompilerRule {
  const char *match_key;
  const char *pieces[4];
};

extern CompilerRule *compiler_table;
extern int32_t compiler_count;

// Makes the table a copy of the `count` rules, followed by the empty row.
void set_compiler_rules(const CompilerRule *rules, int32_t count);
// Adds a rule with one spec piece after every rule there is. The texts are
// kept as given: the specs file reader hands over fresh copies that live
// until the process ends.
void append_compiler_rule(const char *suffix, const char *text);

// No table, as at the start of the process; the block this module made is
// released (the rules' texts are not: they may be anybody's).
void reset_compiler_rules_state();
