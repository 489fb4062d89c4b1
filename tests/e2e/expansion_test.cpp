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
// The length is what two rows rest on. In ResponseFileLongLineContinues the line is these 511
// characters followed by "x.c", 514 in all: the first 511 must arrive as one argument and the
// remaining "x.c" as the next, so cpp gets the define and x.o is made. In
// ResponseFileLineOfLongestLength the line is exactly 511 characters, and its line feed must not
// yield an extra empty argument, which would be reported as in ResponseFileEmptyLine. A shorter
// define would leave "x.c" joined to it in the first row and test no boundary in the second.
const std::string long_define = "-D" + std::string(509, 'A');  // 511 characters

// The usual input of a row. These files are defined above the tables that use them because objects
// at namespace scope that need run-time initialization are initialized in order of definition
// within one source file.
const CaseFile x_c = {"x.c", "int x;\n"};
// Besides being an input, it serves as a decoy: where "*.c" or "?.c" must stay unexpanded, an
// expansion would find a.c and compile it, so the count of "as" runs and the list of made files
// would no longer fit.
const CaseFile a_c = {"a.c", "int a;\n"};
const CaseFile b_c = {"b.c", "int b;\n"};

// In the failing rows a word that names no file is reported as an input under its own spelling,
// with status 1, while x.c still compiles: that is why they expect both an error and x.o.
// ProgramNameNotExpanded differs, since no input is left at all. Quoting in KIVOPT, without the
// C++ escapes: \"x\" gives "x" with its quotes, a\\"b c" gives a\b c as one word, and \x keeps its
// backslash. The vyx_only text says how posix differs; the table below covers several of those
// differences with the outcome expected there.
const KivRow expansion_cases[] = {
    // KIVOPT words come right after the program name.
    {.name = "OptionsFromEnvironment",
     .run = {.args = {"-c", "x.c"}, .files = {x_c}, .env = {"KIVOPT=-O2 -g"}},
     .expect = {.out = "",
                .err = "",
                .has_records = {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-g", "-O2",
                                 "-o", "$TMP2"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "OptionsFromEnvironmentAllBlanks",
     .run = {.args = {"-c", "x.c"}, .files = {x_c}, .env = {"KIVOPT=\t-O2\n -g "}},
     .expect = {.out = "",
                .err = "",
                .has_records = {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-g", "-O2",
                                 "-o", "$TMP2"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "OptionsFromEnvironmentQuoted",
     .run = {.args = {"-c", "x.c"}, .files = {x_c}, .env = {"KIVOPT=\"-DA B\" -D\"C\"D"}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "-DA B"}, {"cpp", "-DCD"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "OptionsFromEnvironmentBackslashes",
     .run = {.args = {"-c", "x.c"},
             .files = {x_c},
             .env = {"KIVOPT=-DQ=\\\"x\\\" -DP=a\\\\\"b c\" -DR=\\x"}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "-DQ=\"x\""}, {"cpp", "-DP=a\\b c"}, {"cpp", "-DR=\\x"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "OptionsFromEnvironmentEmpty",
     .run = {.args = {"-c", "x.c"}, .files = {x_c}, .env = {"KIVOPT="}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 1}}, .made = {"x.o"}}},
    {.name = "OptionsFromEnvironmentAreExpanded",
     .run = {.args = {}, .files = {{"list", "-c\n"}, a_c}, .env = {"KIVOPT=@list *.c"}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 1}}, .made = {"a.o"}},
     .vyx_only = "the shell expands wildcards in posix"},
    // Response files: one argument per line, never split, never expanded
    // again.
    {.name = "ResponseFile",
     .run = {.args = {"@list"}, .files = {{"list", "-c\nx.c\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .has_records = {{"as", "-o", "x.o", "$TMP2"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileCarriageReturns",
     .run = {.args = {"@list"}, .files = {{"list", "-c\r\nx.c\r\n"}, x_c}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 1}}, .made = {"x.o"}}},
    {.name = "ResponseFileLastLineUnended",
     .run = {.args = {"@list", "-O"}, .files = {{"list", "-c\nx.c"}, x_c}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 1}}, .made = {"x.o"}}},
    {.name = "ResponseFileLineNotSplit",
     .run = {.args = {"@list"}, .files = {{"list", "-c\n-DA B\nx.c\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "-DA B"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}},
     .vyx_only = "a response file holds words in posix"},
    {.name = "ResponseFileWildcardNotExpanded",
     .run = {.args = {"@list"}, .files = {{"list", "-c\nx.c\n*.c\n"}, x_c, a_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: *.c: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileNotNested",
     .run = {.args = {"@list"}, .files = {{"list", "-c\n@inner\nx.c\n"}, {"inner", "-O2\n"}, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: @inner: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}},
     .vyx_only = "a response file holds words in posix"},
    {.name = "ResponseFileEmptyLine",
     .run = {.args = {"@list"}, .files = {{"list", "-c\n\nx.c\n"}, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: : No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}},
     .vyx_only = "a response file holds words in posix"},
    {.name = "ResponseFileLongLineContinues",
     .run = {.args = {"@list"}, .files = {{"list", "-c\n" + long_define + "x.c\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", long_define}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}},
     .vyx_only = "a response file holds words in posix"},
    {.name = "ResponseFileLineOfLongestLength",
     .run = {.args = {"@list"}, .files = {{"list", "-c\n" + long_define + "\nx.c\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", long_define}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileMissing",
     .run = {.args = {"-c", "@missing", "x.c"}, .files = {x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: @missing: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileAndPlainArguments",
     .run = {.args = {"-c", "@list", "b.c"}, .files = {{"list", "a.c\n"}, a_c, b_c}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 2}}, .made = {"a.o", "b.o"}}},
    // Wildcards.
    {.name = "Wildcard",
     .run = {.args = {"-c", "*.c"}, .files = {a_c, b_c, {"b.h", ""}}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 2}}, .made = {"a.o", "b.o"}},
     .vyx_only = "the shell expands wildcards in posix"},
    {.name = "WildcardOneCharacter",
     .run = {.args = {"-c", "?.c"}, .files = {a_c, {"ab.c", "int ab;\n"}}},
     .expect = {.out = "", .err = "", .runs_of = {{"as", 1}}, .made = {"a.o"}},
     .vyx_only = "the shell expands wildcards in posix"},
    {.name = "WildcardNoMatch",
     .run = {.args = {"-c", "*.none", "x.c"}, .files = {x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: *.none: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "WildcardInDirectory",
     .run = {.args = {"-c", "src/*.c"}, .files = {{"src/s.c", "int s;\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "src/s.c"}},
                .runs_of = {{"as", 1}},
                .made = {"s.o"}},
     .vyx_only = "the shell expands wildcards in posix"},
    {.name = "WildcardInBackslashDirectory",
     .run = {.args = {"-c", "src\\*.c"}, .files = {{"src/s.c", "int s;\n"}}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "src\\s.c"}},
                .runs_of = {{"as", 1}},
                .made = {"s.o"}},
     .vyx_only = "the shell expands wildcards in posix"},
    // The program name itself is never expanded.
    {.name = "ProgramNameNotExpanded",
     .run = {.args = {}, .files = {{"list", "-v\n"}}, .argv0 = "@list"},
     .expect =
         {.exit_code = 1, .out = "", .err = "@list: No input files\n", .runs_of = {{"as", 0}}}},
};

#if defined(KIV_PATH_STYLE_POSIX)
// The shell that started kiv has expanded the wildcards: what is left of
// them reaches kiv, and the tools, as written.
const KivRow posix_expansion_cases[] = {
    {.name = "WildcardReachesAsWritten",
     .run = {.args = {"-c", "*.c", "x.c"}, .files = {a_c, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: *.c: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "WildcardNamesAFile",
     .run = {.args = {"-c", "*.c"}, .files = {{"*.c", "int s;\n"}, a_c}},
     .expect =
         {.out = "", .err = "", .gets = {{"cpp", "*.c"}}, .runs_of = {{"as", 1}}, .made = {"*.o"}}},
    {.name = "WildcardFromEnvironmentAsWritten",
     .run = {.args = {"x.c"}, .files = {{"list", "-c\n"}, a_c, x_c}, .env = {"KIVOPT=@list ?.c"}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: ?.c: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    // Response files as the host's build tools (CMake, Ninja, Meson,
    // libtool) write them: words, quoted as a POSIX shell reads them, an
    // "@file" word among them read in turn.
    {.name = "ResponseFileWords",
     .run = {.args = {"@list"}, .files = {{"list", "-c '-DA B' x.c"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "-DA B"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileQuotesAndBackslashes",
     .run = {.args = {"@list"},
             .files = {{"list", "-c -DQ=\\\"s\\\" \"-DP=a \\\"b\\\"\" '-DR=\\x'\nx.c\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .gets = {{"cpp", "-DQ=\"s\""}, {"cpp", "-DP=a \"b\""}, {"cpp", "-DR=\\x"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileEmptyQuotedWord",
     .run = {.args = {"@list"}, .files = {{"list", "-c '' x.c\n"}, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: : No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileNested",
     .run = {.args = {"@list"},
             .files = {{"list", "-c @sub/inner x.c\n"}, {"sub/inner", "-O2\n"}, x_c}},
     .expect = {.out = "",
                .err = "",
                .has_records = {{"cproper", "$TMP1", "-quiet", "-dumpbase", "x.c", "-O2", "-o",
                                 "$TMP2"}},
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileNestedMissing",
     .run = {.args = {"@list"}, .files = {{"list", "-c @inner x.c\n"}, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: @inner: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileNestedQuoted",
     .run = {.args = {"@list"}, .files = {{"list", "-c '@inner' x.c\n"}, {"inner", "-O2\n"}, x_c}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: @inner: No such file or directory\n",
                .runs_of = {{"as", 1}},
                .made = {"x.o"}}},
    {.name = "ResponseFileLoop",
     .run = {.args = {"-c", "@list"},
             .files = {{"list", "x.c @again\n"}, {"again", "@list\n"}, x_c}},
     .expect = {.exit_code = 255,
                .out = "",
                .err = "Response file `list' is named again inside itself\n",
                .runs_of = {{"as", 0}}}},
};
#endif

// This has to come before the posix cases below: no class ExpansionTest is written out here, so
// the suite that E2E_CASES names comes from this line.
E2E_ROWS(E2e, ExpansionTest, Expands, expansion_cases);
#if defined(KIV_PATH_STYLE_POSIX)
// Runs the posix rows through the same test body as the common table, under a prefix of their own.
// The condition must stay the same as the one around posix_expansion_cases, or the table's name is
// undeclared here.
E2E_CASES(Posix, ExpansionTest, posix_expansion_cases);
#endif

// A response file that opens but cannot be read ends kiv with status 255
// and a message without the program name, before anything runs.
TEST(ExpansionReadError, StatusTwoFiftyFive) {
  // Contrast with ResponseFileMissing: a response file that cannot be opened leaves its "@" word
  // as an ordinary argument, and kiv carries on with the other inputs. Here the open succeeds and
  // only the read fails, which must stop everything.
  KivCase run;
  // On Linux a process may open its own /proc/self/mem, but a read from offset 0 fails because
  // nothing is mapped at address 0. "self" is resolved by the process that opens the path, so this
  // is kiv's own memory and not the test's. An unreadable mode would not do instead: the open
  // itself would fail, and the superuser could read the file anyway.
  run.args = {"-c", "@/proc/self/mem", "x.c"};
  // x.c exists and compiles, so the failure can come only from the response file, and a kiv that
  // went on regardless would betray itself by running tools.
  run.files = {x_c};
  KivExpect expect;
  // Separates this from the status 1 of an input that cannot be found. The response file loop
  // among the posix rows ends with 255 as well.
  expect.exit_code = 255;
  expect.out = "";
  // The whole of standard error, so a further complaint about the "@" word or about x.c would fail
  // the test too.
  expect.err = "Cannot read response file\n";
  // Status and message alone would not show when kiv stopped. An empty tool log does: the
  // arguments are expanded before the first command starts, even though "-c" stands ahead of the
  // bad word.
  expect.records = no_tools;
  // The result that check_kiv returns is not needed, as everything to be checked is already in
  // expect.
  check_kiv(run, expect);
}

}  // namespace
}  // namespace e2e
