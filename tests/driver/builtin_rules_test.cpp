/*
 * Checks the table of compiler rules and the lookup that picks a rule by the end of a file name or
 * by a given language. A key that starts with "@" names a language, and a suffix rule can refer to
 * such a row; the lookup then gives the suffix as key with the pieces of the language's row. The
 * table and its count are global, so the fixture starts each test from a fresh copy of the
 * built-in rules. Tests append rows and look names up again, since later rows win over earlier
 * ones.
 */
#include "driver/builtin_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/state.h"
#include "support/diagnostics.h"

namespace {

struct CompilerTableTest : ::testing::Test {
  void SetUp() override {
    reset_driver_state();
    copy_builtin_compiler_table();
  }
  void TearDown() override { reset_driver_state(); }

  // A null language leaves the choice to the file name.
  static const CompilerRule *lookup(const std::string &name, const char *language = nullptr) {
    return find_compiler_rule(name.c_str(), name.size(), language);
  }

  // The row whose key is "@" + language, found without a lookup.
  static const CompilerRule *language_row(const std::string &language) {
    const CompilerRule *found = nullptr;
    // The loop runs on after a match, so the last row with the key is returned, in keeping with
    // the lookup's rule that later rows win.
    for (int32_t i = 0; i < compiler_count; ++i) {
      if (compiler_table[i].match_key == "@" + language) {
        found = &compiler_table[i];
      }
    }
    return found;
  }

  // Compares the pointers and not the characters: the pieces have to be the very strings of the
  // source row. A fatal failure here leaves only this helper, not the calling test.
  static void expect_same_pieces(const CompilerRule *rule, const CompilerRule *source) {
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rule->pieces[i], source->pieces[i]) << "piece " << i;
    }
  }
};

TEST_F(CompilerTableTest, CopyHoldsTheBuiltInRulesAndEndsWithAnEmptyRow) {
  ASSERT_EQ(compiler_count, 49);
  EXPECT_STREQ(compiler_table[0].match_key, ".cc");
  EXPECT_STREQ(compiler_table[0].pieces[0], "#C++");
  EXPECT_STREQ(compiler_table[16].match_key, "-");
  EXPECT_STREQ(compiler_table[48].match_key, "@ada");
  // The end row lies just past the 49 counted ones, at index 49.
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

struct SuffixCase {
  const char *name;
  const char *language;  // the language whose pieces the alias carries
};

TEST_F(CompilerTableTest, SuffixesResolveToTheirLanguageRules) {
  const SuffixCase cases[] = {
      {"x.c", "c"},          {"x.m", "objective-c"},   {"x.h", "c-header"},
      {"x.i", "cpp-output"}, {"x.s", "assembler"},     {"x.S", "assembler-with-cpp"},
      {"x.cc", "c++"},       {"x.cp", "c++"},          {"x.cxx", "c++"},
      {"x.cpp", "c++"},      {"x.c++", "c++"},         {"x.C", "c++"},
      {"x.ii", "c++-cpp-output"}, {"dir/x.F", "f77-cpp-input"}, {"x.fpp", "f77-cpp-input"},
      {"x.r", "ratfor"},     {"x.f", "f77"},           {"x.for", "f77"},
      {"x.ads", "ada"},      {"x.adb", "ada"},         {"x.ada", "ada"},
  };
  for (const SuffixCase &c : cases) {
    SCOPED_TRACE(c.name);
    const CompilerRule *rule = lookup(c.name);
    ASSERT_NE(rule, nullptr);
    // The key is expected to be everything from the last dot, so "x.c++" gives ".c++" and
    // "dir/x.F" gives ".F". Case counts: ".c" and ".C" belong to different languages.
    const char *dot = std::strrchr(c.name, '.');
    EXPECT_STREQ(rule->match_key, dot);
    expect_same_pieces(rule, language_row(c.language));
  }
}

TEST_F(CompilerTableTest, NamesWithoutACompilerRule) {
  struct Case {
    const char *name;
    const char *first_piece;  // null: no rule
    int row;                  // the row returned itself, or -1
  };
  // A key matches the end of a name, so "data-" finds the "-" row. A name that is nothing but a
  // suffix, such as ".c", finds no rule, though "-" alone does.
  const Case cases[] = {
      {"x.p", "#Pascal", 12},  {"x.pas", "#Pascal", 13}, {"-", nullptr, 16},
      {"data-", nullptr, 16},  {"x.o", nullptr, -1},     {"x.a", nullptr, -1},
      {"x.obj", nullptr, -1},  {".c", nullptr, -1},      {"c", nullptr, -1},
      {"x.CC", nullptr, -1},   {"", nullptr, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CompilerRule *rule = lookup(c.name);
    if (c.row < 0) {
      EXPECT_EQ(rule, nullptr);
      continue;
    }
    // Compares addresses: the result is the table's own row.
    EXPECT_EQ(rule, &compiler_table[c.row]);
    if (c.first_piece) {
      EXPECT_STREQ(rule->pieces[0], c.first_piece);
    }
  }
}

TEST_F(CompilerTableTest, LanguagesGiveTheirOwnRow) {
  const char *languages[] = {"c",         "objective-c",        "c-header", "cpp-output",
                             "assembler", "assembler-with-cpp", "c++",      "c++-cpp-output",
                             "f77-cpp-input", "ratfor",         "f77",      "f77-version",
                             "ada"};
  for (const char *language : languages) {
    SCOPED_TRACE(language);
    // The suffix ".foo" has no built-in rule, so a rule found here can only come from the
    // language.
    const CompilerRule *rule = lookup("x.foo", language);
    EXPECT_EQ(rule, language_row(language));
  }
}

TEST_F(CompilerTableTest, UnknownLanguagesAndLinkerWords) {
  struct Case {
    const char *language;
    const char *message;
  };
  const Case cases[] = {
      {"pascal", "kiv: language pascal not recognized\n"},
      {"C", "kiv: language C not recognized\n"},
      {"", "kiv: language  not recognized\n"},
      {"*", ""},
      {"*anything", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    ::testing::internal::CaptureStderr();
    // "x.c" would have a rule by its suffix, so null shows that a given language is not overruled
    // by the name. A word starting with "*" gives null as well, but without a message.
    const CompilerRule *rule = lookup("x.c", c.language);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(rule, nullptr);
  }
}

TEST_F(CompilerTableTest, AppendedRulesWinAndKeepTheEmptyRow) {
  append_compiler_rule(".c", "MYCC %i");
  ASSERT_EQ(compiler_count, 50);
  EXPECT_EQ(compiler_table[50].match_key, nullptr);
  EXPECT_EQ(compiler_table[50].pieces[0], nullptr);
  const CompilerRule *rule = lookup("x.c");
  // The new rule took index 49, where the empty row had been, and the empty row moved to 50. It
  // wins over the built-in ".c" because it comes later.
  ASSERT_EQ(rule, &compiler_table[49]);
  EXPECT_STREQ(rule->pieces[0], "MYCC %i");
  EXPECT_EQ(rule->pieces[1], nullptr);

  // A new alias and a new suffix; many appends keep every rule.
  append_compiler_rule(".foo", "@c");
  for (int i = 0; i < 200; ++i) {
    append_compiler_rule(".bar", "BAR");
  }
  // 50 + 1 for ".foo" + 200 for ".bar", with the empty row behind them at 251.
  ASSERT_EQ(compiler_count, 251);
  EXPECT_EQ(compiler_table[251].match_key, nullptr);
  EXPECT_STREQ(compiler_table[50].match_key, ".foo");
  EXPECT_STREQ(compiler_table[0].match_key, ".cc");
  const CompilerRule *foo = lookup("x.foo");
  ASSERT_NE(foo, nullptr);
  EXPECT_STREQ(foo->match_key, ".foo");
  expect_same_pieces(foo, language_row("c"));
  EXPECT_STREQ(lookup("x.bar")->pieces[0], "BAR");

  // A fresh copy has the built-in rules only.
  copy_builtin_compiler_table();
  EXPECT_EQ(compiler_count, 49);
  EXPECT_EQ(lookup("x.foo"), nullptr);
}

TEST_F(CompilerTableTest, AliasOfAnUnknownLanguageGoesToTheLinker) {
  append_compiler_rule(".zz", "@nolang");
  ::testing::internal::CaptureStderr();
  // The suffix is found, but the language it refers to is not, which is reported just as if the
  // language had been given directly.
  const CompilerRule *rule = lookup("x.zz");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kiv: language nolang not recognized\n");
  EXPECT_EQ(rule, nullptr);
}

TEST_F(CompilerTableTest, LanguageRuleAppendedLaterWinsForAliasesToo) {
  append_compiler_rule("@c", "NEWC");
  const CompilerRule *rule = lookup("x.c");
  ASSERT_NE(rule, nullptr);
  // The key still comes from the built-in ".c" row, while the pieces come from the newest "@c"
  // row: the language is searched for at lookup, not fixed when the suffix rule is added.
  EXPECT_STREQ(rule->match_key, ".c");
  EXPECT_STREQ(rule->pieces[0], "NEWC");
  EXPECT_EQ(lookup("y", "c"), &compiler_table[49]);
}

}  // namespace
