// "-###": every command line shown on standard error as "-v" shows it, each
// word quoted for a POSIX shell, and nothing run: no tool starts, no file is
// made, the exit status is that of the expansion. For compiles, the link,
// pipelines, inputs compiled at once, with "-v" and without inputs; in the
// posix style the shown lines, run by a shell, start the tools with the
// words a real run gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

// A word naming a file in a directory kiv wrote, as "-###" shows it: the
// vyx style's "\\" is no character a shell takes unquoted.
std::string path_word(const std::string &vyx_form) {
  return per_style<std::string>("'" + vyx_form + "'", styled(vyx_form));
}
std::string program(const std::string &name) { return path_word("$TC\\" + name); }
std::string temp(int n) { return path_word("$TMP" + std::to_string(n)); }

const std::string kMacros =
    " -undef -D__TAVC__=2 -D__TAVC_MINOR__=8 -D__32BIT__ -D__VYX__ -Di386 -D__32BIT__ -D__VYX__"
    " -D__i386__ -D__i386 '-Asystem(unix)' '-Asystem(vyx)' '-Acpu(i386)' '-Amachine(i386)'";

std::string cpp_line(const std::string &options, const std::string &rest) {
  return " " + program("cpp") + " -lang-c" + options + kMacros + rest + "\n";
}

const std::string kVersion = "kiv version 2.8.1\n";
const std::string kSource = "int x;\n";

// Standard error exactly this, the status, nothing on standard output, no
// tool run, and nothing but the inputs in the working directory (TMPDIR is
// checked empty by the harness).
KivRow show(const char *name, Words args, std::string err, int exit_code = 0,
            std::vector<CaseFile> files = {{"x.c", kSource}},
            ToolReach reach = ToolReach::compiler_path, Words env = {}, bool close_stdout = false) {
  return {.name = name,
          .run = {.args = std::move(args),
                  .files = std::move(files),
                  .env = std::move(env),
                  .reach = reach,
                  .close_stdout = close_stdout},
          .expect = {.exit_code = exit_code,
                     .out = "",
                     .err = std::move(err),
                     .records = no_tools,
                     .outputs = Words{}}};
}

const KivRow show_cases[] = {
    show("Compile", {"-###", "-c", "x.c"},
         kVersion + cpp_line("", " x.c " + temp(1)) + " " + program("cproper") + " " + temp(1) +
             " -quiet -dumpbase x.c -o " + temp(2) + "\n " + program("as") + " -o x.o " + temp(2) +
             "\n"),
    // Words a shell would split or expand, a quote, the empty word.
    show("QuotedWords", {"-###", "-E", "-DA=it's", "-D", "", "-DB=$HOME *", "x.c"},
         kVersion + cpp_line("", " '-DA=it'\\''s' -D '' '-DB=$HOME *' x.c")),
    // The link: the output names of the compiles reach the link line.
    show("Link", {"-###", "x.c", "-o", "my prog"},
         kVersion + cpp_line("", " x.c " + temp(1)) + " " + program("cproper") + " " + temp(1) +
             " -quiet -dumpbase x.c -o " + temp(2) + "\n " + program("as") + " -o " + temp(3) +
             " " + temp(2) + "\n " + program("ld") + " -o 'my prog' " +
             path_word("$TC\\st\\crt0.o") + " " + path_word("-L$TC\\st") + " " +
             path_word("-L$TC") + " " + temp(3) +
             " -lcExt -lstcExt -lsocket -lc_alias -lkiv -lc -lc_app -lc -lkiv -lvyx -los2 -lvyx2\n",
         0, {{"x.c", kSource}}, ToolReach::compiler_path, {"LIBRARY_PATH=$TC"}),
    // A pipeline as "-v" shows it: a line per command, " |" ending all but
    // the last, which a shell reads as one pipeline.
    show("Pipe", {"-###", "-pipe", "-c", "x.c"},
         kVersion + cpp_line("", " x.c |") + " " + program("cproper") +
             " -quiet -dumpbase x.c -o - |\n " + program("as") + " -o x.o\n"),
    show("SavedTemps", {"-###", "-save-temps", "-c", "x.c"},
         kVersion + cpp_line("", " x.c x.i") + " " + program("cproper") +
             " x.i -quiet -dumpbase x.c -o x.s\n " + program("as") + " -o x.o x.s\n"),
    // With -v as well: the progress lines of -v, the programs given -v, and
    // each command shown once.
    show("WithVerbose", {"-###", "-v", "-E", "x.c"},
         "Using builtin specs.\n" + kVersion + cpp_line(" -v", " x.c")),
    show("VersionLineNamesBothVersions", {"-V2.7.2", "-###", "-E", "x.c"},
         "kiv driver version 2.8.1 executing kiv version 2.7.2\n" +
             replace_all(cpp_line("", " x.c"), "-D__TAVC_MINOR__=8", "-D__TAVC_MINOR__=7")),
    show("NoInputs", {"-###"}, kVersion, 0, {}),
    // Nothing would write to standard output, so a closed one is no error.
    show("StandardOutputClosed", {"-###", "-E", "x.c"}, kVersion + cpp_line("", " x.c"), 0,
         {{"x.c", kSource}}, ToolReach::compiler_path, {}, true),
    // A program found nowhere is shown as written; nothing tries to start it.
    show("ProgramFoundNowhere", {"-###", "-E", "x.c"},
         kVersion + replace_all(cpp_line("", " x.c"), program("cpp"), "cpp"), 0, {{"x.c", kSource}},
         ToolReach::none),
    // What the expansion reports still fails the input.
    show("ExpansionErrorFails", {"-###", "-c", "-pg", "-fomit-frame-pointer", "x.c"},
         kVersion + cpp_line("", " -D__GPROF__ x.c " + temp(1)) +
             "kiv: -pg and -fomit-frame-pointer are incompatible\n",
         1),
    show("OverwriteRefused", {"-###", "-E", "x.c", "-o", "x.c"},
         kVersion + "kiv: input file `x.c' would be overwritten\n", 1),
    show("InputMissing", {"-###", "-c", "gone.c"},
         "kiv: gone.c: No such file or directory\n" + kVersion, 1, {}),
};

E2E_ROWS(E2e, ShowCommandsTest, ShownNotRun, show_cases);

std::string any_temp_name(const std::string &text) {
  static const std::regex temp_name("\\$TMP[0-9]+");
  return std::regex_replace(text, temp_name, "$TMP");
}

// Inputs compiled at once show the lines of the sequential loop, in its
// order (only the temporary names are each input's own).
TEST(ShowCommandsParallel, SameLinesAsSequential) {
  KivCase run;
  run.args = {"-###", "-o", "app.exe", "x.c", "w.c", "v.c"};
  run.files = {{"x.c", kSource}, {"w.c", kSource}, {"v.c", kSource}};
  RunResult sequential = run_kiv(run);
  ASSERT_EQ(sequential.exit_code, 0) << sequential.err;
  EXPECT_EQ(std::count(sequential.err.begin(), sequential.err.end(), '\n'), 11);
  for (const char *jobs : {"2", "8"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    KivCase parallel_run = run;
    parallel_run.env = {std::string("KIV_JOBS=") + jobs};
    KivExpect expect;
    expect.out = "";
    expect.records = no_tools;
    RunResult parallel = check_kiv(parallel_run, expect);
    EXPECT_EQ(any_temp_name(parallel.err), any_temp_name(sequential.err));
    EXPECT_EQ(parallel.files.size(), 3u);
  }
}

#if defined(KIV_PATH_STYLE_POSIX)
// The shown lines, handed to a shell, run the tools with the words a real
// run gives them. The temporary names stay placeholders: the shell turns
// $TMPn into the text "$TMPn", which the tools then use as a file name.
// The real run, which must succeed; the test runs it again under -###.
KivRow real_run(const char *name, Words args) {
  return {
      .name = name, .run = {.args = std::move(args), .files = {{"x.c", kSource}}}, .expect = {}};
}

const KivRow shell_cases[] = {
    real_run("Compile", {"-c", "-DA=it's", "-D", "", "-DB=$HOME *", "x.c"}),
    real_run("Pipe", {"-pipe", "-c", "-DA=a|b", "x.c", "-o", "an object.o"}),
};

class ShowCommandsShell : public ::testing::TestWithParam<KivRow> {};

TEST_P(ShowCommandsShell, ShellRunsWhatKivWouldRun) {
  const KivRow &row = GetParam();
  const KivCase &real = row.run;
  RunResult ran = check_kiv(real, row.expect);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;

  KivCase shown = real;
  shown.args.insert(shown.args.begin(), "-###");
  RunResult lines = run_kiv(shown);
  ASSERT_EQ(lines.exit_code, 0) << lines.err;
  ASSERT_EQ(lines.err.compare(0, kVersion.size(), kVersion), 0) << lines.err;

  PipelineCase shell;
  shell.lines = {{"/bin/sh", "-ec", lines.err.substr(kVersion.size())}};
  shell.files = real.files;
  for (int n = 1; n <= 9; ++n) shell.env.push_back("TMP" + std::to_string(n) + "=$" + "TMP" + std::to_string(n));
  PipelineResult by_shell = run_pipeline(shell);
  ASSERT_EQ(by_shell.exit_codes, std::vector<int>{0}) << by_shell.err;
  // The commands of a pipeline log in any order.
  std::vector<Words> expected = ran.argvs(), got;
  for (const ToolRecord &record : by_shell.records) got.push_back(record.argv);
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

E2E_CASES(E2e, ShowCommandsShell, shell_cases);
#endif

}  // namespace
}  // namespace e2e
