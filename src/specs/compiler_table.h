// The compiler table: for every kind of input, the spec that turns it into an
// object file, and the lookup of an input's rule. Rules are keyed by a suffix
// (".c"), the name "-", or "@language"; a first piece "@language" makes a
// rule an alias and "#Name" marks a compiler that is not installed. Start-up
// fills the table with a copy of the built-in rules (driver/builtin_rules.h),
// specs files append rules after them, and the table always ends with an
// empty row. Lookup walks from the end, so later rules win.
#pragma once

#include <cstddef>
#include <cstdint>

#include "specs/spec_source.h"

struct CompilerRule {
  const char *match_key;
  const char *pieces[4];
  // Where the pieces were written, and the key of the rule that holds them:
  // the rule's own (null here) or, in a resolved alias, its language rule's
  // ("@c").
  SpecSource source = {};
  const char *pieces_key = nullptr;
};

// The members of this module's one state that the others read; its start
// value is no table, and reset_compiler_rules_state puts it back.
extern CompilerRule *&compiler_table;
extern int32_t &compiler_count;

// Makes the table a copy of the `count` rules, followed by the empty row.
void set_compiler_rules(const CompilerRule *rules, int32_t count);
// Adds a rule with one spec piece after every rule there is. The texts are
// kept as given: the specs file reader hands over texts that live until the
// spec list's reset (keep_specs_text).
void append_compiler_rule(const char *suffix, const char *text, SpecSource source = {});

// No table, as at the start of the process; the blocks this module made (the
// rows and the resolved aliases) are released (the rules' texts are not: they
// may be anybody's).
void reset_compiler_rules_state();

// The rule for an input: by its language when one is given ("*" marks a word
// for the linker: none), else by the last rule whose key ends the name. An
// alias comes back resolved, with the matched key and its language's pieces.
// A resolved alias carries its language rule's source and key. Null when no
// rule applies; an unknown language is reported. Lends, never
// gives: the row is the table's own, or for an alias the table's resolved
// copy of that row, valid until the table next changes; nothing is allocated
// per lookup once the table has been looked up in.
const CompilerRule *find_compiler_rule(const char *name, std::size_t length, const char *language);
