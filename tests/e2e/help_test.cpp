// "kiv --help": with nothing to compile, the short usage on standard output
// and status 0, before any specs file is read, the same text in both path
// styles; with input files (or written otherwise than in full, or as the
// argument of an option) it is what the long-option translation makes of
// it, the switch "-fhelp".
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

using Words = std::vector<std::string>;

// The lines that differ where the answers come from the specs.
const std::string kIntro = per_style(std::string(
    "kiv is the compiler driver of the i386-unknown-vyx tool chain (32-bit OS/2\n"
    "on the VYX runtime). It compiles nothing itself: for each input file it\n"
    "runs the preprocessor, a compiler proper and the assembler as its specs\n"
    "say, then links the objects into a program.\n"),
                                     std::string(
    "kiv is a compiler driver. It compiles nothing itself: for each input file\n"
    "it runs the preprocessor, a compiler proper and the assembler as its specs\n"
    "say, then links the objects into a program. What it builds for is what its\n"
    "specs name (kiv -dumpmachine); installed from a posix build, this machine.\n"));
const std::string kAnswers = per_style(std::string(
    "  -dumpspecs              Show the built-in specs\n"
    "  -dumpversion            Show the runtime version\n"
    "  -dumpmachine            Show the target machine\n"),
                                       std::string(
    "  -dumpspecs              Show the specs in force\n"
    "  -dumpversion            Show the runtime version\n"
    "  -dumpmachine            Show the machine the specs build for\n"
    "  --version               Show kiv's release and the compiler it runs\n"));

const std::string kUsage =
    "Usage: kiv [option | file]...\n"
    "\n" + kIntro +
    "\n"
    "Main options:\n"
    "  -c                      Compile or assemble each input; do not link\n"
    "  -S                      Compile into assembler source; do not assemble\n"
    "  -E                      Preprocess only, to standard output or the -o file\n"
    "  -o FILE                 Write the output of the last step to FILE\n"
    "  -x LANGUAGE             Take later inputs as LANGUAGE (none: by suffix)\n"
    "  -DNAME[=VALUE]          Define a preprocessor macro\n"
    "  -IDIR                   Look for include files in DIR too\n"
    "  -LDIR                   Look for libraries in DIR too\n"
    "  -lNAME                  Link the library NAME\n"
    "  -Wa,ARG[,ARG]...        Pass the ARGs to the assembler\n"
    "  -Wp,ARG[,ARG]...        Pass the ARGs to the preprocessor\n"
    "  -Wl,ARG[,ARG]...        Pass the ARGs to the linker\n"
    "  -pipe                   Connect the steps by pipes, not temporary files\n"
    "  -save-temps             Keep the intermediate files in the current directory\n"
    "  -v                      Show the version and each command line as it runs\n"
    "  -###                    Show the command lines, quoted for a shell; run none\n"
    "  -BPREFIX                Look for programs and files under PREFIX first\n"
    "  -specs=FILE             Read the specs file FILE after the others\n"
    "  -print-search-dirs      Show where programs and libraries are looked for\n"
    "  -print-prog-name=PROG   Show where the program PROG is found\n"
    "  -print-file-name=NAME   Show where the start file or library NAME is found\n" + kAnswers +
    "  --help                  Show this text (given input files, it is -fhelp)\n"
    "\n"
    "KIV_JOBS=N compiles N inputs at once; KIVOPT holds options for every run.\n"
    "\n"
    "The manual tells the whole story: man kiv\n";

struct HelpCase {
  const char *name;
  Words args;
  KivExpect expect;
  Words env = {};
  bool close_stdout = false;
};

void PrintTo(const HelpCase &c, std::ostream *os) { *os << c.name; }

KivExpect usage() { return answer(kUsage); }

const HelpCase help_cases[] = {
    {"Alone", {"--help"}, usage()},
    // The usage answers before the specs are read (no "Using builtin
    // specs.") and before the other answers.
    {"WithVerbose", {"-v", "--help"}, usage()},
    {"WithShowCommands", {"--help", "-###"}, usage()},
    {"BeforePrintingOption", {"-print-search-dirs", "--help"}, usage()},
    {"FromKivopt", {}, usage(), {"KIVOPT=--help"}},
    {"StandardOutputClosed", {"--help"},
     fatal("error writing to standard output: Bad file descriptor"), {}, true},
    // Not the word in full: the switch the translation makes.
    {"Abbreviated", {"--hel"}, fatal("No input files")},
    {"WithValue", {"--help=x"}, fatal("No input files")},
    // The argument of an option is never translated.
    {"ArgumentOfOption", {"-o", "--help"}, fatal("No input files")},
    // With input files it stays -fhelp, also when none could be read.
    {"UnreadableInput", {"--help", "gone.c"}, [] {
       KivExpect e;
       e.exit_code = 1;
       e.out = "";
       e.err = "kiv: gone.c: No such file or directory\nkiv: No input files\n";
       e.records = no_tools;
       return e;
     }()},
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, Answers) {
  const HelpCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.env = c.env;
  run.close_stdout = c.close_stdout;
  check_kiv(run, c.expect);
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
