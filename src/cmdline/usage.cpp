/*
 * Prints the help text as a run of constant pieces written to standard output one after another.
 * One flag, ANSWERS_FROM_SPECS, picks both the introduction and the block of options that report
 * on the driver, so the two must be chosen alike or the text contradicts itself. The pieces carry
 * their own line feeds and blank lines, because nothing is added between them.
 */
#include "cmdline/usage.h"

#include <cstdio>
#include <initializer_list>

#include "platform/path_rules.h"
#include "specs/spec_chain.h"

namespace {

// Every line fits a terminal of 80 columns. Where the answers come from the
// specs (the posix style), the text says so in its first lines and in those
// of the answers.
constexpr const char usage_head[] =
    "Usage: kiv [option | file]...\n"
    "\n";

// The machine is DRIVER_MACHINE's.
constexpr const char vyx_intro[] =
    "kiv is the compiler driver of the %s tool chain (32-bit OS/2\n"
    "on the VYX runtime). It compiles nothing itself: for each input file it\n"
    "runs the preprocessor, a compiler proper and the assembler as its specs\n"
    "say, then links the objects into a program.\n";

constexpr const char posix_intro[] =
    "kiv is a compiler driver. It compiles nothing itself: for each input file\n"
    "it runs the preprocessor, a compiler proper and the assembler as its specs\n"
    "say, then links the objects into a program. What it builds for is what its\n"
    "specs name (kiv -dumpmachine); installed from a posix build, this machine.\n";

// Opens with an empty line to set the table off from either introduction, and ends without one so
// that the answers continue the same table. Descriptions start after 26 characters: the longest
// entries, such as "-print-file-name=NAME", take 2 + 21 and leave three blanks.
constexpr const char main_options[] =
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
    "  -print-file-name=NAME   Show where the start file or library NAME is found\n";

constexpr const char vyx_answers[] =
    "  -dumpspecs              Show the built-in specs\n"
    "  -dumpversion            Show the runtime version\n"
    "  -dumpmachine            Show the target machine\n";

// Differs from the vyx block in more than wording: "--version" is listed here only, and
// "-dumpspecs" promises the specs in force rather than the built-in ones.
constexpr const char posix_answers[] =
    "  -dumpspecs              Show the specs in force\n"
    "  -dumpversion            Show the runtime version\n"
    "  -dumpmachine            Show the machine the specs build for\n"
    "  --version               Show kiv's release and the compiler it runs\n";

// The first line is still a row of the option table, so this piece must directly follow the
// answers.
constexpr const char usage_tail[] =
    "  --help                  Show this text (given input files, it is -fhelp)\n"
    "\n"
    "KIV_JOBS=N compiles N inputs at once; KIVOPT holds options for every run.\n"
    "\n"
    "The manual tells the whole story: man kiv\n";

}  // namespace

void print_usage() {
  std::fputs(usage_head, stdout);
  if (ANSWERS_FROM_SPECS) {
    std::fputs(posix_intro, stdout);
  } else {
    // The only piece used as a format: a literal percent sign in it would have to be doubled,
    // while the others go through fputs unchanged. Its first line has 58 characters besides the
    // machine name, which leaves 22 for the name within 80 columns.
    std::printf(vyx_intro, DRIVER_MACHINE);
  }
  // The order here is the order on the screen. The two answer arrays differ in size, but both
  // decay to pointers, which gives the list its one element type.
  for (const char *piece :
       {main_options, ANSWERS_FROM_SPECS ? posix_answers : vyx_answers, usage_tail}) {
    std::fputs(piece, stdout);
  }
}
