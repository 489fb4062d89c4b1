/*
 * Checks how references inside spec text expand: the escape letters that stand for spec variables,
 * %(name) and %[name] for named specs, and %p and %P for predefined macros. A test points a spec
 * variable at its own text or defines a named spec, expands text through the fixture, then
 * compares the words in the argument buffer or the recorded command lines. The buffer keeps its
 * words between expansions, so cases that share a test reset it first. The last two tests cover
 * references that form a cycle or multiply too far, where the driver exits.
 */
#include "interp_fixture.h"

namespace interp_test {
namespace {

struct WordCaseRef {
  const char *text;
  Words expected;
};

const char *const builtin_predefines =
    "-D__32BIT__ -D__VYX__ -Di386  -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
const char *const builtin_cpp_cpu =
    "-Di386  -Asystem(unix) -Acpu(i386) -Amachine(i386) %{mcpu=i486:-Di486} %{m486:-Di486} "
    "%{mpentium:-Dpentium -Di586} %{mcpu=pentium:-Dpentium -Di586} "
    "%{mpentiumpro:-Dpentiumpro -Di686} %{mcpu=pentiumpro:-Dpentiumpro -Di686}";

// The spec variables of the escape letters, saved and restored around each
// test, and a small spec list that points at them.
struct ReferencesTest : InterpTest {
  // Holds the variable's address and the pointer it held, not a copy of the text.
  struct Saved {
    const char **variable;
    const char *value;
  };
  std::vector<Saved> saved;

  // The base SetUp resets the driver state, so it runs before the values are saved and replaced.
  void SetUp() override {
    InterpTest::SetUp();
    for (const char **v : {&spec_cproper, &spec_cproperplus, &spec_asm, &spec_asm_final,
                           &spec_signed_char, &spec_cpp, &spec_endfile, &spec_link, &spec_lib,
                           &spec_libkiv, &spec_startfile, &spec_predefines}) {
      saved.push_back({v, *v});
    }
    spec_predefines = builtin_predefines;
    // The standard entries ("cpp", "predefines") and the machine entries
    // ("cpp_cpu") as the driver has them.
    install_builtin_specs();
  }
  void TearDown() override {
    for (const Saved &s : saved) {
      *s.variable = s.value;
    }
    InterpTest::TearDown();
  }

  // A named spec, as a specs file defines one.
  void add_entry(const char *name, const char *value) { define_spec(name, value); }
};

TEST_F(ReferencesTest, LettersExpandTheirSpecVariables) {
  const struct {
    char letter;
    const char **variable;
  } letters[] = {{'1', &spec_cproper},  {'2', &spec_cproperplus}, {'a', &spec_asm},
                 {'A', &spec_asm_final}, {'c', &spec_signed_char}, {'C', &spec_cpp},
                 {'E', &spec_endfile},  {'l', &spec_link},        {'L', &spec_lib},
                 {'G', &spec_libkiv},   {'S', &spec_startfile}};
  // With the other variables empty, a letter tied to the wrong one gives "<>" and fails.
  for (const auto &l : letters) {
    *l.variable = "";
  }
  // The %b in the value becomes "foo", the stem of the default input, which shows that the value
  // is expanded as spec text and not copied.
  for (const auto &l : letters) {
    SCOPED_TRACE(l.letter);
    *l.variable = "[%b]";
    reset_arg_buffer();
    EXPECT_EQ(expand_words(std::string("<%") + l.letter + ">"), (Words{"<[foo]>"}));
    *l.variable = "";
  }
}

TEST_F(ReferencesTest, NamedReferences) {
  spec_cpp = "-DCPP";
  // Either bracket or the end of the text closes a name. An unknown name gives nothing, and a
  // prefix or another letter case does not match. A value joins the text around it, as in
  // "a-DCPPb".
  const WordCaseRef cases[] = {
      {"%(cpp)", {"-DCPP"}},
      {"%C", {"-DCPP"}},
      {"%(cpp] x", {"-DCPP", "x"}},
      {"x %(cpp", {"x", "-DCPP"}},
      {"%(nosuch)after", {"after"}},
      {"%[nosuch]after", {"after"}},
      {"%(cp)%(CPP)", {}},
      {"%[cpp]", {"-D__CPP__"}},
      {"a%(cpp)b", {"a-DCPPb"}},
  };
  for (const WordCaseRef &c : cases) {
    SCOPED_TRACE(c.text);
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
  // A new value of the variable is what both forms see.
  spec_cpp = "-DNEW";
  reset_arg_buffer();
  EXPECT_EQ(expand_words("%C %(cpp)"), (Words{"-DNEW", "-DNEW"}));
}

TEST_F(ReferencesTest, ReservedNameRewriting) {
  // A name ends at a blank, a tab, "=", "}" or the end of the text, where the closing "__" goes.
  // In "-D-Dx" the second "-D" starts before the first name has ended, so only one closing pair
  // appears. Names that already begin with "__" are wrapped again.
  const struct {
    const char *value;
    const char *rewritten;
  } cases[] = {
      {"-D", "-D____"},
      {"x-Dy z", "x-D__y__ z"},
      {"-D__a", "-D____a__"},
      {"-Dfoo=1", "-D__foo__=1"},
      {"-D-Dx", "-D__-D__x__"},
      {"%{mcpu=i486:-Di486} -Dx\t-A", "%{mcpu=i486:-D__i486__} -D__x__\t-A"},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    TextSpan text = rewrite_reserved_names(c.value);
    EXPECT_EQ(std::string(text.begin, text.end), c.rewritten);
  }
}

TEST_F(ReferencesTest, ReservedCopyOfTheCpuSpec) {
  Words w = expand_words("%[cpp_cpu]");
  EXPECT_EQ(w, (Words{"-D__i386__", "-Asystem(unix)", "-Acpu(i386)", "-Amachine(i386)"}));
  reset_arg_buffer();
  // The rewriting reaches the bodies of conditional groups but leaves their switch names alone, so
  // -mpentium still selects its group.
  set_switches({{"mpentium", {}}});
  w = expand_words("%[cpp_cpu]");
  EXPECT_EQ(w, (Words{"-D__i386__", "-Asystem(unix)", "-Acpu(i386)", "-Amachine(i386)",
                      "-D__pentium__", "-D__i586__"}));
}

TEST_F(ReferencesTest, PredefinedMacros) {
  // %p copies only the "-D" entries. %P first gives each macro in its "__x__" form, leaving names
  // that begin with "__" or "_" and a capital as they are, then the "__x" form of the changed
  // ones, then the "-A" entries. So "-D_foo" yields "-D___foo__" and later "-D___foo".
  const struct {
    const char *predefines;
    const char *text;
    Words expected;
  } cases[] = {
      {builtin_predefines, "%p", {"-D__32BIT__", "-D__VYX__", "-Di386"}},
      {builtin_predefines,
       "%P",
       {"-D__32BIT__", "-D__VYX__", "-D__i386__", "-D__i386", "-Asystem(unix)", "-Asystem(vyx)",
        "-Acpu(i386)", "-Amachine(i386)"}},
      {"-D_Foo -D_foo -Dx=1 -D__y",
       "%P",
       {"-D_Foo", "-D___foo__", "-D__x__=1", "-D__y", "-D___foo", "-D__x=1"}},
      {"-D_Foo -D_foo -Dx=1 -D__y", "%p", {"-D_Foo", "-D_foo", "-Dx=1", "-D__y"}},
      {"x-Dy junk -Az", "%p", {"-Dy"}},
      {"-D", "%P", {"-D____", "-D__"}},
      {"", "%p%P", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.predefines);
    spec_predefines = c.predefines;
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

TEST_F(ReferencesTest, PreprocessorGroupUsesBothForms) {
  spec_predefines = "-Dunix -D__unix__";
  // Duplicates are kept: %p gives both macros as written, and %P gives "-D__unix__" once for each,
  // then "-D__unix".
  EXPECT_EQ(expand_words("%{!undef:%{!ansi:%p} %P}"),
            (Words{"-Dunix", "-D__unix__", "-D__unix__", "-D__unix__", "-D__unix"}));
  reset_arg_buffer();
  set_switches({{"ansi", {}}});
  EXPECT_EQ(expand_words("%{!undef:%{!ansi:%p} %P}"),
            (Words{"-D__unix__", "-D__unix__", "-D__unix"}));
}

TEST_F(ReferencesTest, AReferencedLineRunsAndItsFailureStopsTheReferrer) {
  // The newline inside the referenced spec ends the line that the referrer began, so "after"
  // starts a second line.
  add_entry("tool", "tool %b\n");
  ASSERT_EQ(run_spec("before %(tool)after\n"), 0);
  EXPECT_EQ(recorded_lines, (Lines{{"before", "tool", "foo"}, {"after"}}));
  recorded_lines.clear();
  runner_status = -1;
  EXPECT_EQ(run_spec("before %(tool)after\n"), -1);
  EXPECT_EQ(recorded_lines, (Lines{{"before", "tool", "foo"}}));
}

TEST_F(ReferencesTest, AReferencedSpecHasNoMatchedTail) {
  add_entry("tail", "<%*>");
  set_switches({{"Zx=abc", {}}});
  // Inside "tail" %* has no text but still ends the word, so "<" stands alone; the referrer's own
  // %* then adds "abc" to ">".
  EXPECT_EQ(expand_words("%{Zx=*:%(tail)%*}"), (Words{"<", ">abc"}));
}

TEST_F(ReferencesTest, ASpecThatReachesItselfStopsTheDriver) {
  add_entry("a", "x %(b)");
  add_entry("b", "y %[a]");
  add_entry("self", "%(self)");
  const struct {
    const char *cpp;
    const char *text;
    const char *message;
  } cases[] = {
      // The message, then the spec holding the reference that closes the
      // cycle.
      {"", "%(a)", "^kiv: spec `a' refers to itself\nkiv: in spec `b'\n$"},
      {"", "%(self)", "spec `self' refers to itself"},
      {"%C", "%C", "spec `cpp' refers to itself"},
      {"%(cpp)", "%C", "spec `cpp' refers to itself"},
      {"%p", "%p", "spec `predefines' refers to itself"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    spec_cpp = c.cpp;
    // The copied "-D%p" word is expanded in turn, which leads back to the predefines.
    if (std::strcmp(c.text, "%p") == 0) {
      spec_predefines = "-Dx -D%p";
    }
    // The exit happens in a child process, so the loop goes on to the next case.
    EXPECT_EXIT(run_spec(c.text), ::testing::ExitedWithCode(1), c.message);
  }
  // The same spec used twice in a row is no cycle.
  spec_cpp = "c";
  spec_predefines = builtin_predefines;
  EXPECT_EQ(expand_words("%C %C %(cpp)"), (Words{"c", "c", "c"}));
}

TEST_F(ReferencesTest, ASpecThatDoublesAtEveryLevelStopsTheDriver) {
  // s0 holds one word; each s(k+1) refers to s(k) twice, so s40 would expand
  // 2^40 references.
  std::vector<std::string> names, values;
  for (int k = 0; k <= 40; ++k) {
    names.push_back("s" + std::to_string(k));
    values.push_back(k == 0 ? "w" : "%(s" + std::to_string(k - 1) + ")%(s" + std::to_string(k - 1) + ")");
  }
  // Entries are defined only once both vectors are full, since a later push_back could move the
  // strings and invalidate pointers from c_str().
  for (int k = 0; k <= 40; ++k) {
    add_entry(names[k].c_str(), values[k].c_str());
  }
  EXPECT_EXIT(run_spec("%(s40)"), ::testing::ExitedWithCode(1),
              "^kiv: spec `s[0-9]+' is expanded more than 100000 times in one spec\n"
              "kiv: in spec `s[0-9]+'\n$");
  // Below the bound the same specs expand in full (s15: 65,535 references),
  // and the count starts afresh with every spec run.
  for (int run = 0; run < 3; ++run) {
    // If the count carried over, two runs would make 131,070 references, past the bound.
    EXPECT_EQ(run_spec("%(s15)"), 0);
  }
}

}  // namespace
}  // namespace interp_test
