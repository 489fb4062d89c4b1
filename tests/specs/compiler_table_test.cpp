// The compiler table's lookup: by suffix (the last matching rule wins), by
// language, "-" for standard input, aliases resolved to their language's
// pieces, and the rows specs files append. The first cases look up in the
// built-in rules, as start-up leaves the table; the later ones in small
// tables of their own.
#include "specs/compiler_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "support/diagnostics.h"

namespace {

struct CompilerTableTest : ::testing::Test {
  void SetUp() override {
    reset_driver_state();
    copy_builtin_compiler_table();
  }
  void TearDown() override { reset_driver_state(); }

  static const CompilerRule *lookup(const std::string &name, const char *language = nullptr) {
    return find_compiler_rule(name.c_str(), name.size(), language);
  }

  // The row whose key is "@" + language, found without a lookup.
  static const CompilerRule *language_row(const std::string &language) {
    const CompilerRule *found = nullptr;
    for (int32_t i = 0; i < compiler_count; ++i) {
      if (compiler_table[i].match_key == "@" + language) {
        found = &compiler_table[i];
      }
    }
    return found;
  }

  static void expect_same_pieces(const CompilerRule *rule, const CompilerRule *source) {
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rule->pieces[i], source->pieces[i]) << "piece " << i;
    }
  }
};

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
  ASSERT_EQ(rule, &compiler_table[49]);
  EXPECT_STREQ(rule->pieces[0], "MYCC %i");
  EXPECT_EQ(rule->pieces[1], nullptr);

  // A new alias and a new suffix; many appends keep every rule.
  append_compiler_rule(".foo", "@c");
  for (int i = 0; i < 200; ++i) {
    append_compiler_rule(".bar", "BAR");
  }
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
  const CompilerRule *rule = lookup("x.zz");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kiv: language nolang not recognized\n");
  EXPECT_EQ(rule, nullptr);
}

TEST_F(CompilerTableTest, LanguageRuleAppendedLaterWinsForAliasesToo) {
  append_compiler_rule("@c", "NEWC");
  const CompilerRule *rule = lookup("x.c");
  ASSERT_NE(rule, nullptr);
  EXPECT_STREQ(rule->match_key, ".c");
  EXPECT_STREQ(rule->pieces[0], "NEWC");
  EXPECT_EQ(lookup("y", "c"), &compiler_table[49]);
}

// ---- Tables of the test's own ----------------------------------------------

struct OwnTableTest : ::testing::Test {
  void SetUp() override { reset_driver_state(); }
  void TearDown() override { reset_driver_state(); }

  // The first piece of the rule the lookup gives for the first `length`
  // characters of `name`, "<none>" for none.
  static std::string first_piece(const std::string &name, const char *language = nullptr,
                                 std::size_t length = std::string::npos) {
    const CompilerRule *rule =
        find_compiler_rule(name.c_str(), length == std::string::npos ? name.size() : length,
                           language);
    return rule ? rule->pieces[0] : "<none>";
  }
};

TEST_F(OwnTableTest, SuffixMatchesNeedSomethingBeforeTheKey) {
  const CompilerRule rules[] = {
      {".c", {"C", nullptr, nullptr, nullptr}},
      {".tar.c", {"TARC", nullptr, nullptr, nullptr}},
      {"-", {"STDIN", nullptr, nullptr, nullptr}},
      {"@c", {"LANGC", nullptr, nullptr, nullptr}},
  };
  set_compiler_rules(rules, 4);
  struct Case {
    const char *name;
    std::size_t length;  // npos: the whole name
    const char *expected;
  };
  const std::size_t whole = std::string::npos;
  const Case cases[] = {
      {"x.c", whole, "C"},
      {"a.tar.c", whole, "TARC"},  // the later rule wins, not the shorter key
      {".tar.c", whole, "C"},      // a key is never the whole name
      {".c", whole, "<none>"},
      {"c", whole, "<none>"},
      {"x.C", whole, "<none>"},  // keys are compared case by case
      {"-", whole, "STDIN"},
      {"data-", whole, "STDIN"},
      {"", whole, "<none>"},
      {"x.c.o", 3, "C"},  // only the length given is the name
      {"x.cpp", 3, "C"},
      {"x.c", 2, "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
    EXPECT_EQ(first_piece(c.name, nullptr, c.length), c.expected);
  }
}

TEST_F(OwnTableTest, AnEmptyTableHasNoRule) {
  set_compiler_rules(nullptr, 0);
  for (const char *name : {"x.c", "-", "", "x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(first_piece(name), "<none>");
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(first_piece("x.c", "c"), "<none>");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kiv: language c not recognized\n");
  // The same after the reset, with no table at all.
  reset_compiler_rules_state();
  EXPECT_EQ(first_piece("x.c"), "<none>");
}

// The table is a copy: the rows given may change or go afterwards.
TEST_F(OwnTableTest, TheTableKeepsACopyOfTheRowsGiven) {
  std::vector<CompilerRule> rows = {{".c", {"C", nullptr, nullptr, nullptr}}};
  set_compiler_rules(rows.data(), 1);
  rows[0].pieces[0] = "CHANGED";
  rows.clear();
  rows.shrink_to_fit();
  EXPECT_EQ(first_piece("x.c"), "C");
}

// Every alias comes back with its own key, and the rows lent stay what they
// were while the table does not change, however many aliases are looked up.
TEST_F(OwnTableTest, ResolvedAliasesAreLentOnePerRow) {
  SpecSource c_source{"my.specs", 7};
  const CompilerRule rules[] = {
      {".c", {"@c", nullptr, nullptr, nullptr}},
      {".h", {"@c", nullptr, nullptr, nullptr}},
      {".m", {"@objc", nullptr, nullptr, nullptr}},
      {"@c", {"CPP %i", "CC", nullptr, nullptr}, c_source},
      {"@objc", {"OBJC", nullptr, nullptr, nullptr}},
  };
  set_compiler_rules(rules, 5);
  const CompilerRule *c = find_compiler_rule("x.c", 3, nullptr);
  const CompilerRule *h = find_compiler_rule("x.h", 3, nullptr);
  const CompilerRule *m = find_compiler_rule("x.m", 3, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(c->match_key, ".c");
  EXPECT_STREQ(h->match_key, ".h");
  EXPECT_STREQ(m->match_key, ".m");
  EXPECT_STREQ(c->pieces[0], "CPP %i");
  EXPECT_STREQ(c->pieces[1], "CC");
  EXPECT_EQ(c->pieces[2], nullptr);
  EXPECT_STREQ(h->pieces[1], "CC");
  EXPECT_STREQ(m->pieces[0], "OBJC");
  EXPECT_EQ(m->pieces[1], nullptr);
  // Each carries where its language rule was written and that rule's key.
  EXPECT_STREQ(c->pieces_key, "@c");
  EXPECT_STREQ(c->source.file, "my.specs");
  EXPECT_EQ(c->source.line, 7);
  EXPECT_STREQ(m->pieces_key, "@objc");
  EXPECT_EQ(m->source.file, nullptr);
  // Looked up again, the same rows.
  EXPECT_EQ(find_compiler_rule("y.c", 3, nullptr), c);
  EXPECT_STREQ(c->match_key, ".c");
  EXPECT_STREQ(h->match_key, ".h");
  // A rule that is no alias is the table's own row, with no key of pieces.
  const CompilerRule *language = find_compiler_rule("x", 1, "c");
  ASSERT_NE(language, nullptr);
  EXPECT_STREQ(language->match_key, "@c");
  EXPECT_EQ(language->pieces_key, nullptr);
}

// Specs files append rules after the table's rows: with far more rows than
// the table started with, every rule is found, and an alias appended last
// resolves to the language rule appended last.
TEST_F(OwnTableTest, AppendedRulesAreFoundHoweverManyThereAre) {
  const CompilerRule rules[] = {{"@c", {"OLDC", nullptr, nullptr, nullptr}},
                                {".c", {"@c", nullptr, nullptr, nullptr}}};
  set_compiler_rules(rules, 2);
  // Looked up in while it is small, as well.
  EXPECT_EQ(first_piece("x.c"), "OLDC");
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    keys.push_back(".k" + std::to_string(i));
  }
  for (int i = 0; i < 300; ++i) {
    append_compiler_rule(keys[i].c_str(), i % 2 ? "@c" : "PLAIN");
  }
  append_compiler_rule("@c", "NEWC", SpecSource{"late.specs", 3});
  for (int i : {0, 1, 63, 64, 65, 200, 299}) {
    SCOPED_TRACE(i);
    std::string name = "x" + keys[i];
    const CompilerRule *rule = find_compiler_rule(name.c_str(), name.size(), nullptr);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->match_key, keys[i]);
    EXPECT_STREQ(rule->pieces[0], i % 2 ? "NEWC" : "PLAIN");
    if (i % 2) {
      EXPECT_STREQ(rule->source.file, "late.specs");
    }
  }
  // An appended rule has one piece; its source is the one given.
  const CompilerRule *c = find_compiler_rule("x", 1, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pieces[1], nullptr);
  EXPECT_EQ(c->source.line, 3);
}
}  // namespace
