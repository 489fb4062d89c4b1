#include "cmdline/usage.h"

#include <cstdio>

namespace {

// Every line fits a terminal of 80 columns.
constexpr const char usage_text[] =
    "Usage: kiv [option | file]...\n"
    "\n"
    "kiv is the compiler driver of the i386-unknown-vyx tool chain (32-bit OS/2\n"
    "on the VYX runtime). It compiles nothing itself: for each input file it\n"
    "runs the preprocessor, a compiler proper and the assembler as its specs\n"
    "say, then links the objects into a program.\n"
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
    "  -print-file-name=NAME   Show where the start file or library NAME is found\n"
    "  -dumpspecs              Show the built-in specs\n"
    "  -dumpversion            Show the runtime version\n"
    "  -dumpmachine            Show the target machine\n"
    "  --help                  Show this text (given input files, it is -fhelp)\n"
    "\n"
    "KIV_JOBS=N compiles N inputs at once; KIVOPT holds options for every run.\n"
    "\n"
    "The manual tells the whole story: man kiv\n";

}  // namespace

void print_usage() { std::fputs(usage_text, stdout); }
