/*
 * Checks the compiler table that the copy of the built-in rules fills: its count, a few keys at
 * fixed positions and the empty row behind the last rule.
 */
#include "driver/builtin_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/state.h"
#include "support/diagnostics.h"

namespace {

struct BuiltinRulesTest : ::testing::Test {
  void SetUp() override {
    reset_driver_state();
    copy_builtin_compiler_table();
  }
  void TearDown() override { reset_driver_state(); }

  // The row whose key is "@" + language, found without a lookup.
  static const CompilerRule *language_row(const std::string &language) {
    const CompilerRule *found = nullptr;
    // Stopping at the count keeps the end row's null key out of the string comparison. The scan
    // runs on after a match, so of duplicate keys the last wins.
    for (int32_t i = 0; i < compiler_count; ++i) {
      if (compiler_table[i].match_key == "@" + language) {
        found = &compiler_table[i];
      }
    }
    return found;
  }
};

TEST_F(BuiltinRulesTest, CopyHoldsTheBuiltInRulesAndEndsWithAnEmptyRow) {
  ASSERT_EQ(compiler_count, 49);
  EXPECT_STREQ(compiler_table[0].match_key, ".cc");
  EXPECT_STREQ(compiler_table[0].pieces[0], "#C++");
  EXPECT_STREQ(compiler_table[16].match_key, "-");
  EXPECT_STREQ(compiler_table[48].match_key, "@ada");
  // Rules fill indexes 0 to 48, so index 49 is the end row, which the count leaves out.
  const CompilerRule &last = compiler_table[49];
  EXPECT_EQ(last.match_key, nullptr);
  for (const char *piece : last.pieces) {
    EXPECT_EQ(piece, nullptr);
  }
  // Two-piece rules stop after their second piece.
  const CompilerRule *c = language_row("c");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->pieces[1], nullptr);
  EXPECT_EQ(c->pieces[2], nullptr);
}

}  // namespace
