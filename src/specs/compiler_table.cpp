#include "specs/compiler_table.h"

#include <cstdlib>
#include <cstring>

#include "support/diagnostics.h"

namespace {

// The table and what this module made for it, with their start values.
struct CompilerRulesState {
  CompilerRule *table = nullptr;
  int32_t count = 0;
  // The block the table lives in while this module made it, and its rows: a
  // table someone else set up (a test's own rows) is copied before it grows.
  CompilerRule *allocated_table = nullptr;
  int32_t allocated_rows = 0;
  // The resolved aliases, one slot per table row (a row that is no alias
  // leaves its slot unused); it grows with the table and is filled afresh at
  // every lookup, so it always agrees with the table's current rules.
  CompilerRule *resolved_aliases = nullptr;
  int32_t resolved_alias_slots = 0;
};
constinit CompilerRulesState table_state;

}  // namespace

CompilerRule *&compiler_table = table_state.table;
int32_t &compiler_count = table_state.count;

namespace {

// The last rule named "@" + language, without alias resolution.
const CompilerRule *find_language_rule(const char *language) {
  for (int32_t i = compiler_count - 1; i >= 0; --i) {
    const char *key = compiler_table[i].match_key;
    if (key && key[0] == '@' && std::strcmp(key + 1, language) == 0) {
      return &compiler_table[i];
    }
  }
  report_error("language %s not recognized", language);
  return nullptr;
}

bool rule_matches_name(const char *key, const char *name, std::size_t length) {
  if (!key) {
    return false;
  }
  if (key[0] == '-' && key[1] == '\0' && length == 1 && name[0] == '-') {
    return true;
  }
  std::size_t key_length = std::strlen(key);
  return length > key_length && std::memcmp(name + length - key_length, key, key_length) == 0;
}

}  // namespace

void reset_compiler_rules_state() {
  std::free(table_state.allocated_table);
  std::free(table_state.resolved_aliases);
  table_state = CompilerRulesState{};
}

void set_compiler_rules(const CompilerRule *rules, int32_t count) {
  table_state.allocated_rows = count + 1;
  table_state.allocated_table =
      static_cast<CompilerRule *>(checked_alloc(table_state.allocated_rows * sizeof(CompilerRule)));
  if (count > 0) {
    std::memcpy(table_state.allocated_table, rules, count * sizeof(CompilerRule));
  }
  table_state.allocated_table[count] = CompilerRule{};
  compiler_table = table_state.allocated_table;
  compiler_count = count;
}

void append_compiler_rule(const char *suffix, const char *text, SpecSource source) {
  int32_t rows_needed = compiler_count + 2;
  if (compiler_table != table_state.allocated_table || rows_needed > table_state.allocated_rows) {
    int32_t rows = rows_needed < 64 ? 64 : rows_needed * 2;
    CompilerRule *table = static_cast<CompilerRule *>(checked_alloc(rows * sizeof(CompilerRule)));
    if (compiler_count > 0) {
      std::memcpy(table, compiler_table, compiler_count * sizeof(CompilerRule));
    }
    if (compiler_table == table_state.allocated_table) {
      std::free(table_state.allocated_table);
    }
    table_state.allocated_table = table;
    table_state.allocated_rows = rows;
    compiler_table = table;
  }
  compiler_table[compiler_count] = CompilerRule{suffix, {text, nullptr, nullptr, nullptr}, source};
  ++compiler_count;
  compiler_table[compiler_count] = CompilerRule{};
}

const CompilerRule *find_compiler_rule(const char *name, std::size_t length, const char *language) {
  if (language) {
    // "*" marks a word for the linker.
    if (language[0] == '*') {
      return nullptr;
    }
    return find_language_rule(language);
  }

  int32_t matched = -1;
  for (int32_t i = compiler_count - 1; i >= 0 && matched < 0; --i) {
    if (rule_matches_name(compiler_table[i].match_key, name, length)) {
      matched = i;
    }
  }
  if (matched < 0) {
    return nullptr;
  }
  const CompilerRule &rule = compiler_table[matched];
  if (!rule.pieces[0] || rule.pieces[0][0] != '@') {
    return &rule;
  }

  // An alias: the suffix of the matched rule with the pieces of its language.
  // A language that no rule names (only a specs file can cause that) has been
  // reported; the input then goes to the linker.
  const CompilerRule *language_rule = find_language_rule(rule.pieces[0] + 1);
  if (!language_rule) {
    return nullptr;
  }
  if (table_state.resolved_alias_slots < compiler_count) {
    int32_t slots = compiler_count < 64 ? 64 : compiler_count * 2;
    std::free(table_state.resolved_aliases);
    table_state.resolved_aliases =
        static_cast<CompilerRule *>(checked_alloc(slots * sizeof(CompilerRule)));
    table_state.resolved_alias_slots = slots;
  }
  CompilerRule &alias = table_state.resolved_aliases[matched];
  alias.match_key = rule.match_key;
  for (int i = 0; i < 4; ++i) {
    alias.pieces[i] = language_rule->pieces[i];
  }
  alias.source = language_rule->source;
  alias.pieces_key = language_rule->match_key;
  return &alias;
}
