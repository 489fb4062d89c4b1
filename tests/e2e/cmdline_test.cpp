// The command line through the real binary: target options and the dump
// answers, every fatal error of scanning, the warnings, unreadable inputs,
// long options, unrecognized switches, and the order of the search prefixes
// as -print-search-dirs shows them, with the environment and root variables.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace e2e {
namespace {

const std::string x_c = "int x;\n";
const std::string x_o = "#kiv:object\n# 1 \"x.c\"\nint x;\n";

const std::string &mv = machine_version;
const std::string &std_libraries = standard_libraries;


// kiv's own directory as kiv stores it on the exec list (without the final
// separator); results show it as $DRV.
std::string driver_dir() {
  std::string dir = kiv_binary.substr(0, kiv_binary.rfind('/'));
  std::replace(dir.begin(), dir.end(), '/', styled_separator);
  return dir;
}

// A row's expectation with kiv's own directory shown as $DRV.
void verify(const KivRow &row) {
  KivExpect expect = row.expect;
  expect.replace.push_back({driver_dir(), "$DRV"});
  check_kiv(row.run, expect);
}

// The expectation, and: some record begins with each of `starts`, a tool
// never gets a word, a tool gets a word.
KivExpect also(KivExpect expect, Lines starts,
               std::vector<std::pair<std::string, std::string>> not_gets = {},
               std::vector<std::pair<std::string, std::string>> gets = {}) {
  expect.starts = std::move(starts);
  expect.not_gets = std::move(not_gets);
  expect.gets = std::move(gets);
  return expect;
}

KivCase args(Words words, std::vector<std::string> env = {}, ToolReach reach = ToolReach::compiler_path) {
  KivCase run;
  run.args = std::move(words);
  run.env = std::move(env);
  run.reach = reach;
  run.files = {{"x.c", x_c}};
  return run;
}

// The version line of -v, after the note on the specs used.
KivExpect version_line(std::string line) {
  KivExpect expect;
  expect.out = "";
  expect.err = "Using builtin specs.\n" + line + "\n";
  expect.records = no_tools;
  return expect;
}

// A compilation of x.c to x.o with this on standard error.
KivExpect compiled(std::string err, int exit_code = 0, std::string object = "x.o") {
  KivExpect expect;
  expect.exit_code = exit_code;
  expect.out = "";
  expect.err = std::move(err);
  expect.files = {{object, x_o}};
  return expect;
}

// A run with this status and standard error, and these files afterwards.
KivExpect ends(int exit_code, std::string err, std::map<std::string, std::optional<std::string>> files) {
  KivExpect expect;
  expect.exit_code = exit_code;
  expect.out = "";
  expect.err = std::move(err);
  expect.files = std::move(files);
  return expect;
}

// ---- Target options and the dump answers ------------------------------------

const KivRow target_cases[] = {
    {"VersionAttachedThenDumpVersion", args({"-V2.7.2", "-dumpversion"}), answer("2.7.2\n")},
    {"VersionSeparateThenDumpVersion", args({"-V", "pc-2.7.1", "-dumpversion"}),
     answer("pc-2.7.1\n")},
    {"DumpVersionBeforeVersionOption", args({"-dumpversion", "-V2.7.2"}), answer("2.8.1\n")},
    {"MachineThenDumpMachine", args({"-bm68k-sun", "-dumpmachine"}), answer("m68k-sun\n")},
    {"MachineSeparateThenDumpMachine", args({"-b", "i486-vyx", "-dumpmachine"}),
     answer("i486-vyx\n")},
    // The posix style answers once the whole command line is read.
    {"DumpMachineBeforeMachineOption", args({"-dumpmachine", "-bm68k"}),
     answer(posix_style ? "m68k\n" : "i386-unknown-vyx\n")},
    {"OtherVersionNamesBothInVersionLine", args({"-V2.7.2", "-v"}),
     version_line("kiv driver version 2.8.1 executing kiv version 2.7.2")},
    // The argument of -o is never a switch itself.
    {"DumpVersionAsOutputName", args({"-o", "-dumpversion", "-print-multi-directory"}),
     answer("st\n")},
    {"DumpSpecsAsOutputName", args({"-o", "-dumpspecs", "-print-multi-directory"}), answer("st\n")},
};

class CmdlineTarget : public ::testing::TestWithParam<KivRow> {};
TEST_P(CmdlineTarget, Answers) { verify(GetParam()); }
E2E_CASES(E2e, CmdlineTarget, target_cases);

// ---- Fatal errors: nothing runs, status 1 -----------------------------------

const KivRow fatal_cases[] = {
    {"PrefixMissing", args({"-c", "x.c", "-B"}), fatal("argument to `-B' is missing")},
    {"MachineMissing", args({"-c", "x.c", "-b"}), fatal("argument to `-b' is missing")},
    {"VersionMissing", args({"-c", "x.c", "-V"}), fatal("argument to `-V' is missing")},
    {"LanguageMissing", args({"-c", "x.c", "-x"}), fatal("argument to `-x' is missing")},
    {"XlinkerMissing", args({"-c", "x.c", "-Xlinker"}), fatal("argument to `-Xlinker' is missing")},
    {"ZlinkerMissing", args({"-c", "x.c", "-Zlinker"}), fatal("argument to `-Zlinker' is missing")},
    {"SpecsMissing", args({"-c", "x.c", "-specs"}), fatal("argument to `-specs' is missing")},
    {"SpecsEqualsEmpty", args({"-c", "x.c", "-specs="}), fatal("argument to `-specs=' is missing")},
    // The first pass lets a missing -o argument by; the second stops.
    {"OutputMissing", args({"-c", "x.c", "-o"}), fatal("argument to `-o' is missing")},
    {"IncludeMissing", args({"-c", "x.c", "-include"}), fatal("argument to `-include' is missing")},
    {"VersionLeadInWithoutDash", args({"-V", "ver2.7", "-dumpversion"}),
     fatal("invalid version number format")},
    {"VersionLetterAfterMinor", args({"-V2.7a", "-dumpversion"}),
     fatal("invalid version number format")},
    {"VersionWithoutDot", args({"-V2", "-dumpversion"}), fatal("invalid version number format")},
    {"VersionEmpty", args({"-V", "", "-dumpversion"}), fatal("invalid version number format")},
    {"OutputWithCompileAndTwoInputs", args({"-c", "-o", "y.o", "x.c", "y.c"}),
     fatal("cannot specify -o with -c and multiple compilations")},
    {"OutputWithCompileAndStandardInput", args({"-c", "-o", "y.o", "x.c", "-"}),
     fatal("cannot specify -o with -c and multiple compilations")},
    // A root variable that names itself would expand forever.
    {"RootVariableRefersToItself",
     args({"-print-search-dirs"}, {"KIV_EXEC_PREFIX=/vyx/dummy/lib/", "KIV_ROOT=@KIV"}),
     fatal("root variable `KIV_ROOT' refers back to itself")},
};

class CmdlineFatal : public ::testing::TestWithParam<KivRow> {};
TEST_P(CmdlineFatal, Stops) { verify(GetParam()); }
E2E_CASES(E2e, CmdlineFatal, fatal_cases);

// ---- Compilations that go on: warnings, bad inputs, long options ------------

const KivRow going_on_cases[] = {
    {"PipeBeforeSaveTemps", args({"-pipe", "-save-temps", "-c", "x.c"}),
     compiled("kiv: Warning: -pipe ignored since -save-temps specified\n")},
    {"PipeAfterSaveTemps", args({"-save-temps", "-c", "x.c", "-pipe"}),
     compiled("kiv: Warning: -pipe ignored since -save-temps specified\n")},
    {"LanguageAfterLastInput", args({"-c", "x.c", "-x", "c"}),
     compiled("kiv: Warning: `-x c' after last input file has no effect\n")},
    {"LanguageNoneAfterLastInput", args({"-c", "x.c", "-xnone"}), compiled("")},
    // Neither a compilation with a single input nor -S counts for the -o check.
    {"OutputWithCompileAndOneInput", args({"-c", "-o", "y.o", "x.c"}), compiled("", 0, "y.o")},
    // Linker words are no compilations; they stay unused without a link.
    {"OutputWithCompileAndLinkerWords",
     args({"-c", "-o", "y.o", "x.c", "-lm", "-Wl,-s", "-Xlinker", "q"}),
     compiled("kiv: -lm: linker input file unused since linking not done\n"
              "kiv: -s: linker input file unused since linking not done\n"
              "kiv: q: linker input file unused since linking not done\n",
              0, "y.o")},
    {"LanguageBeforeLinkerWordOnly", args({"-c", "x.c", "-x", "c", "-lm"}),
     compiled("kiv: -lm: linker input file unused since linking not done\n")},
    {"MissingInputOthersStillCompiled", args({"-c", "nosuch.c", "x.c", "gone.c"}),
     also(compiled(
              "kiv: nosuch.c: No such file or directory\nkiv: gone.c: No such file or directory\n",
              1),
          {{"as", "-o", "x.o"}})},
    {"UnrecognizedSwitchKeepsStatus", args({"-qq", "-c", "x.c"}),
     compiled("kiv: unrecognized option `-qq'\n")},
    {"ValidatedSwitchesAreQuiet", args({"-fanything", "-Zexe", "-Idir", "-c", "x.c"}),
     compiled("")},
    {"OutputTakesDashV", args({"-c", "x.c", "-o", "-v"}),
     also(compiled("", 0, "-v"), {{"as", "-o", "-v"}}, {{"cpp", "-v"}})},
    {"LongOutputSeparate", args({"--output", "y.o", "-c", "x.c"}),
     also(compiled("", 0, "y.o"), {{"as", "-o", "y.o"}})},
    {"LongOutputEquals", args({"--output=y.o", "--compile", "x.c"}),
     also(compiled("", 0, "y.o"), {{"as", "-o", "y.o"}})},
    {"LongAmbiguousDropped", args({"--inc", "-c", "x.c"}),
     compiled("kiv: Ambiguous abbreviation --inc\n")},
    {"LongOutputLastWord", args({"-c", "x.c", "--output"}),
     compiled("kiv: Missing argument to `--output' option\n")},
    {"LongIncludeDirectoryJoined", args({"--include-directory=inc", "-c", "x.c"}),
     also(compiled(""), {{"cpp", "-lang-c", "-Iinc", "-undef"}})},
    {"RuntimeWordZmts", args({"-Zmts", "-c", "x.c"}), compiled("")},
    {"LongDoubleDashAlone", args({"--", "-c", "x.c"}),
     compiled("kiv: Ambiguous abbreviation --\n")},
    {"LongExtraneousArgument", args({"--ansi=x", "-c", "x.c"}),
     also(compiled("kiv: Extraneous argument to `--ansi' option\n"), {}, {},
          {{"cproper", "-ansi"}})},
    {"LongOptionalArgument", args({"--debug=3", "-c", "x.c"}),
     also(compiled(""), {}, {}, {{"cproper", "-g3"}})},
    {"LongIncomplete", args({"--warn", "-c", "x.c"}),
     compiled("kiv: Incomplete `--warn-' option\n")},
    // The version option reaches the version macros of the preprocessor.
    {"VersionInMacros", args({"-V3.5", "-c", "x.c"}),
     also(compiled(""), {{"cpp", "-lang-c", "-undef", "-D__TAVC__=3", "-D__TAVC_MINOR__=5"}})},
    // "2." is a version -V takes: its minor number has no digits.
    {"VersionWithoutMinorDigits", args({"-V2.", "-c", "x.c"}),
     also(compiled(""), {{"cpp", "-lang-c", "-undef", "-D__TAVC__=2", "-D__TAVC_MINOR__="}})},
    // A missing input makes the run fail: no link.
    {"MissingInputNoLink", args({"x.c", "nosuch.c"}, {}, ToolReach::b_option),
     also(ends(1, "kiv: nosuch.c: No such file or directory\n", {{"x.exe", std::nullopt}}),
          {{"as"}}, {{"ld", "-o"}})},
    // The argument of -Xlinker is not rewritten.
    {"XlinkerArgumentKept", args({"x.c", "-Xlinker", "-Zmts"}, {}, ToolReach::b_option),
     also(ends(0, "", {}), {{"ld", "-o", "x.exe"}}, {{"cpp", "-D__MT__"}}, {{"ld", "-Zmts"}})},
};

class CmdlineGoingOn : public ::testing::TestWithParam<KivRow> {};
TEST_P(CmdlineGoingOn, Compiles) { verify(GetParam()); }
E2E_CASES(E2e, CmdlineGoingOn, going_on_cases);

// -v with no input left to compile answers with the version line, and a
// printing option its question, but inputs that could not be read still
// fail the run (as they do for a compilation).
KivExpect unreadable_under_v(std::string reports) {
  KivExpect expect = version_line("kiv version 2.8.1");
  expect.exit_code = 1;
  expect.err = reports + *expect.err;
  return expect;
}

const std::string missing_report = "kiv: missing.c: No such file or directory\n";

const KivRow verbose_unreadable_cases[] = {
    {"Compile", args({"-v", "-c", "missing.c"}), unreadable_under_v(missing_report)},
    {"Link", args({"-v", "missing.c"}), unreadable_under_v(missing_report)},
    {"Preprocess", args({"-v", "-E", "missing.c"}), unreadable_under_v(missing_report)},
    {"VerboseLast", args({"-c", "missing.c", "gone.c", "-v"}),
     unreadable_under_v(missing_report + "kiv: gone.c: No such file or directory\n")},
    {"PrintProgName", args({"-print-prog-name=cpp", "missing.c"}, {}, ToolReach::none),
     [] {
       KivExpect expect = answer("cpp\n", missing_report);
       expect.exit_code = 1;
       return expect;
     }()},
};

class VerboseUnreadable : public ::testing::TestWithParam<KivRow> {};
TEST_P(VerboseUnreadable, Fails) { verify(GetParam()); }
E2E_CASES(E2e, VerboseUnreadable, verbose_unreadable_cases);

// -Zmts is "-Zmt -static": the preprocessor gets the multi-thread macro and
// the start file comes from the multi-thread library directory.
TEST(CmdlineLong, ZmtsMeansMultiThreadAndStatic) {
  KivExpect expect = ends(0, "", {});
  expect.tools =
      Words{"cpp", "cproper", "as", "ld"};  // one ld: the record that begins so is the link
  expect.gets = {{"cpp", "-D__MT__"}};
  expect.starts = {{"ld", "-o", "x.exe", styled("$TC\\mt\\crt0.o")}};
  check_kiv(args({"-Zmts", "x.c"}, {}, ToolReach::b_option), expect);
}

TEST(CmdlineLong, VerboseAndVersion) {
  verify({"Verbose", args({"--verbose"}), version_line("kiv version 2.8.1")});
  // The posix style names kiv, its release and the compiler it runs.
  verify({"Version", args({"--version"}),
          answer(posix_style ? "kiv " KIV_RELEASE " (runtime 2.8.1)\nTarget: i386-unknown-vyx\n" : "2.8.1\n")});
  if (posix_style) {
    KivCase with_specs = args({"--version", "-specs=v.specs"});
    with_specs.files = {{"v.specs", "*version:\nclang-14.0.6\n\n*machine:\nx86_64-pc-linux-gnu\n"}};
    verify({"VersionOfTheCompilerRun", with_specs,
            answer("kiv running clang-14.0.6 (kiv " KIV_RELEASE ", runtime 2.8.1)\nTarget: x86_64-pc-linux-gnu\n")});
  }
}

// ---- The prefix lists as -print-search-dirs shows them ----------------------

std::string listing(const std::string &programs, const std::string &libraries) {
  return styled_search_dirs("install: /vyx/bin/" + mv + "\nprograms: " + programs + "\nlibraries: " + libraries + "\n",
                            "$DRV/");
}

// The listing with the lists given in the vyx form.
std::string search_dirs(const std::string &programs, const std::string &libraries) {
  return styled_list(styled(listing(programs, libraries)));
}

const std::string drv = "$DRV\\" + mv + ";$DRV\\";

const KivRow search_dir_cases[] = {
    {"Plain", args({"-print-search-dirs"}, {}, ToolReach::none),
     answer(search_dirs(drv, std_libraries))},
    {"EveryExecSource",
     args({"-B/p1/", "-B", "/p2/", "-print-search-dirs", "x.c"},
          {"KIV_EXEC_PREFIX=/k/", styled_list("COMPILER_PATH=a;b/;;c")}, ToolReach::none),
     answer(search_dirs(drv + ";\\p2\\" + mv + ";\\p2\\;\\p1\\" + mv + ";\\p1\\;\\k\\" + mv +
                            ";\\k\\;a\\" + mv + ";a\\;b\\" + mv + ";b\\;.\\" + mv + ";.\\;c\\" +
                            mv + ";c\\",
                        "\\p2\\" + mv + ";\\p2\\;\\p1\\" + mv + ";\\p1\\;\\k\\" + mv + ";\\k\\;" +
                            std_libraries))},
    {"EmptyCompilerPath", args({"-print-search-dirs"}, {"COMPILER_PATH="}, ToolReach::none),
     answer(search_dirs(drv + ";.\\" + mv + ";.\\", std_libraries))},
    // In posix a drive's colon would separate: the second directory has none.
    {"LibraryPath",
     args({"-print-search-dirs"},
          {per_style<std::string>("LIBRARY_PATH=l1;c:/l2/", "LIBRARY_PATH=l1:/l2/")},
          ToolReach::none),
     answer(
         search_dirs(drv, per_style<std::string>("l1\\" + mv + ";l1\\;c:\\l2\\" + mv + ";c:\\l2\\;",
                                                 "l1\\" + mv + ";l1\\;\\l2\\" + mv + ";\\l2\\;") +
                              std_libraries))},
    {"EmptyExecPrefix", args({"-print-search-dirs"}, {"KIV_EXEC_PREFIX="}, ToolReach::none),
     answer(search_dirs(drv + ";" + mv + ";", mv + ";;" + std_libraries))},
    {"RootSet",
     args({"-print-search-dirs"}, {"KIV_EXEC_PREFIX=/vyx/dummy/lib/", "KIV_ROOT=d:/tools/"},
          ToolReach::none),
     answer(search_dirs(drv + ";d:\\tools\\lib\\" + mv + ";d:\\tools\\lib\\",
                        "d:\\tools\\lib\\" + mv + ";d:\\tools\\lib\\;" + std_libraries))},
    {"RootUnset",
     args({"-print-search-dirs"}, {"KIV_EXEC_PREFIX=/vyx/dummy/lib/"}, ToolReach::none),
     answer(search_dirs(drv + ";\\vyx\\dummy\\lib\\" + mv + ";\\vyx\\dummy\\lib\\",
                        "\\vyx\\dummy\\lib\\" + mv + ";\\vyx\\dummy\\lib\\;" + std_libraries))},
    {"RootThroughDollarVariable",
     args({"-print-search-dirs"},
          {"KIV_EXEC_PREFIX=/vyx/dummy/lib/", "KIV_ROOT=$OTHER", "OTHER=/o\\"}, ToolReach::none),
     // In posix the root's backslash is its own: the prefix still gets its "/".
     per_style(answer(search_dirs(drv + ";\\o\\lib\\" + mv + ";\\o\\lib\\",
                                  "\\o\\lib\\" + mv + ";\\o\\lib\\;" + std_libraries)),
               answer(styled_list(listing(styled(drv) + ";/o\\/lib/" + mv + ";/o\\/lib/",
                                          "/o\\/lib/" + mv + ";/o\\/lib/;" + std_libraries))))},
    // Only a prefix that begins with the placeholder root is rewritten.
    {"RootIgnoredWithoutPlaceholder",
     args({"-print-search-dirs"}, {"KIV_EXEC_PREFIX=/k/", "KIV_ROOT=d:/tools/"}, ToolReach::none),
     answer(search_dirs(drv + ";\\k\\" + mv + ";\\k\\", "\\k\\" + mv + ";\\k\\;" + std_libraries))},
    // The target options change the machine-and-version subdirectory.
    {"TargetOptions", args({"-bm68k", "-V3.0", "-print-search-dirs"}, {}, ToolReach::none),
     answer(styled_search_dirs(
         styled_list(
             styled("install: /vyx/bin/m68k\\3.0\\\nprograms: $DRV\\m68k\\3.0\\;$DRV\\\nlibraries: "
                    "\\vyx\\lib\\m68k\\3.0\\;\\vyx\\lib\\;\\lib\\m68k\\3.0\\;\\lib\\;"
                    "\\usr\\lib\\m68k\\3.0\\;\\usr\\lib\\\n")),
         "$DRV/"))},
};

#if defined(KIV_PATH_STYLE_POSIX)
// The host's lists: cut at ":" alone, as PATH is, so "/a:/b" is two
// directories and a ";" belongs to a directory's name; an empty element is
// the current directory, "./".
const std::string posix_drv = styled_list(styled(drv));
const KivRow posix_search_dir_cases[] = {
    {"ColonSeparatesDirectories",
     args({"-print-search-dirs"}, {"COMPILER_PATH=/c1:/c2/", "LIBRARY_PATH=/a:/b"},
          ToolReach::none),
     answer(listing(posix_drv + ":/c1/" + mv + ":/c1/:/c2/" + mv + ":/c2/",
                    "/a/" + mv + ":/a/:/b/" + mv + ":/b/:" + std_libraries))},
    {"SemicolonIsPartOfAName", args({"-print-search-dirs"}, {"COMPILER_PATH=a;b"}, ToolReach::none),
     answer(listing(posix_drv + ":a;b/" + mv + ":a;b/", std_libraries))},
    {"EmptyElementsAreTheCurrentDirectory",
     args({"-print-search-dirs"}, {"COMPILER_PATH=:", "LIBRARY_PATH=/l:"}, ToolReach::none),
     answer(listing(posix_drv + ":./" + mv + ":./:./" + mv + ":./",
                    "/l/" + mv + ":/l/:./" + mv + ":./:" + std_libraries))},
};
#endif

class CmdlineSearchDirs : public ::testing::TestWithParam<KivRow> {};
TEST_P(CmdlineSearchDirs, Lists) { verify(GetParam()); }
E2E_CASES(E2e, CmdlineSearchDirs, search_dir_cases);
#if defined(KIV_PATH_STYLE_POSIX)
E2E_CASES(Posix, CmdlineSearchDirs, posix_search_dir_cases);
#endif

// ---- The include prefixes the preprocessor gets ------------------------------
//
// -B prefixes put "include" below them on the include list, last -B first; a
// prefix ending in a stage directory adds the include directory beside it
// first. KIV_EXEC_PREFIX, extended by the machine subdirectory, comes as
// -iprefix, in the variable's own spelling (it is no entry of a list). None of these prefixes finds a tool, so the one never-used
// message names the last -B given.

// ... and the preprocessor's argument vector begins with `start`.
KivExpect include_run(std::string unused_prefix, Words start) {
  KivExpect expect = compiled("kiv: file path prefix `" + unused_prefix + "' never used\n");
  expect.starts = {std::move(start)};
  return expect;
}

const KivRow include_cases[] = {
    {"StageDirectory", args({"-Bsub/stage1/", "-c", "x.c"}),
     include_run(styled("sub\\stage1\\"),
                 styled(Words{"cpp", "-lang-c", "-isystem", "sub\\include", "-isystem",
                              "sub\\stage1\\include", "-undef"}))},
    // In posix "stage2\\" is a name of the current directory, not a stage directory.
    {"StageDirectoryAlone", args({"-B", "stage2\\", "-c", "x.c"}),
     include_run("stage2\\",
                 per_style(Words{"cpp", "-lang-c", "-isystem", "include", "-isystem",
                                 "stage2\\include", "-undef"},
                           Words{"cpp", "-lang-c", "-isystem", "stage2\\include", "-undef"}))},
    {"NoStageAfterLetter", args({"-Bxstage1/", "-c", "x.c"}),
     include_run(styled("xstage1\\"),
                 styled(Words{"cpp", "-lang-c", "-isystem", "xstage1\\include", "-undef"}))},
    {"NoStageWithTwoDigits", args({"-Bsub/stage12/", "-c", "x.c"}),
     include_run(styled("sub\\stage12\\"),
                 styled(Words{"cpp", "-lang-c", "-isystem", "sub\\stage12\\include", "-undef"}))},
    {"LastPrefixFirst", args({"-Ba/", "-Bb/", "-c", "x.c"}),
     include_run(styled("b\\"), styled(Words{"cpp", "-lang-c", "-isystem", "b\\include", "-isystem",
                                             "a\\include", "-undef"}))},
    {"ExecPrefixAsIprefix", args({"-B../stage1/", "-c", "x.c"}, {"KIV_EXEC_PREFIX=/k/"}),
     include_run(styled("..\\stage1\\"),
                 styled(Words{"cpp", "-lang-c", "-iprefix", "/k/" + mv, "-isystem", "..\\include",
                              "-isystem", "..\\stage1\\include", "-undef"}))},
    {"NoPrefixesNoWords", args({"-c", "x.c"}), also(compiled(""), {{"cpp", "-lang-c", "-undef"}})},
};

class CmdlineIncludePrefixes : public ::testing::TestWithParam<KivRow> {};
TEST_P(CmdlineIncludePrefixes, ReachPreprocessor) { verify(GetParam()); }
E2E_CASES(E2e, CmdlineIncludePrefixes, include_cases);

}  // namespace
}  // namespace e2e
