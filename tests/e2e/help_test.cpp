// "kiv --help": with nothing to compile, the short usage on standard output
// and status 0, before any specs file is read, the same text in both path
// styles; with input files (or written otherwise than in full, or as the
// argument of an option) it is what the long-option translation makes of
// it, the switch "-fhelp".
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

// What the usage must name: the synopsis, each main option at the start of
// a line, the variables kiv reads and the manual.
const Words usage_parts = [] {
  Words parts = {"Usage: kiv [option | file]...\n"};
  for (const char *option : {"-c",
                             "-S",
                             "-E",
                             "-o FILE",
                             "-x LANGUAGE",
                             "-DNAME[=VALUE]",
                             "-IDIR",
                             "-LDIR",
                             "-lNAME",
                             "-Wa,ARG[,ARG]...",
                             "-Wp,ARG[,ARG]...",
                             "-Wl,ARG[,ARG]...",
                             "-pipe",
                             "-save-temps",
                             "-v",
                             "-###",
                             "-BPREFIX",
                             "-specs=FILE",
                             "-print-search-dirs",
                             "-print-prog-name=PROG",
                             "-print-file-name=NAME",
                             "-dumpspecs",
                             "-dumpversion",
                             "-dumpmachine",
                             "--help"}) {
    parts.push_back(std::string("\n  ") + option + " ");
  }
  // The posix style answers for its specs, and names the compiler they run.
  if (posix_style) parts.push_back("\n  --version ");
  for (const char *part : {"KIV_JOBS=N", "KIVOPT", "man kiv\n"}) parts.push_back(part);
  return parts;
}();

// The usage on standard output, nothing else, no tool run.
KivExpect usage() { return {.out_has = usage_parts, .err = "", .records = no_tools}; }

// What plain "kiv --help" prints, once.
const std::string &plain_usage() {
  static const std::string text = run_kiv({.args = {"--help"}}).out;
  return text;
}

struct HelpExtra {
  bool usage = false;  // standard output is the usage
};
using HelpRow = Row<HelpExtra>;

HelpRow help(const char *name, Words args, Words env = {}) {
  return {.name = name,
          .run = {.args = std::move(args), .env = std::move(env)},
          .expect = usage(),
          .extra = {true}};
}

const HelpRow help_cases[] = {
    help("Alone", {"--help"}),
    // The usage answers before the specs are read (no "Using builtin
    // specs.") and before the other answers.
    help("WithVerbose", {"-v", "--help"}),
    help("WithShowCommands", {"--help", "-###"}),
    help("BeforePrintingOption", {"-print-search-dirs", "--help"}),
    help("FromKivopt", {}, {"KIVOPT=--help"}),
    {.name = "StandardOutputClosed",
     .run = {.args = {"--help"}, .close_stdout = true},
     .expect = fatal("error writing to standard output: Bad file descriptor")},
    // Not the word in full: the switch the translation makes.
    {.name = "Abbreviated", .run = {.args = {"--hel"}}, .expect = fatal("No input files")},
    {.name = "WithValue", .run = {.args = {"--help=x"}}, .expect = fatal("No input files")},
    // The argument of an option is never translated.
    {.name = "ArgumentOfOption",
     .run = {.args = {"-o", "--help"}},
     .expect = fatal("No input files")},
    // With input files it stays -fhelp, also when none could be read.
    {.name = "UnreadableInput",
     .run = {.args = {"--help", "gone.c"}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: gone.c: No such file or directory\nkiv: No input files\n",
                .records = no_tools}},
};

class HelpTest : public ::testing::TestWithParam<HelpRow> {};

TEST_P(HelpTest, Answers) {
  const HelpRow &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  if (!row.extra.usage) return;
  // The same text however it was asked for, every line within 80 columns,
  // the vyx style without the posix style's --version.
  EXPECT_EQ(result.out, plain_usage());
  EXPECT_EQ(result.out.find("\n  --version ") != std::string::npos, posix_style);
  std::size_t line_start = 0;
  for (std::size_t end; (end = result.out.find('\n', line_start)) != std::string::npos;
       line_start = end + 1) {
    EXPECT_LE(end - line_start, 80u) << result.out.substr(line_start, end - line_start);
  }
  EXPECT_EQ(line_start, result.out.size()) << "the last line is not ended";
}

E2E_CASES(E2e, HelpTest, help_cases);

TEST(HelpWithInputs, IsTheSwitchFhelp) {
  KivCase run;
  run.args = {"--help", "-c", "x.c"};
  run.files = {{"x.c", "int x;\n"}};
  RunResult with_help = run_kiv(run);
  run.args = {"-fhelp", "-c", "x.c"};
  RunResult with_switch = run_kiv(run);
  EXPECT_EQ(with_help.exit_code, 0) << with_help.err;
  EXPECT_EQ(with_help.out, "");
  EXPECT_EQ(with_help.err, "");
  EXPECT_EQ(with_help.argvs(), with_switch.argvs());
  expect_tool_got(with_help, "cproper", "-fhelp");
}

}  // namespace
}  // namespace e2e
