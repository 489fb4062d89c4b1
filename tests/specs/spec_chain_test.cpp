/*
 * Checks the chain of named specs that starts at the global spec_chain: how it gets linked,
 * searched, redefined, extended and printed. An entry reaches its text through value_ref, which
 * points either at a driver variable or at the entry's own value slot, so a definition can show up
 * in both the chain and a variable. Chain and variables are process-wide, so the fixture resets
 * them around each test. Most tests install the built-in entries first, because what a definition
 * does depends on what is already linked.
 */
#include "specs/spec_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/target_options.h"
#include "driver/state.h"

namespace {

// Order from the head of the chain. The first 19 are the standard entries; the last two, cpp_cpu
// and cproper_cpu, are the machine entries, which only the full install adds.
const char *const kListOrder[] = {
    "asm",        "asm_final",   "cpp",         "cproper",           "cproperplus",
    "endfile",    "link",        "lib",         "libkiv",            "startfile",
    "switches_need_spaces",      "signed_char", "predefines",        "cross_compile",
    "version",    "multilib",    "multilib_defaults", "multilib_extra", "multilib_matches",
    "cpp_cpu",    "cproper_cpu",
};

std::vector<std::string> names_from_head() {
  std::vector<std::string> names;
  for (const SpecEntry *entry = spec_chain; entry; entry = entry->next) {
    names.emplace_back(entry->name);
  }
  return names;
}

// Goes through value_ref rather than value, so for a standard entry it yields what the driver
// variable holds now. An unknown name gives null, which EXPECT_STREQ can compare without crashing.
const char *value_of(const char *name) {
  const SpecEntry *entry = find_spec(name, static_cast<int32_t>(std::strlen(name)));
  return entry ? *entry->value_ref : nullptr;
}

struct SpecChainTest : ::testing::Test {
  void SetUp() override {
    // The reset comes first, since it would otherwise undo the multilib assignments below.
    reset_driver_state();
    // What start-up puts into the multilib variables.
    multilib = "st !Zmt;mt Zmt;";
    multilib_matches = "Zmts Zmt;Zmtd Zmt;Zmt Zmt;";
    multilib_defaults = "";
  }
  void TearDown() override { reset_driver_state(); }
};

TEST_F(SpecChainTest, InstallLinksTheBuiltInEntriesInOrder) {
  ::testing::internal::CaptureStderr();
  install_builtin_specs();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(names_from_head(), std::vector<std::string>(std::begin(kListOrder), std::end(kListOrder)));
  for (const SpecEntry *entry = spec_chain; entry; entry = entry->next) {
    EXPECT_EQ(entry->name_length, static_cast<int32_t>(std::strlen(entry->name))) << entry->name;
    EXPECT_FALSE(entry->owned) << entry->name;
  }
  // Standard entries read their variables; the machine entries their own slot.
  EXPECT_EQ(find_spec("cpp", 3)->value_ref, &spec_cpp);
  EXPECT_EQ(find_spec("version", 7)->value_ref, &run_version);
  const SpecEntry *cpu = find_spec("cpp_cpu", 7);
  EXPECT_EQ(cpu->value_ref, &cpu->value);
  // rfind with position 0 is a prefix test: it can match only at the start of the text.
  EXPECT_EQ(std::string(cpu->value).rfind("-Di386  -Asystem(unix) ", 0), 0u);
  EXPECT_STREQ(value_of("version"), "2.8.1");
  EXPECT_STREQ(value_of("cproper"), "%(cproper_spec) ");
  EXPECT_STREQ(value_of("predefines"),
               "-D__32BIT__ -D__VYX__ -Di386  -Asystem(unix) -Asystem(vyx) -Acpu(i386) "
               "-Amachine(i386)");
}

TEST_F(SpecChainTest, InstallTellsUnderVerboseAndRunsOnlyOnce) {
  verbose_level = 1;
  ::testing::internal::CaptureStderr();
  install_builtin_specs();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Using builtin specs.\n");

  // With a chain already holding the 21 built-in entries, the second install must neither print
  // nor relink: the new entry makes 22 and stays at the head.
  define_spec("mine", "x");
  ::testing::internal::CaptureStderr();
  install_builtin_specs();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(names_from_head().size(), 22u);
  EXPECT_STREQ(spec_chain->name, "mine");
}

TEST_F(SpecChainTest, FirstDefinitionLinksTheStandardEntriesOnly) {
  verbose_level = 1;
  ::testing::internal::CaptureStderr();
  // Defining on an empty chain links the standard entries first, without the verbose message.
  // Since "asm" is among them, its variable is changed and no entry is added.
  define_spec("asm", "-X");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> expected(std::begin(kListOrder), std::begin(kListOrder) + 19);
  EXPECT_EQ(names_from_head(), expected);
  EXPECT_EQ(value_of("cpp_cpu"), nullptr);
  EXPECT_STREQ(spec_asm, "-X");
}

TEST_F(SpecChainTest, LookupUsesNameAndLength) {
  install_builtin_specs();
  struct Case {
    const char *name;
    int32_t length;
    const char *found;  // null: not found
  };
  // The length decides how much of the name counts, so a caller can point into a longer text:
  // "multilib)" with 8 finds "multilib", and "cpp_cpu" with 3 finds "cpp". The whole entry name
  // must match, case included: "cpp" with 2 finds nothing.
  const Case cases[] = {
      {"cpp", 3, "cpp"},         {"cpp_cpu", 3, "cpp"},  {"cpp_cpu", 7, "cpp_cpu"},
      {"cp", 2, nullptr},        {"CPP", 3, nullptr},    {"cpp", 2, nullptr},
      {"multilib)", 8, "multilib"}, {"", 0, nullptr},    {"nosuch", 6, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.length));
    const SpecEntry *entry = find_spec(c.name, c.length);
    if (!c.found) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_STREQ(entry->name, c.found);
    }
  }
}

TEST_F(SpecChainTest, DefiningSetsReplacesAndAppends) {
  struct Case {
    const char *name;
    std::vector<const char *> values;  // defined one after the other
    std::string expected;
  };
  // Copied before any row redefines the variable; the rows that append build their expected text
  // from it.
  const std::string cpp = spec_cpp;
  // A plus sign appends only when white space follows, and that white space is kept: "+ -DFOO"
  // adds " -DFOO". Otherwise the value replaces the old one, plus sign included, as with "+-DFOO"
  // or a bare "+". Appending to an empty or new entry leaves just the part after the plus sign.
  const Case cases[] = {
      {"cpp", {"+ -DFOO"}, cpp + " -DFOO"},
      {"cpp", {"+-DFOO"}, "+-DFOO"},
      {"cpp", {"+\t-DFOO"}, cpp + "\t-DFOO"},
      {"cpp", {"+\n-DFOO"}, cpp + "\n-DFOO"},
      {"cpp", {"+\v-DFOO"}, cpp + "\v-DFOO"},
      {"cpp", {"+\f-DFOO"}, cpp + "\f-DFOO"},
      {"cpp", {"+\r-DFOO"}, cpp + "\r-DFOO"},
      {"cpp", {"+"}, "+"},
      {"cpp", {"-DA", "-DB"}, "-DB"},
      {"cpp", {"-DA", "+ -DB", "+ -DC"}, "-DA -DB -DC"},
      {"asm_final", {"+ x"}, " x"},
      {"newspec", {"+ x"}, " x"},
      {"newspec", {"one", "two"}, "two"},
      {"cpp_cpu", {"+ -DZ"}, ""},  // filled below: the machine entry's own text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + std::string(" <- ") + c.values.back());
    // Each row needs fresh state, or a value left by an earlier row, such as "-DA -DB -DC", would
    // be what the next one appends to.
    SetUp();
    install_builtin_specs();
    std::string expected = c.expected;
    if (std::strcmp(c.name, "cpp_cpu") == 0) {
      // Must be read after the install, which links this entry, and before the definitions below
      // change it.
      expected = std::string(value_of("cpp_cpu")) + " -DZ";
    }
    for (const char *value : c.values) {
      define_spec(c.name, value);
    }
    EXPECT_STREQ(value_of(c.name), expected.c_str());
    // Built-in entries start with owned false; any definition, replacing or appending, turns it
    // on.
    EXPECT_TRUE(find_spec(c.name, static_cast<int32_t>(std::strlen(c.name)))->owned);
  }
}

TEST_F(SpecChainTest, StandardDefinitionsChangeTheVariables) {
  install_builtin_specs();
  define_spec("link", "-Llink");
  define_spec("version", "3.0");
  define_spec("multilib", "a !b;");
  EXPECT_STREQ(spec_link, "-Llink");
  EXPECT_STREQ(run_version, "3.0");
  EXPECT_STREQ(multilib, "a !b;");
  // Still the 21 built-in entries: redefining a known name adds none.
  EXPECT_EQ(names_from_head().size(), 21u);
}

TEST_F(SpecChainTest, NewEntriesGoInAtTheHead) {
  install_builtin_specs();
  define_spec("first", "1");
  define_spec("second", "2");
  const SpecEntry *head = spec_chain;
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->name, "second");
  EXPECT_EQ(head->name_length, 6);
  EXPECT_EQ(head->value_ref, &head->value);
  EXPECT_STREQ(head->next->name, "first");
  EXPECT_STREQ(head->next->next->name, "asm");
  // The caller's name buffer may change afterwards.
  char name[] = "third";
  define_spec(name, "3");
  // The entry must hold its own copy of the name; had it kept the pointer, the lookup of "third"
  // would now meet "Xhird" and fail.
  name[0] = 'X';
  EXPECT_STREQ(value_of("third"), "3");
}

TEST_F(SpecChainTest, DumpPrintsEveryEntryFromTheHead) {
  install_builtin_specs();
  define_spec("empty", "");
  ::testing::internal::CaptureStdout();
  print_spec_list();
  std::string out = ::testing::internal::GetCapturedStdout();
  // An entry prints as a star, its name, a colon and a newline, then the value and two newlines.
  // An empty value therefore shows as three newlines in a row.
  EXPECT_EQ(out.rfind("*empty:\n\n\n*asm:\n%{Zomf} %{s:-Zstrip}\n\n*asm_final:\n\n\n*cpp:\n", 0), 0u);
  EXPECT_NE(out.find("\n\n*version:\n2.8.1\n\n*multilib:\nst !Zmt;mt Zmt;\n\n"
                     "*multilib_defaults:\n\n\n*multilib_extra:\n\n\n"
                     "*multilib_matches:\nZmts Zmt;Zmtd Zmt;Zmt Zmt;\n\n*cpp_cpu:\n"),
            std::string::npos);
  EXPECT_EQ(out.find("link_command"), std::string::npos);
  std::string tail = "\n\n*cproper_cpu:\n" + std::string(value_of("cproper_cpu")) + "\n\n";
  // Stops the test before the subtraction below, which is unsigned and would wrap around if the
  // output were shorter than the tail.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

}  // namespace
