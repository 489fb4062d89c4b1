// Argument expansion through the real binary: options from KIVOPT,
// "@" response files and wildcards, as the tools and kiv's messages show
// them.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace e2e {
namespace {

using Words = std::vector<std::string>;

const std::string x_o = "#kiv:object\n# 1 \"x.c\"\nint x;\n";
const std::string long_define = "-D" + std::string(509, 'A');  // 511 characters

struct Case {
  const char *name;
  Words args;
  std::vector<std::string> env;
  std::vector<CaseFile> files;
  int exit_code;
  std::string err;
  std::vector<std::string> objects;  // files made from sources (content not checked)
  std::vector<std::pair<std::string, std::string>> gets = {};  // tool, one of its arguments
  std::vector<Words> records = {};  // when not empty: the exact argument vectors
  std::string argv0 = "kiv";
  bool vyx_only = false;  // kiv expands the wildcards itself
  bool lines_only = false;  // a response file holds one argument per line
};

Case vyx_only(Case c) {
  c.vyx_only = true;
  return c;
}

Case lines_only(Case c) {
  c.lines_only = true;
  return c;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

void check(const Case &c) {
  KivCase run;
  run.args = c.args;
  run.env = c.env;
  run.files = c.files;
  run.argv0 = c.argv0;
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  for (const std::string &object : c.objects) EXPECT_EQ(result.files.count(object), 1u) << object;
  const Words tools = result.tool_names();
  const std::vector<Words> argvs = result.argvs();
  std::size_t as_runs = std::count(tools.begin(), tools.end(), "as");
  EXPECT_EQ(as_runs, c.objects.size());
  for (const auto &[tool, word] : c.gets) expect_tool_got(result, tool, word);
  if (!c.records.empty()) {
    for (const Words &record : c.records) {
      EXPECT_NE(std::find(argvs.begin(), argvs.end(), record), argvs.end())
          << "no record " << testing::PrintToString(record) << "; records " << testing::PrintToString(argvs);
    }
  }
}

const CaseFile x_c = {"x.c", "int x;\n"};
const CaseFile a_c = {"a.c", "int a;\n"};
const CaseFile b_c = {"b.c", "int b;\n"};

const Case expansion_cases[] = {
    // KIVOPT words come right after the program name.
    {"OptionsFromEnvironment", {"-c", "x.c"}, {"KIVOPT=-O2 -g"}, {x_c}, 0, "", {"x.o"}, {},
     {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-g", "-O2", "-o", "$TMP2"}}},
    {"OptionsFromEnvironmentAllBlanks", {"-c", "x.c"}, {"KIVOPT=\t-O2\n -g "}, {x_c}, 0, "", {"x.o"}, {},
     {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-g", "-O2", "-o", "$TMP2"}}},
    {"OptionsFromEnvironmentQuoted", {"-c", "x.c"}, {"KIVOPT=\"-DA B\" -D\"C\"D"}, {x_c}, 0, "", {"x.o"},
     {{"cpp", "-DA B"}, {"cpp", "-DCD"}}},
    {"OptionsFromEnvironmentBackslashes", {"-c", "x.c"}, {"KIVOPT=-DQ=\\\"x\\\" -DP=a\\\\\"b c\" -DR=\\x"}, {x_c}, 0,
     "", {"x.o"}, {{"cpp", "-DQ=\"x\""}, {"cpp", "-DP=a\\b c"}, {"cpp", "-DR=\\x"}}},
    {"OptionsFromEnvironmentEmpty", {"-c", "x.c"}, {"KIVOPT="}, {x_c}, 0, "", {"x.o"}},
    vyx_only({"OptionsFromEnvironmentAreExpanded", {}, {"KIVOPT=@list *.c"}, {{"list", "-c\n"}, a_c}, 0, "", {"a.o"}}),
    // Response files: one argument per line, never split, never expanded
    // again.
    {"ResponseFile", {"@list"}, {}, {{"list", "-c\nx.c\n"}, x_c}, 0, "", {"x.o"}, {},
     {{"as", "-o", "x.o", "$TMP2"}}},
    {"ResponseFileCarriageReturns", {"@list"}, {}, {{"list", "-c\r\nx.c\r\n"}, x_c}, 0, "", {"x.o"}},
    {"ResponseFileLastLineUnended", {"@list", "-O"}, {}, {{"list", "-c\nx.c"}, x_c}, 0, "", {"x.o"}},
    lines_only({"ResponseFileLineNotSplit", {"@list"}, {}, {{"list", "-c\n-DA B\nx.c\n"}, x_c}, 0, "", {"x.o"},
                {{"cpp", "-DA B"}}}),
    {"ResponseFileWildcardNotExpanded", {"@list"}, {}, {{"list", "-c\nx.c\n*.c\n"}, x_c, a_c}, 1,
     "kiv: *.c: No such file or directory\n", {"x.o"}},
    lines_only({"ResponseFileNotNested", {"@list"}, {}, {{"list", "-c\n@inner\nx.c\n"}, {"inner", "-O2\n"}, x_c},
                1, "kiv: @inner: No such file or directory\n", {"x.o"}}),
    lines_only({"ResponseFileEmptyLine", {"@list"}, {}, {{"list", "-c\n\nx.c\n"}, x_c}, 1,
                "kiv: : No such file or directory\n", {"x.o"}}),
    lines_only({"ResponseFileLongLineContinues", {"@list"}, {}, {{"list", "-c\n" + long_define + "x.c\n"}, x_c}, 0,
                "", {"x.o"}, {{"cpp", long_define}}}),
    {"ResponseFileLineOfLongestLength", {"@list"}, {}, {{"list", "-c\n" + long_define + "\nx.c\n"}, x_c}, 0, "",
     {"x.o"}, {{"cpp", long_define}}},
    {"ResponseFileMissing", {"-c", "@missing", "x.c"}, {}, {x_c}, 1,
     "kiv: @missing: No such file or directory\n", {"x.o"}},
    {"ResponseFileAndPlainArguments", {"-c", "@list", "b.c"}, {}, {{"list", "a.c\n"}, a_c, b_c}, 0, "",
     {"a.o", "b.o"}},
    // Wildcards.
    vyx_only({"Wildcard", {"-c", "*.c"}, {}, {a_c, b_c, {"b.h", ""}}, 0, "", {"a.o", "b.o"}}),
    vyx_only({"WildcardOneCharacter", {"-c", "?.c"}, {}, {a_c, {"ab.c", "int ab;\n"}}, 0, "", {"a.o"}}),
    {"WildcardNoMatch", {"-c", "*.none", "x.c"}, {}, {x_c}, 1, "kiv: *.none: No such file or directory\n",
     {"x.o"}},
    vyx_only({"WildcardInDirectory", {"-c", "src/*.c"}, {}, {{"src/s.c", "int s;\n"}, x_c}, 0, "", {"s.o"},
              {{"cpp", "src/s.c"}}}),
    vyx_only({"WildcardInBackslashDirectory", {"-c", "src\\*.c"}, {}, {{"src/s.c", "int s;\n"}}, 0, "", {"s.o"},
              {{"cpp", "src\\s.c"}}}),
    // The program name itself is never expanded.
    {"ProgramNameNotExpanded", {}, {}, {{"list", "-v\n"}}, 1, "@list: No input files\n", {}, {}, {}, "@list"},
};

#if defined(KIV_PATH_STYLE_POSIX)
// The shell that started kiv has expanded the wildcards: what is left of
// them reaches kiv, and the tools, as written.
const Case posix_expansion_cases[] = {
    {"WildcardReachesAsWritten", {"-c", "*.c", "x.c"}, {}, {a_c, x_c}, 1, "kiv: *.c: No such file or directory\n",
     {"x.o"}},
    {"WildcardNamesAFile", {"-c", "*.c"}, {}, {{"*.c", "int s;\n"}, a_c}, 0, "", {"*.o"}, {{"cpp", "*.c"}}},
    {"WildcardFromEnvironmentAsWritten", {"x.c"}, {"KIVOPT=@list ?.c"}, {{"list", "-c\n"}, a_c, x_c}, 1,
     "kiv: ?.c: No such file or directory\n", {"x.o"}},
    // Response files as the host's build tools (CMake, Ninja, Meson,
    // libtool) write them: words, quoted as a POSIX shell reads them, an
    // "@file" word among them read in turn.
    {"ResponseFileWords", {"@list"}, {}, {{"list", "-c '-DA B' x.c"}, x_c}, 0, "", {"x.o"}, {{"cpp", "-DA B"}}},
    {"ResponseFileQuotesAndBackslashes", {"@list"}, {},
     {{"list", "-c -DQ=\\\"s\\\" \"-DP=a \\\"b\\\"\" '-DR=\\x'\nx.c\n"}, x_c}, 0, "", {"x.o"},
     {{"cpp", "-DQ=\"s\""}, {"cpp", "-DP=a \"b\""}, {"cpp", "-DR=\\x"}}},
    {"ResponseFileEmptyQuotedWord", {"@list"}, {}, {{"list", "-c '' x.c\n"}, x_c}, 1,
     "kiv: : No such file or directory\n", {"x.o"}},
    {"ResponseFileNested", {"@list"}, {}, {{"list", "-c @sub/inner x.c\n"}, {"sub/inner", "-O2\n"}, x_c}, 0, "",
     {"x.o"}, {}, {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-O2", "-o", "$TMP2"}}},
    {"ResponseFileNestedMissing", {"@list"}, {}, {{"list", "-c @inner x.c\n"}, x_c}, 1,
     "kiv: @inner: No such file or directory\n", {"x.o"}},
    {"ResponseFileNestedQuoted", {"@list"}, {}, {{"list", "-c '@inner' x.c\n"}, {"inner", "-O2\n"}, x_c}, 1,
     "kiv: @inner: No such file or directory\n", {"x.o"}},
    {"ResponseFileLoop", {"-c", "@list"}, {}, {{"list", "x.c @again\n"}, {"again", "@list\n"}, x_c}, 255,
     "Response file `list' is named again inside itself\n", {}},
};
#endif

class ExpansionTest : public ::testing::TestWithParam<Case> {};
TEST_P(ExpansionTest, Expands) {
  if (GetParam().vyx_only) VYX_STYLE_ONLY("the shell expands wildcards in posix");
  if (GetParam().lines_only) VYX_STYLE_ONLY("a response file holds words in posix");
  check(GetParam());
}
E2E_CASES(E2e, ExpansionTest, expansion_cases);
#if defined(KIV_PATH_STYLE_POSIX)
E2E_CASES(Posix, ExpansionTest, posix_expansion_cases);
#endif

// A response file that opens but cannot be read ends kiv with status 255
// and a message without the program name, before anything runs.
TEST(ExpansionReadError, StatusTwoFiftyFive) {
  KivCase run;
  run.args = {"-c", "@/proc/self/mem", "x.c"};
  run.files = {x_c};
  KivExpect expect;
  expect.exit_code = 255;
  expect.out = "";
  expect.err = "Cannot read response file\n";
  expect.records = no_tools;
  check_kiv(run, expect);
}

}  // namespace
}  // namespace e2e
