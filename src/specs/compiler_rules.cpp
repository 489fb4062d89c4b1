/*
 * Keeps the compiler rules in one growable array that ends with an empty row. Setting the rules
 * copies them into a new block, and appending writes over the empty row and adds another behind
 * it. Comparing `compiler_table` with `allocated_table` tells whether the current rows are this
 * module's to grow and free.
 */
#include "specs/compiler_rules.h"

#include <cstdlib>
#include <cstring>

#include "support/diagnostics.h"

CompilerRule *compiler_table = nullptr;
int32_t compiler_count = 0;

namespace {

// The block the table lives in while this module made it, and its rows: a
// table someone else set up (a test's own rows) is copied before it grows.
CompilerRule *allocated_table = nullptr;
int32_t allocated_rows = 0;

}  // namespace

void reset_compiler_rules_state() {
  std::free(allocated_table);
  allocated_table = nullptr;
  allocated_rows = 0;
  compiler_table = nullptr;
  compiler_count = 0;
}

void set_compiler_rules(const CompilerRule *rules, int32_t count) {
  allocated_rows = count + 1;
  allocated_table =
      static_cast<CompilerRule *>(checked_alloc(allocated_rows * sizeof(CompilerRule)));
  if (count > 0) {
    std::memcpy(allocated_table, rules, count * sizeof(CompilerRule));
  }
  // Only the rows were copied; their text pointers still refer to the caller's strings, which must
  // outlive the table.
  allocated_table[count] = CompilerRule{};
  compiler_table = allocated_table;
  compiler_count = count;
}

void append_compiler_rule(const char *suffix, const char *text) {
  // Room for the present rules, the new one and the empty row. The first append allocates 64 rows;
  // with 63 rules in them, the next needs 65 and moves to 130.
  int32_t rows_needed = compiler_count + 2;
  if (compiler_table != allocated_table || rows_needed > allocated_rows) {
    int32_t rows = rows_needed < 64 ? 64 : rows_needed * 2;
    CompilerRule *table = static_cast<CompilerRule *>(checked_alloc(rows * sizeof(CompilerRule)));
    if (compiler_count > 0) {
      std::memcpy(table, compiler_table, compiler_count * sizeof(CompilerRule));
    }
    // Rows set up elsewhere are left to their owner.
    if (compiler_table == allocated_table) {
      std::free(allocated_table);
    }
    allocated_table = table;
    allocated_rows = rows;
    compiler_table = table;
  }
  compiler_table[compiler_count] = CompilerRule{suffix, {text, nullptr, nullptr, nullptr}};
  ++compiler_count;
  compiler_table[compiler_count] = CompilerRule{};
}
