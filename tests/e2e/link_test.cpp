// The compilation loop and the link step through the real kiv: which rule an
// input gets, inputs that only the linker sees, the default output name, the
// link step's environment, the -v echo and version line, and how failures of
// single inputs are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "harness.h"

namespace e2e {
namespace {

// Command words expected for preprocessing a C input, up to the file names that each row appends.
// The second -D__32BIT__ -D__VYX__ pair belongs to the expected command and has to stay. The text
// must also go on starting with "cpp -lang-c", because the -v tests cut exactly that prefix off by
// its length.
const std::string kCppC =
    "cpp -lang-c -undef -D__TAVC__=2 -D__TAVC_MINOR__=8 -D__32BIT__ -D__VYX__ -Di386 -D__32BIT__ -D__VYX__ "
    "-D__i386__ -D__i386 -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
// Start file and library directories as they follow the output name in a link command. The leading
// blank lets a row append it straight to "ld -o x.exe". The DynamicLibrary row writes its own
// version, with dll0.o in place of crt0.o.
const std::string kStart = styled(" $TC\\st\\crt0.o -L$TC\\st -L$TC");
// Libraries that close the link command of an executable, after all inputs. Order and repeats
// count: -lkiv and -lc come again after -lc_app, and a linker commonly resolves libraries from
// left to right. A library has -lc_dllrt where this list has -lc_app, so DynamicLibrary spells its
// list out.
const std::string kLibs = " -lcExt -lstcExt -lsocket -lc_alias -lkiv -lc -lc_app -lc -lkiv -lvyx -los2 -lvyx2";
const std::string kSource = "int x;\n";
// Passes the preprocessor and makes cproper fail: rows using it without -pipe expect a cpp and a
// cproper record but no as record, and the message "bad.c:1: syntax error" where they compare
// standard error.
const std::string kBad = "#pragma kiv_syntax_error\n";
// Content of the .o inputs. Put into a .s file instead, it is the wrongly marked input that makes
// the assembler fail, as in the bad.s rows.
const std::string kObject = "#kiv:object\n";

// The three commands expected for one C input that compiles: preprocess into $TMP1, compile into
// $TMP2, assemble into the given object. Pass a real name such as "x.o" under -c, or "$TMP3" when
// the object is only an intermediate of a link. A later input uses $TMP1 and $TMP2 again, while
// its object gets the next number: in NotInstalledAmongGoodInputs x.c has $TMP3 and w.c has $TMP4.
std::vector<std::string> compiled(const std::string &name, const std::string &object) {
  // In the posix style a backslash is part of the file name, so "a\b.c" stays whole as the
  // -dumpbase word; otherwise "sub\x.c" is cut down to "x.c".
  const char *separators = posix_style ? "/" : "/\\";
  // A name without a separator is kept from position 0. In "sub/x.c" the last separator is at 3,
  // so the base starts at 4 and is "x.c".
  std::string base = name.substr(name.find_last_of(separators) == std::string::npos ? 0 : name.find_last_of(separators) + 1);
  // The preprocessor and assembler commands carry the input and object names as given, directory
  // included; only -dumpbase gets the shortened name.
  return {kCppC + " " + name + " $TMP1", "cproper $TMP1 -quiet -dumpbase " + base + " -o $TMP2",
          "as -o " + object + " $TMP2"};
}

// Appends further expected commands to a list, keeping the order in which they should run. The
// first list is taken by value, so calls can be nested, as the FailingInputAmongGoodOnes row does
// for its three inputs.
std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string> &more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The assembler's own complaint about a wrongly marked input is its
// business: those rows do not compare standard error.
const KivRow link_cases[] = {
    // The default output name: the first input file's base name, where the
    // link step strips a directory part only at "/".
    {.name = "BaseNameWithoutDirectory",
     .run = {.args = {"sub/x.c"}, .files = {{"sub/x.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(plus(compiled("sub/x.c", "$TMP3"),
                                              {"ld -o x.exe" + kStart + " $TMP3" + kLibs})),
                .made = {"x.exe"}}},
    {.name = "BaseNameKeepsBackslashDirectory",
     .run = {.args = {"sub\\x.c"}, .files = {{"sub/x.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(plus(compiled("sub\\x.c", "$TMP3"),
                                              {"ld -o sub\\x.exe" + kStart + " $TMP3" + kLibs})),
                .made = {"sub/x.exe"},
                .absent = {"x.exe"}},
     .vyx_only = "a backslash separates the directory part of an input"},
    {.name = "BaseNameOfLastDot",
     .run = {.args = {"a.b.c"}, .files = {{"a.b.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(plus(compiled("a.b.c", "$TMP3"),
                                              {"ld -o a.b.exe" + kStart + " $TMP3" + kLibs})),
                .made = {"a.b.exe"}}},
    {.name = "BaseNameFromObjectFile",
     .run = {.args = {"-lfoo", "z.o"}, .files = {{"z.o", kObject}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines({"ld -o z.exe" + kStart + " -lfoo z.o" + kLibs}),
                .made = {"z.exe"}}},
    {.name = "BaseNameWithOnlyLinkerWords",
     .run = {.args = {"-lfoo", "-Wl,-s"}, .files = {}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines({"ld -o aout.exe" + kStart + " -lfoo -s" + kLibs}),
                .made = {"aout.exe"}}},
    {.name = "DynamicLibrary",
     .run = {.args = {"-Zdll", "x.c"}, .files = {{"x.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(
                    plus(compiled("x.c", "$TMP3"),
                         {styled("ld -o x.dll $TC\\st\\dll0.o -L$TC\\st -L$TC $TMP3") +
                          " -lcExt -lstcExt -lsocket -lc_alias -lkiv -lc "
                          "-lc_dllrt -lc -lkiv -lvyx -los2 -lvyx2"})),
                .made = {"x.dll"}}},
    {.name = "LinkSpecErrorFailsTheLink",
     .run = {.args = {"-Zdll", "-Zexe", "x.c"},
             .files = {{"x.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "kiv: -Zdll and -Zexe are incompatible\n",
                .records = command_lines(compiled("x.c", "$TMP3")),
                .absent = {"x.exe", "x.dll"}}},
    // Rules by suffix and by -x.
    {.name = "LanguageSwitchedBackByXNone",
     .run = {.args = {"-c", "-x", "assembler", "a.asm", "-x", "none", "y.c"},
             .files = {{"a.asm", "nop\n"}, {"y.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(plus({"as -o a.o a.asm"}, compiled("y.c", "y.o"))),
                .made = {"a.o", "y.o"}}},
    {.name = "XAfterLastInput",
     .run = {.args = {"-c", "x.c", "-x", "c"},
             .files = {{"x.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "kiv: Warning: `-x c' after last input file has no effect\n",
                .records = command_lines(compiled("x.c", "x.o")),
                .made = {"x.o"}}},
    {.name = "UnknownLanguageMakesLinkerInput",
     .run = {.args = {"-c", "-x", "pascal", "x.c"},
             .files = {{"x.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "kiv: language pascal not recognized\nkiv: x.c: linker input file unused "
                       "since linking not done\n",
                .records = command_lines({})}},
    // Inputs the linker would have taken, when it is not run.
    {.name = "UnusedUnderC",
     .run = {.args = {"-c", "x.c", "y.o"},
             .files = {{"x.c", kSource}, {"y.o", kObject}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "kiv: y.o: linker input file unused since linking not done\n",
                .records = command_lines(compiled("x.c", "x.o")),
                .made = {"x.o"}}},
    {.name = "UnusedUnderS",
     .run = {.args = {"-S", "-lfoo", "x.c", "y.o"},
             .files = {{"x.c", kSource}, {"y.o", kObject}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "kiv: -lfoo: linker input file unused since linking not done\n"
                       "kiv: y.o: linker input file unused since linking not done\n",
                .records = command_lines(
                    {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o x.s"}),
                .made = {"x.s"}}},
    {.name = "UnusedNotReportedAfterFailure",
     .run = {.args = {"-c", "x.c", "bad.c", "y.o"},
             .files = {{"x.c", kSource}, {"bad.c", kBad}, {"y.o", kObject}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "bad.c:1: syntax error\n",
                .records = command_lines(plus(
                    compiled("x.c", "x.o"),
                    {kCppC + " bad.c $TMP1", "cproper $TMP1 -quiet -dumpbase bad.c -o $TMP2"})),
                .made = {"x.o"},
                .absent = {"bad.o"}}},
    // A language whose compiler is not installed: reported, the input is
    // skipped and counted as failed, so nothing is linked.
    {.name = "NotInstalled",
     .run = {.args = {"x.pas"}, .files = {{"x.pas", "begin end.\n"}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "kiv: x.pas: Pascal compiler not installed on this system\n",
                .records = command_lines({})}},
    {.name = "NotInstalledAmongGoodInputs",
     .run =
         {.args = {"x.c", "y.p", "w.c", "z.o"},
          .files = {{"x.c", kSource}, {"y.p", "begin end.\n"}, {"w.c", kSource}, {"z.o", kObject}},
          .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "kiv: y.p: Pascal compiler not installed on this system\n",
                .records = command_lines(
                    plus(compiled("x.c", "$TMP3"),
                         {kCppC + " w.c $TMP1", "cproper $TMP1 -quiet -dumpbase w.c -o $TMP2",
                          "as -o $TMP4 $TMP2"})),
                .absent = {"x.exe"}}},
    // A failing input among good ones: the others are still compiled, the
    // failed input's output (here a stale object) is removed, nothing is linked.
    {.name = "FailingInputAmongGoodOnes",
     .run = {.args = {"x.c", "bad.s", "w.c", "z.o"},
             .files = {{"x.c", kSource}, {"bad.s", kObject}, {"w.c", kSource}, {"z.o", kObject}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .records = command_lines(
                    plus(plus(compiled("x.c", "$TMP3"), {"as -o $TMP4 bad.s"}),
                         {kCppC + " w.c $TMP1", "cproper $TMP1 -quiet -dumpbase w.c -o $TMP2",
                          "as -o $TMP5 $TMP2"})),
                .absent = {"x.exe"}}},
    {.name = "FailingInputRemovesItsStaleOutput",
     .run = {.args = {"-c", "x.s", "bad.s", "w.s"},
             .files = {{"x.s", "nop\n"}, {"bad.s", kObject}, {"w.s", "nop\n"}, {"bad.o", "old\n"}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .records = command_lines({"as -o x.o x.s", "as -o bad.o bad.s", "as -o w.o w.s"}),
                .made = {"x.o", "w.o"},
                .absent = {"bad.o"}}},
    {.name = "UnreadableInputAmongGoodOnes",
     .run = {.args = {"missing.c", "w.c"},
             .files = {{"w.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "kiv: missing.c: No such file or directory\n",
                .records = command_lines({kCppC + " w.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase w.c -o $TMP2",
                                          "as -o $TMP3 $TMP2"}),
                .absent = {"missing.exe", "w.exe"}}},
    {.name = "FailingInputRemovesItsNamedOutput",
     .run = {.args = {"-S", "bad.c", "-o", "bad.s"},
             .files = {{"bad.c", kBad}, {"bad.s", "old\n"}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.exit_code = 1,
                .err = "bad.c:1: syntax error\n",
                .records = command_lines(
                    {kCppC + " bad.c $TMP1", "cproper $TMP1 -quiet -dumpbase bad.c -o bad.s"}),
                .absent = {"bad.s"}}},
};

#if defined(KIV_PATH_STYLE_POSIX)
// A backslash is an ordinary character of a file name: the names made from
// such an input, and an output named with one, stay in the working directory.
const KivRow posix_link_cases[] = {
    {.name = "BackslashInInputName",
     .run = {.args = {"-c", "a\\b.c"}, .files = {{"a\\b.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(compiled("a\\b.c", "a\\b.o")),
                .made = {"a\\b.o"},
                .absent = {"a/b.o", "b.o"}}},
    {.name = "BackslashInLinkedInputName",
     .run = {.args = {"a\\b.c"}, .files = {{"a\\b.c", kSource}}, .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(plus(compiled("a\\b.c", "$TMP3"),
                                              {"ld -o a\\b.exe" + kStart + " $TMP3" + kLibs})),
                .made = {"a\\b.exe"},
                .absent = {"b.exe"}}},
    {.name = "BackslashInOutputName",
     .run = {.args = {"-c", "x.c", "-o", "d\\x.o"},
             .files = {{"x.c", kSource}},
             .env = {"LIBRARY_PATH=$TC"}},
     .expect = {.err = "",
                .records = command_lines(compiled("x.c", "d\\x.o")),
                .made = {"d\\x.o"},
                .absent = {"x.o"}}},
};
#endif

// LinkTest has no handwritten class or TEST_P in this file; this line sets the suite up. The posix
// rows below are added to the same suite, so it has to come before them.
E2E_ROWS(Link, LinkTest, Runs, link_cases);
#if defined(KIV_PATH_STYLE_POSIX)
// A second set of rows for the same test body, under its own prefix because Link is already taken
// for this suite. The condition must match the one around posix_link_cases, or the array would be
// missing here.
E2E_CASES(PosixLink, LinkTest, posix_link_cases);
#endif

// Respells a host path the way the expected search lists write it: "/b/kiv" becomes "\b\kiv". It
// works on its own copy, so the caller's string is unchanged.
std::string backslashed(std::string path) {
  for (char &c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The link step runs with the search paths and the switches in its
// environment; the compilers before it see the environment kiv was given.
TEST(LinkEnvironment, SearchPathsAndOptionsReachTheLinker) {
  KivCase run;
  // Mixes switches, one of them with a separate argument, with two linker inputs, -lfoo and x.c,
  // so that the option list checked at the end shows which words are kept and which are left out.
  run.args = {"-O2", "-I", "inc", "-lfoo", "-o", "x.exe", "x.c"};
  run.files = {{"x.c", kSource}};
  // KIV_TOOL_LOG_ENV lists the variables whose values are to be logged with each tool's record;
  // the expected lists below follow the same order.
  run.env = {"LIBRARY_PATH=$TC", "KIV_TOOL_LOG_ENV=COMPILER_PATH,LIBRARY_PATH,COLLECT_KIV_OPTIONS"};
  RunResult result = run_kiv(run);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Has to be an ASSERT: the checks below index records 0 to 3, and with fewer tools logged they
  // would read past the end.
  ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as", "ld"}));
  // COLLECT_KIV_OPTIONS stands here without "=", since the three compilers are expected to run
  // without a value for it; the linker's list further down gives it one.
  const std::vector<std::string> inherited = {"COMPILER_PATH=$TC", "LIBRARY_PATH=$TC", "COLLECT_KIV_OPTIONS"};
  // Records 0 to 2 are cpp, cproper and as; record 3 is ld and is compared on its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(result.records[i].env, inherited) << result.records[i].argv[0];
  // parent_path drops the file name together with the slash before it, so the separator is put
  // back: "/b/kiv" gives "\b\".
  const std::string kiv_dir = backslashed(std::filesystem::path(kiv_binary).parent_path().string()) + "\\";
  // Subdirectory for machine and version. In both lists each directory appears twice, first with
  // this part appended and then bare.
  const std::string mv = "i386-unknown-vyx\\2.8.1\\";
  EXPECT_EQ(result.records[3].env,
            styled(std::vector<std::string>{
                styled_list("COMPILER_PATH=" + kiv_dir + mv + ";" + kiv_dir + ";$TC\\" + mv + ";$TC\\"),
                styled_list("LIBRARY_PATH=$TC\\" + mv + ";$TC\\;\\vyx\\lib\\" + mv + ";\\vyx\\lib\\;\\lib\\" +
                            mv + ";\\lib\\;\\usr\\lib\\" + mv + ";\\usr\\lib\\"),
                "COLLECT_KIV_OPTIONS=-O2 -I inc -o x.exe"}));
}

#if defined(KIV_PATH_STYLE_POSIX)
// The host's lists: "/nonexistent:$TC" is two directories, the start files
// are found in the second, and the link step's LIBRARY_PATH names both,
// joined with ":" as well.
TEST(LinkEnvironment, PosixLibraryPathIsCutAndJoinedAtColons) {
  KivCase run;
  run.args = {"-o", "x.exe", "x.c"};
  run.files = {{"x.c", kSource}};
  // The missing directory comes first on purpose: a list taken as one name, or searched only in
  // its first entry, would not find crt0.o.
  run.env = {"LIBRARY_PATH=/nonexistent:$TC", "KIV_TOOL_LOG_ENV=LIBRARY_PATH"};
  RunResult result = run_kiv(run);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as", "ld"}));
  // Only $TC gets -L words in the expected command; /nonexistent has none, although it is still
  // listed in the LIBRARY_PATH checked below.
  EXPECT_EQ(result.argvs()[3], split_words("ld -o x.exe" + kStart + " $TMP3" + kLibs));
  const std::string mv = "i386-unknown-vyx/2.8.1/";
  // Each of the two directories yields a pair of entries, so "/nonexistent" becomes
  // "/nonexistent/i386-unknown-vyx/2.8.1/" followed by "/nonexistent/". The built-in directories
  // follow in the same pairs. The text is already written with slashes and colons, so it is not
  // passed through styled.
  EXPECT_EQ(result.records[3].env,
            (std::vector<std::string>{"LIBRARY_PATH=/nonexistent/" + mv + ":/nonexistent/:$TC/" + mv +
                                      ":$TC/:/vyx/lib/" + mv + ":/vyx/lib/:/lib/" + mv + ":/lib/:/usr/lib/" +
                                      mv + ":/usr/lib/"}));
}
#endif

// -v: the version line, then every command echoed with the path it was
// found at, one line per command, " |" joining the commands of a pipeline.
const std::string kCppVerbose = " -lang-c -v" + kCppC.substr(std::string("cpp -lang-c").size());

// One -v row: the caller gives only the echoed commands, and the two opening lines, the same for
// every such run, are put in front here.
KivRow echo(const char *name, Words args, std::string echo) {
  return {.name = name,
          .run = {.args = std::move(args), .files = {{"x.c", kSource}}},
          .expect = {.err = "Using builtin specs.\nkiv version 2.8.1\n" + styled(echo)}};
}

// Under -v, cpp gets -v right after -lang-c and cproper gets -version. Each echoed line begins
// with a blank and the full path, which is why kCppVerbose leaves out the program name. With -pipe
// the temporary names vanish: cpp is given no output file, cproper writes to "-", and as is given
// no input file.
const KivRow echo_cases[] = {
    echo("Compile", {"-v", "-c", "x.c"},
         " $TC\\cpp" + kCppVerbose +
             " x.c $TMP1\n $TC\\cproper $TMP1 -quiet -dumpbase x.c -version -o $TMP2\n"
             " $TC\\as -o x.o $TMP2\n"),
    echo("Pipeline", {"-v", "-pipe", "-c", "x.c"},
         " $TC\\cpp" + kCppVerbose +
             " x.c |\n $TC\\cproper -quiet -dumpbase x.c -version -o - |\n $TC\\as -o x.o\n"),
};

E2E_ROWS(Link, LinkVerboseEcho, EchoesCommandsAndPipelines, echo_cases);

// A failing command inside a pipeline fails its input; the other inputs are
// still compiled, nothing is linked, no temporary file is left.
TEST(LinkFailure, FailingPipelineAmongGoodInputs) {
  KivCase run;
  run.args = {"-pipe", "bad.c", "w.c"};
  run.files = {{"bad.c", kBad}, {"w.c", kSource}};
  run.env = {"LIBRARY_PATH=$TC"};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  std::vector<std::string> tools = result.tool_names();
  // Two inputs with three tools each. In a pipeline as is started even though cproper fails,
  // unlike the runs through temporary files. The size must be certain before the list is cut at
  // its third element.
  ASSERT_EQ(tools.size(), 6u);
  // The tools of one pipeline run side by side and may log in any order, so each group of three is
  // sorted by itself. Sorting all six together would hide tools of w.c that started before the
  // pipeline of bad.c was done.
  std::sort(tools.begin(), tools.begin() + 3);
  std::sort(tools.begin() + 3, tools.end());
  EXPECT_EQ(tools, (std::vector<std::string>{"as", "cpp", "cproper", "as", "cpp", "cproper"}));
  // bad.exe is the default output name, taken from the first input; w.exe is what a link that
  // skipped the failed input might have made. The sum is zero only if neither exists.
  EXPECT_EQ(result.files.count("bad.exe") + result.files.count("w.exe"), 0u);
}

// A program found nowhere is echoed as written before kiv stops (the line
// after the message, where it was looked for, is where_test.cpp's).
TEST(LinkVerbose, EchoShowsProgramNotFoundAsWritten) {
  KivCase run;
  // -E stops after preprocessing, so one program is looked up and the echoed command ends at x.c,
  // with no temporary output name.
  run.args = {"-v", "-E", "x.c"};
  run.files = {{"x.c", kSource}};
  run.reach = ToolReach::none;
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  // The echoed name is plain "cpp" with no directory, since no path was found for it. The text
  // stops just before the directories that were searched, which differ from run to run.
  std::string expected = "Using builtin specs.\nkiv version 2.8.1\n cpp -lang-c -v" +
                         kCppC.substr(std::string("cpp -lang-c").size()) +
                         " x.c\nkiv: installation problem, cannot exec `cpp': No such file or directory\n"
                         "kiv: looked for `cpp' along the exec prefixes in ";
  // Compares only the beginning. If standard error is shorter than expected, substr returns all of
  // it and the comparison fails with both texts shown.
  EXPECT_EQ(result.err.substr(0, expected.size()), expected);
}

// One -V row. It has no input file, so no tool may run, and the version line is given as the end
// of standard error, leaving what -v prints before it out of the comparison.
KivRow version_line(const char *name, const char *version, std::string line) {
  return {.name = name,
          .run = {.args = {version, "-v"}},
          .expect = {.err_tail = std::move(line), .records = no_tools}};
}

// The short form is expected only when the two versions are the same text. Beta covers a version
// that begins with the driver's own number: "2.8.1-beta" still counts as different.
const KivRow version_line_cases[] = {
    version_line("Same", "-V2.8.1", "kiv version 2.8.1\n"),
    version_line("Older", "-V2.7.2", "kiv driver version 2.8.1 executing kiv version 2.7.2\n"),
    version_line("Beta", "-V2.8.1-beta",
                 "kiv driver version 2.8.1 executing kiv version 2.8.1-beta\n"),
};

E2E_ROWS(Link, LinkVersionLine, NamesBothVersionsWhenTheyDiffer, version_line_cases);

}  // namespace
}  // namespace e2e
