// The stand-in tool chain on its own, started directly (not through kiv):
// data passes along pipes and temporary files, and mis-wired input fails loudly.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>

#include "harness.h"

namespace e2e {
namespace {

// Runs short command pipelines and compares exit codes, standard error, written files and log
// records with literal expectations. The first half is driven by tables: a case holds its
// pipelines as plain text, and one parameterised test splits them into words, hands them to
// run_pipeline and checks the PipelineResult that comes back. The later tests build their
// pipelines by hand, since they look at what a table cannot express: words with blanks in them,
// the content of single log records, and elapsed time. No state passes from one test to the next.
struct ToolchainCase {
  const char *name;
  std::vector<std::string> lines;  // pipelines, words separated by blanks
  std::vector<CaseFile> files;
  std::vector<std::string> env;
  // Flat across the lines, in the order the commands are written: for "a | b" followed by "c" the
  // list is a, b, c. A command that is not reported fails the comparison as well, because the
  // lengths then differ.
  std::vector<int> exit_codes;     // per command over all lines; -1: ended by a signal
  std::string err;                 // standard error of all commands
  std::map<std::string, std::string> expect_files = {};  // content, or "-" for "must not exist"
  // Because empty means unchecked, a case cannot demand that nothing was printed; output it did
  // not expect passes unnoticed.
  std::string out = {};            // standard output, checked when not empty
  // One entry per command like exit_codes, with 0 for a command that ended normally. The signal
  // case pairs exit codes {0, -1, 1} with signals {0, SIGSEGV, 0}.
  std::vector<int> term_signals = {};  // checked when not empty
  bool vyx_only = false;           // the tools take "\\" as a separator
};

// Takes the case by value and returns the changed copy, so that a table entry can set the last
// member without spelling out the defaulted members before it.
ToolchainCase vyx_only(ToolchainCase c) {
  c.vyx_only = true;
  return c;
}

// There is no h.h beside x.c, so the include resolves only when the command names inc with -I.
const CaseFile hello_c = {"x.c", "#include \"h.h\"\nint main;\n"};
const CaseFile hello_h = {"inc/h.h", "int h;\n"};
const std::string hello_preprocessed = "# 1 \"x.c\"\n# 1 \"inc/h.h\"\nint h;\n# 2 \"x.c\"\nint main;\n";

// Paths in the tool chain's directory are written with $TC, as its real place differs between
// builds. Positions in expected messages count from 1: in MissingQuotedHeaderFails the source
// begins with an empty line, so the include is reported as x.c:2. A control entry for a tool that
// the case does not run, such as ld:4 in FailControlKeepsOutput, must have no effect.
const ToolchainCase toolchain_cases[] = {
    {"PipelineCarriesSourceIntoObject",
     {"cpp -lang-c -I inc x.c | cproper -quiet -dumpbase x.c -o - | as -o x.o"},
     {hello_c, hello_h}, {}, {0, 0, 0}, "",
     {{"x.o", "#kiv:object\n" + hello_preprocessed}}},
    {"TemporaryFilesCarrySourceIntoExecutable",
     {"cpp -lang-c -Iinc x.c t1", "cproper t1 -quiet -o t2", "as -Zomf -o x.obj t2",
      "vyxomfld -o x.exe $TC/st/crt0.obj x.obj -lc -Zstack 0x8000 -O /nologo"},
     {hello_c, hello_h}, {}, {0, 0, 0, 0}, "",
     {{"t1", "#kiv:cpp-output c\n" + hello_preprocessed},
      {"t2", "#kiv:asm cproper\n" + hello_preprocessed},
      {"x.exe", "#kiv:executable\nlinker vyxomfld\nobject $TC/st/crt0.obj\nobject x.obj\nlibrary -lc\n"
                "startfile st/crt0.obj\n" + hello_preprocessed}}},
    vyx_only({"BackslashPathsEverywhere",
              {"cpp -lang-c -I inc\\sub -MD deps\\x.d src\\x.c out\\x.i", "cproper out\\x.i -o out\\x.s",
               "as -o out\\x.o out\\x.s", "ld -o out\\x.exe out\\x.o $TC\\crt0.o"},
              {{"src/x.c", "#include \"h.h\"\n"}, {"inc/sub/h.h", "int h;\n"}, {"deps/.keep", ""}, {"out/.keep", ""}},
              {}, {0, 0, 0, 0}, "",
              {{"deps/x.d", "x.o: src/x.c inc/sub/h.h\n"},
               {"out/x.i", "#kiv:cpp-output c\n# 1 \"src/x.c\"\n# 1 \"inc/sub/h.h\"\nint h;\n# 2 \"src/x.c\"\n"}}}),
    {"IncludeFromIncludingFileDirectoryBeforeDashI",
     {"cpp -I other src/x.c"},
     {{"src/x.c", "#include \"h.h\"\n"}, {"src/h.h", "near\n"}, {"other/h.h", "far\n"}}, {}, {0}, "", {},
     "#kiv:cpp-output c\n# 1 \"src/x.c\"\n# 1 \"src/h.h\"\nnear\n# 2 \"src/x.c\"\n"},
    {"DependencyRulesForDashMAndDashMM",
     {"cpp -M -isystem sys x.c", "cpp -MM -isystem sys -Zomf x.c", "cpp -MMD x.dd -MG -o x.i y.c"},
     {{"x.c", "#include <s.h>\n#include \"u.h\"\n"}, {"sys/s.h", ""}, {"u.h", ""},
      {"y.c", "#include \"gen.h\"\n"}},
     {}, {0, 0, 0}, "", {{"x.dd", "y.o: y.c gen.h\n"}},
     "x.o: x.c sys/s.h u.h\nx.obj: x.c u.h\n"},
    {"MissingQuotedHeaderFails",
     {"cpp x.c out.i"}, {{"x.c", "\n#include \"gone.h\"\n"}}, {}, {1},
     "cpp: x.c:2: gone.h: No such file or directory\n", {{"out.i", "-"}}},
    // Configure probes: a standard C or POSIX header is known by name, any
    // other <...> header must be found.
    {"StandardHeadersKnownByName",
     {"cpp x.c"}, {{"x.c", "#include <stdio.h>\n#include <sys/stat.h>\n#include <arpa/inet.h>\nint x;\n"}}, {},
     {0}, "", {}, "#kiv:cpp-output c\n# 1 \"x.c\"\nint x;\n"},
    {"MissingAngleHeaderFails",
     {"cpp x.c out1.i", "cpp y.c out2.i", "cpp z.c out3.i"},
     {{"x.c", "#include <stdio.h>\n#include <nosuch.h>\n"}, {"y.c", "#include <sys/stdio.h>\n"},
      {"z.c", "#include <stdio>\n"}},
     {}, {1, 1, 1},
     "cpp: x.c:2: nosuch.h: No such file or directory\ncpp: y.c:1: sys/stdio.h: No such file or directory\n"
     "cpp: z.c:1: stdio: No such file or directory\n",
     {{"out1.i", "-"}, {"out2.i", "-"}, {"out3.i", "-"}}},
    {"MissingAngleHeaderListedUnderDashMG",
     {"cpp -M -MG x.c"}, {{"x.c", "#include <stdio.h>\n#include <gen/conf.h>\n"}}, {}, {0}, "", {},
     "x.o: x.c gen/conf.h\n"},
    // A version question prints one line and writes nothing; -v among other
    // words is no question.
    {"VersionQuestionsWriteNothing",
     {"ld -v", "as --version", "cpp -v", "cproper -o x.s --version", "vyxomfld -V"}, {}, {}, {0, 0, 0, 0, 0}, "",
     {{"a.out", "-"}, {"x.s", "-"}},
     "ld (kiv stand-in tool chain) 2.8.1\nas (kiv stand-in tool chain) 2.8.1\n"
     "cpp (kiv stand-in tool chain) 2.8.1\ncproper (kiv stand-in tool chain) 2.8.1\n"
     "vyxomfld (kiv stand-in tool chain) 2.8.1\n"},
    {"DashVAmongOtherWordsStillWorks",
     {"ld -v x.o"}, {{"x.o", "#kiv:object\n"}}, {}, {0}, "",
     {{"a.out", "#kiv:executable\nlinker ld\nobject x.o\n"}}},
    {"AssemblerRefusesCppOutput",
     {"cpp -lang-c x.c | as -o x.o"}, {{"x.c", "int x;\n"}}, {}, {0, 1},
     "as: standard input is not assembler source (#kiv:cpp-output c)\n", {{"x.o", "-"}}},
    {"AssemblerTakesPreprocessedAssembler",
     {"cpp -lang-asm x.S | as -o x.o"}, {{"x.S", "mov\n"}}, {}, {0, 0}, "",
     {{"x.o", "#kiv:object\n# 1 \"x.S\"\nmov\n"}}},
    {"CompilerRefusesPreprocessedAssembler",
     {"cpp -lang-asm x.S | cproper -o -"}, {{"x.S", "mov\n"}}, {}, {0, 1},
     "cproper: standard input is no input for a compiler (#kiv:cpp-output asm)\n"},
    {"CompilerRefusesObject",
     {"cproper -o x.s $TC/crt0.o"}, {}, {}, {1},
     "cproper: '$TC/crt0.o' is no input for a compiler (#kiv:object)\n", {{"x.s", "-"}}},
    {"CompilerRefusesEmptyStandardInput",
     {"cproper -quiet -o x.s"}, {}, {}, {1}, "cproper: empty input from standard input\n"},
    {"AssemblerRefusesEmptyTemporaryFile",
     {"as -o x.o empty"}, {{"empty", ""}}, {}, {1}, "as: empty input from 'empty'\n"},
    {"CompilerTakesUserPreprocessedFile",
     {"cproper x.i -o x.s"}, {{"x.i", "int x;\n"}}, {}, {0}, "", {{"x.s", "#kiv:asm cproper\nint x;\n"}}},
    {"LinkerRefusesSourceFile",
     {"ld -o a.exe x.c"}, {{"x.c", "int x;\n"}}, {}, {1}, "ld: 'x.c' is not an object file\n", {{"a.exe", "-"}}},
    {"LinkerRefusesMissingStartFile",
     {"ld x.o nowhere/crt0.o"}, {{"x.o", "#kiv:object\n"}}, {}, {1},
     "ld: cannot find 'nowhere/crt0.o': No such file or directory\n"},
    {"LinkerRefusesOmfObject",
     {"ld x.obj"}, {{"x.obj", "#kiv:omf-object\n"}}, {}, {1},
     "ld: 'x.obj' is not an object file (#kiv:omf-object)\n"},
    {"OmfLinkerRefusesPlainObject",
     {"vyxomfld x.o"}, {{"x.o", "#kiv:object\n"}}, {}, {1},
     "vyxomfld: 'x.o' is not an OMF object file (#kiv:object)\n"},
    {"LinkerTakesLibrariesAndOptionArguments",
     {"ld -o prog -e start -Tdata 0x100 -L/nowhere -lm x.o libq.a"},
     {{"x.o", "#kiv:object\nbody\n"}, {"libq.a", "anything"}}, {}, {0}, "",
     {{"prog", "#kiv:executable\nlinker ld\nobject x.o\nlibrary libq.a\nlibrary -lm\nbody\n"}}},
    {"RatforIntoFortranCompiler",
     {"ratfor x.r | fproper -fset-qsf-defaults -quiet -dumpbase x.r -o - | as -o x.o"},
     {{"x.r", "do i\n"}}, {}, {0, 0, 0}, "", {{"x.o", "#kiv:object\n# 1 \"x.r\"\ndo i\n"}}},
    {"AdaCompilerTakesObjectNameOption",
     {"adx1 -quiet -dumpbase x.adb -adxO y.o x.adb -o x.s"}, {{"x.adb", "procedure X;\n"}}, {}, {0}, "",
     {{"x.s", "#kiv:asm adx1\nprocedure X;\n"}}},
    {"FortranCompilerTakesNullDevice",
     {"fproper -fnull-version -o v.s /dev/null"}, {}, {}, {0}, "", {{"v.s", "#kiv:asm fproper\n"}}},
    {"SyntaxErrorMarkerInHeader",
     {"cpp -lang-c -Iinc x.c | cproper -quiet -o x.s"},
     {hello_c, {"inc/h.h", "int h;\n  #pragma kiv_syntax_error\n"}}, {}, {0, 1},
     "inc/h.h:2: syntax error\n", {{"x.s", "-"}}},
    {"SyntaxErrorMarkerInUserFile",
     {"cproperplus x.ii -o x.s"}, {{"x.ii", "a\nb\n#pragma kiv_syntax_error\n"}}, {}, {1},
     "x.ii:3: syntax error\n", {{"x.s", "-"}}},
    {"FailControlKeepsOutput",
     {"cproper x.i -o x.s", "as -o x.o x.s"}, {{"x.i", "int x;\n"}}, {"KIV_TOOL_FAIL=as:3,ld:4"}, {0, 3}, "",
     {{"x.o", "#kiv:object\nint x;\n"}}},
    {"SignalControlAfterReadingInput",
     {"cpp x.c | cproper -o - | as -o x.o"}, {{"x.c", "int x;\n"}}, {"KIV_TOOL_SIGNAL=cproper:11"},
     {0, -1, 1}, "as: empty input from standard input\n", {{"x.o", "-"}}, "", {0, SIGSEGV, 0}},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const ToolchainCase &c, std::ostream *os) { *os << c.name; }

// Needs no set-up of its own; it exists so that both tables, the general one and the one for POSIX
// hosts, can be run through the same test body.
class ToolchainTest : public ::testing::TestWithParam<ToolchainCase> {};

// Mostly EXPECT, so that one run reports wrong exit codes, messages and files together.
TEST_P(ToolchainTest, Runs) {
  const ToolchainCase &c = GetParam();
  if (c.vyx_only) VYX_STYLE_ONLY("the tools of a POSIX host take a backslash as part of a name");
  PipelineCase run{{}, c.files, c.env, {}};
  // The text is cut at blanks, so a table case cannot pass an empty argument or one with a blank
  // inside; tests that need such arguments fill run.lines themselves.
  for (const std::string &line : c.lines) run.lines.push_back(split_words(line));
  PipelineResult result = run_pipeline(run);
  EXPECT_EQ(result.exit_codes, c.exit_codes);
  // An exit code of -1 tells that a signal ended the command but not which one; cases that care
  // list the signals too.
  if (!c.term_signals.empty()) {
    EXPECT_EQ(result.term_signals, c.term_signals);
  }
  EXPECT_EQ(result.err, c.err);
  if (!c.out.empty()) {
    EXPECT_EQ(result.out, c.out);
  }
  for (const auto &[name, content] : c.expect_files) {
    // The marker takes the place of the content, so a file holding exactly "-" cannot be expected.
    if (content == "-") {
      EXPECT_EQ(result.files.count(name), 0u) << name;
    } else {
      // ASSERT, because at(name) below would throw for a missing file.
      ASSERT_EQ(result.files.count(name), 1u) << name;
      // The linker copies start file paths into its output; compare them normalised.
      std::string actual = result.files.at(name);
      // Searches from the start again after each replacement, until no occurrence is left. This
      // ends because the replacement does not contain the directory's path; toolchain_dir must not
      // be empty, or find would match at 0 forever.
      for (std::size_t at; (at = actual.find(toolchain_dir)) != std::string::npos;)
        actual.replace(at, toolchain_dir.size(), "$TC");
      EXPECT_EQ(actual, content) << name;
    }
  }
  // Every command left exactly one record, in some order (pipelines run concurrently).
  std::size_t commands = 0;
  // Commands are the bars plus one per line: "cpp ... | cproper ... | as ..." has two bars and
  // gives 3, while four lines without a bar give 4. The comparison with a bool adds 0 or 1.
  for (const std::string &line : c.lines) {
    for (const std::string &word : split_words(line)) commands += word == "|";
    ++commands;
  }
  EXPECT_EQ(result.records.size(), commands);
}

E2E_CASES(Toolchain, ToolchainTest, toolchain_cases);

#if defined(KIV_PATH_STYLE_POSIX)
// The tools see the names kiv hands them, and take a backslash as part of one.
const ToolchainCase posix_toolchain_cases[] = {
    {"BackslashIsPartOfNames",
     {"cpp -lang-c src\\x.c out\\x.i", "cproper out\\x.i -o out\\x.s"},
     {{"src\\x.c", "int h;\n"}, {"src/x.c", "int other;\n"}, {"out/.keep", ""}},
     {}, {0, 0}, "",
     {{"out\\x.i", "#kiv:cpp-output c\n# 1 \"src\\x.c\"\nint h;\n"}, {"out/x.i", "-"}, {"out/x.s", "-"}}},
};
// Reuses ToolchainTest under a second prefix, which GoogleTest needs to keep the two sets of test
// names apart.
E2E_CASES(PosixToolchain, ToolchainTest, posix_toolchain_cases);
#endif

// The log keeps every argument exactly, whatever it holds, and tells how the
// standard streams were wired.
TEST(ToolchainLog, RecordsArgumentsAndWiringExactly) {
  PipelineCase run;
  run.files = {{"x.c", "int x;\n"}};
  // Written as separate words because splitting text would lose the empty argument and break "a b"
  // in two. Tab, line feed and backslash are the characters a log made of lines and tab-separated
  // fields has to escape; the "-Dback" word holds two real backslashes.
  run.lines = {{"cpp", "-D", "", "-DA=\"a b\"", "-Dtab=\t", "-Dback=\\\\", "-Dlf=\n", "x.c", "|", "cproper",
                "-o", "x.s"}};
  // Asks the tools to log two variables, of which the test sets just WANTED. The backslash and
  // blanks in its value put the escaping of the environment field to the test too.
  run.env = {"KIV_TOOL_LOG_ENV=COMPILER_PATH,WANTED", "WANTED=yes \\ no"};
  PipelineResult result = run_pipeline(run);
  // Must stop the test on a wrong count, since both records are indexed next.
  ASSERT_EQ(result.records.size(), 2u);
  // The two tools run at once, so either may log first; the records are told apart by name, not by
  // position.
  const ToolRecord *cpp = result.records[0].argv[0] == "cpp" ? &result.records[0] : &result.records[1];
  const ToolRecord *cproper = cpp == &result.records[0] ? &result.records[1] : &result.records[0];
  EXPECT_EQ(cpp->argv, (std::vector<std::string>{"cpp", "-D", "", "-DA=\"a b\"", "-Dtab=\t", "-Dback=\\\\",
                                                 "-Dlf=\n", "x.c"}));
  EXPECT_EQ(cpp->path, "cpp");  // argv[0] exactly as the command gave it
  // First letter for standard input, second for standard output. The bar joins cpp's output to
  // cproper's input, so both of those are p; cpp's own input, which no bar feeds, is c.
  EXPECT_EQ(cpp->io, "cp");
  EXPECT_EQ(cproper->io, "pp");
  // A requested variable that is not set appears as its bare name, a set one as NAME=value, so
  // unset and empty can be told apart.
  EXPECT_EQ(cpp->env, (std::vector<std::string>{"COMPILER_PATH", "WANTED=yes \\ no"}));
}

// Records of tools running at the same time never mix, however long they are.
TEST(ToolchainLog, ConcurrentRecordsStayWhole) {
  PipelineCase run;
  run.files = {{"x.o", "#kiv:object\n"}};
  std::vector<std::string> line;
  constexpr int count = 12;
  // Builds one pipeline of twelve linkers that run side by side. They read the same x.o but write
  // out0 to out11, so they compete for nothing but the log. The long argument repeats one letter,
  // 'a' for 0 up to 'l' for 11, so a piece of another record inside it would show.
  for (int i = 0; i < count; ++i) {
    if (i) line.push_back("|");
    std::vector<std::string> command = {"ld", "-o", "out" + std::to_string(i), "x.o",
                                        "-l" + std::string(30000, static_cast<char>('a' + i))};
    line.insert(line.end(), command.begin(), command.end());
  }
  run.lines = {line};
  PipelineResult result = run_pipeline(run);
  ASSERT_EQ(result.records.size(), static_cast<std::size_t>(count));
  std::vector<bool> seen(count);
  for (const ToolRecord &record : result.records) {
    // Guards the indexing below: the words are ld, -o, outN, x.o and the -l argument.
    ASSERT_EQ(record.argv.size(), 5u);
    // Skips the three letters of "out", so "out11" gives 11; the number then tells which letter
    // the long argument must repeat.
    int i = std::stoi(record.argv[2].substr(3));
    EXPECT_EQ(record.argv[4], "-l" + std::string(30000, static_cast<char>('a' + i)));
    seen[i] = true;
  }
  // With exactly twelve records, a duplicate would leave another linker's slot false, so this
  // count proves that each one logged once.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), count);
}

TEST(ToolchainLog, ToolNameDropsExeSuffix) {
  PipelineCase run;
  run.files = {{"x.i", "int x;\n"}};
  // A copy of cproper under a target-platform name, reached by path.
  run.lines = {{"/bin/cp", "$TC/cproper", "cproper.exe"}, {"./cproper.exe", "x.i", "-o", "x.s"}};
  PipelineResult result = run_pipeline(run);
  ASSERT_EQ(result.records.size(), 1u);
  // argv[0] is recorded without directory and suffix, while path, checked next, keeps the word as
  // it was given.
  EXPECT_EQ(result.records[0].argv, (std::vector<std::string>{"cproper", "x.i", "-o", "x.s"}));
  EXPECT_EQ(result.records[0].path, "./cproper.exe");
  EXPECT_EQ(result.exit_codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(result.files.at("x.s"), "#kiv:asm cproper\nint x;\n");
}

TEST(ToolchainControls, SleepDelaysOnlyTheNamedTool) {
  PipelineCase run;
  run.files = {{"x.c", "int x;\n"}};
  run.lines = {split_words("cpp x.c | cproper -o - | as -o x.o")};
  // The entry for ld names a tool that is not in the pipeline; if its five seconds were applied to
  // another tool, the upper bound below would be exceeded.
  run.env = {"KIV_TOOL_SLEEP=cproper:300,ld:5000"};
  auto start = std::chrono::steady_clock::now();
  PipelineResult result = run_pipeline(run);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exit_codes, (std::vector<int>{0, 0, 0}));
  // The assembler cannot finish before cproper closes the pipe between them, so cproper's 300 ms
  // bound the whole run from below. The upper bound leaves room for a slow machine yet stays under
  // ld's 5000 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
  // The delay must not cost any data: the source still arrives in the object whole.
  EXPECT_EQ(result.files.at("x.o"), "#kiv:object\n# 1 \"x.c\"\nint x;\n");
}

}  // namespace
}  // namespace e2e
