// The built-in compiler specs through the real kiv: for the everyday command
// lines of every language, the exact argument vectors the stand-in tools were
// started with, in order, and what was left in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "harness.h"

namespace e2e {
namespace {

// Pieces every preprocessor line of the built-in specs carries.
const std::string kVersionDefines = " -undef -D__TAVC__=2 -D__TAVC_MINOR__=8";
// The plain names stand apart from the reserved ones because some command lines drop them: the
// expected lines for -ansi and for Fortran through cpp hold kReservedMacros but not these. The
// leading blank lets the piece be appended to another without joining two words.
const std::string kPlainMacros = " -D__32BIT__ -D__VYX__ -Di386";
// Each -A assertion holds no blank, so it stays one word when the expected line is split at
// blanks.
const std::string kReservedMacros =
    " -D__32BIT__ -D__VYX__ -D__i386__ -D__i386 -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
// Everything a plain C run puts before the source name. Options that land further forward, such as
// -v or -Iinc after -lang-c, cannot be expressed with this prefix, so those cases spell the line
// out; so does the -V2.7.2 case, where the minor version becomes 7 instead of 8. These strings are
// built at start-up in order of definition, so the pieces must stay above the lines that use them
// and above the case table.
const std::string kCppC = "cpp -lang-c" + kVersionDefines + kPlainMacros + kReservedMacros;
// The version block is written out here because __TAVG__ and __cplusplus sit between the two
// defines of kVersionDefines, and the comparison depends on word order. The closing -D__EXCEPTIONS
// is the part that -fno-exceptions removes, which is why that case cannot use this constant.
const std::string kCppCxx = "cpp -lang-c++ -undef -D__TAVC__=2 -D__TAVG__=2 -D__cplusplus -D__TAVC_MINOR__=8" +
                            kPlainMacros + kReservedMacros + " -D__EXCEPTIONS";
// __OBJC__ comes before the version defines, so kVersionDefines cannot be reused here either.
const std::string kCppObjc = "cpp -lang-objc -undef -D__OBJC__ -D__TAVC__=2 -D__TAVC_MINOR__=8" + kPlainMacros +
                             kReservedMacros;
// The link line's head (start file found below LIBRARY_PATH=$TC, in the
// multilib directory "st") and its default libraries.
const std::string kLdStart = styled(" $TC\\st\\crt0.o -L$TC\\st -L$TC");
// The repeated -lc and -lkiv are intended: every word is compared, with its position and number of
// occurrences, so removing a duplicate or sorting the list makes the link cases fail.
const std::string kLibs = " -lcExt -lstcExt -lsocket -lc_alias -lkiv -lc -lc_app -lc -lkiv -lvyx -los2 -lvyx2";

// The cases that send preprocessor output to stdout repeat this text in their expected output, so
// changing it means changing those strings too. It also serves as the content of C++, Objective-C
// and preprocessed inputs, since what is compared is the command lines and not a real translation.
const std::string kSource = "int x;\n";
// Content for an input that is already an object. Such a file, z.o in the cases, reaches the link
// line under its own name, with no tool started for it and no temporary used.
const std::string kObject = "#kiv:object\n";

// The cases fill this with designated initializers, which C++ accepts only in the order of
// declaration. Moving a field therefore breaks the table, and a new field needs a default unless
// every entry is to name it.
struct CompileCase {
  const char *name;
  // Without the program's own name: entries start directly with an option or an input file.
  std::vector<std::string> args;
  // An empty list is a real expectation, namely that no tool was started, as for "-S x.s" where
  // nothing remains to be done. The number in $TMPn follows first appearance in the log, and a
  // name used again keeps its number.
  std::vector<std::string> lines;  // the tool command lines, one per record, words separated by blanks
  // A case that sets this replaces the default x.c and does not add to it; the standard input
  // cases pass an empty list and so start with no source file.
  std::vector<CaseFile> files = {{"x.c", kSource}};
  std::vector<std::string> env = {};
  // Setting this gives up the check on the order of the tools, including that ld comes last. The
  // case with both -pipe and -save-temps leaves it false: -pipe is ignored there, so the order is
  // fixed again.
  bool concurrent = false;  // one pipeline: the log order of its records is not fixed
  int exit_code = 0;
  // The default is a present but empty string, so a case that says nothing about stderr demands
  // silence, and an unexpected warning fails it.
  std::optional<std::string> err = std::string();  // nullopt: not compared
  // Empty by default as for err. In the cases with -E and -o this also shows that the preprocessed
  // text went to the file and not to stdout as well.
  std::optional<std::string> out = std::string();
  // Only existence is checked, not content, and further files in the directory do not fail the
  // case.
  std::vector<std::string> made = {};  // files that must exist afterwards
  // Used where a default name must not appear beside the requested one, such as x.o when -o y.o
  // was given, and for the object of a compile-and-link run, which must be a temporary.
  std::vector<std::string> absent = {};  // files that must not
  std::string stdin_text = "";
};

// For the cases that reach ld: the start file and the -L directories of the expected link line are
// found below this path. With -Zmt the same setting leads to the "mt" directory instead of "st".
const std::vector<std::string> kLink = {"LIBRARY_PATH=$TC"};

const CompileCase compile_cases[] = {
    // C, every stopping point.
    {.name = "CObject",
     .args = {"-c", "x.c"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o x.o $TMP2"},
     .made = {"x.o"}},
    {.name = "CObjectNamed",
     .args = {"-c", "x.c", "-o", "y.o"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o y.o $TMP2"},
     .made = {"y.o"},
     .absent = {"x.o"}},
    {.name = "CAssembler",
     .args = {"-S", "x.c"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o x.s"},
     .made = {"x.s"}},
    {.name = "CAssemblerNamed",
     .args = {"-S", "x.c", "-o", "y.s"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o y.s"},
     .made = {"y.s"},
     .absent = {"x.s"}},
    {.name = "CPreprocessToStdout",
     .args = {"-E", "x.c"},
     .lines = {kCppC + " x.c"},
     .out = "#kiv:cpp-output c\n# 1 \"x.c\"\nint x;\n"},
    {.name = "CPreprocessNamed",
     .args = {"-E", "x.c", "-o", "y.i"},
     .lines = {kCppC + " x.c -o y.i"},
     .made = {"y.i"}},
    {.name = "CPipe",
     .args = {"-pipe", "-c", "x.c"},
     .lines = {kCppC + " x.c", "cproper -quiet -dumpbase x.c -o -", "as -o x.o"},
     .concurrent = true,
     .made = {"x.o"}},
    {.name = "CSaveTemps",
     .args = {"-save-temps", "-c", "x.c"},
     .lines = {kCppC + " x.c x.i", "cproper x.i -quiet -dumpbase x.c -o x.s", "as -o x.o x.s"},
     .made = {"x.i", "x.s", "x.o"}},
    {.name = "CSaveTempsIgnoresPipe",
     .args = {"-pipe", "-save-temps", "-c", "x.c"},
     .lines = {kCppC + " x.c x.i", "cproper x.i -quiet -dumpbase x.c -o x.s", "as -o x.o x.s"},
     .err = "kiv: Warning: -pipe ignored since -save-temps specified\n",
     .made = {"x.i", "x.s", "x.o"}},
    {.name = "COptionsReachTheirTools",
     .args = {"-O2", "-g", "-DFOO", "-Iinc", "-Wall", "-Wp,-dD", "-Wa,-a,-b", "-c", "x.c"},
     .lines = {"cpp -lang-c -Iinc" + kVersionDefines + kPlainMacros + kReservedMacros +
                   " -D__OPTIMIZE__ -g -Wall -DFOO -dD x.c $TMP1",
               "cproper $TMP1 -quiet -dumpbase x.c -g -O2 -Wall -o $TMP2", "as -a -b -o x.o $TMP2"},
     .made = {"x.o"}},
    {.name = "CLastOptimisationLevelWins",
     .args = {"-O2", "-O0", "-c", "x.c"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -O2 -O0 -o $TMP2", "as -o x.o $TMP2"}},
    {.name = "CAnsi",
     .args = {"-ansi", "-c", "x.c"},
     .lines = {"cpp -lang-c89" + kVersionDefines + " -trigraphs -D__STRICT_ANSI__" + kReservedMacros + " x.c $TMP1",
               // Once through "%{a*}" (every switch beginning with "a") and once through "%{ansi}".
               "cproper $TMP1 -quiet -dumpbase x.c -ansi -ansi -o $TMP2", "as -o x.o $TMP2"}},
    {.name = "CVerboseOptionsOfTools",
     .args = {"-v", "-S", "x.c"},
     .lines = {"cpp -lang-c -v" + kVersionDefines + kPlainMacros + kReservedMacros + " x.c $TMP1",
               "cproper $TMP1 -quiet -dumpbase x.c -version -o x.s"},
     .err = std::nullopt,  // the echo has its own test
     .out = std::nullopt},
    {.name = "CVersionFromV",
     .args = {"-V2.7.2", "-S", "x.c"},
     .lines = {"cpp -lang-c -undef -D__TAVC__=2 -D__TAVC_MINOR__=7" + kPlainMacros + kReservedMacros + " x.c $TMP1",
               "cproper $TMP1 -quiet -dumpbase x.c -o x.s"}},
    {.name = "COmfObject",
     .args = {"-Zomf", "-c", "x.c"},
     .lines = {kCppC + " -Zomf x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -Zomf -o x.obj $TMP2"},
     .made = {"x.obj"},
     .absent = {"x.o"}},
    {.name = "CLanguageFromX",
     .args = {"-c", "-x", "c", "x.src"},
     .lines = {kCppC + " x.src $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o x.o $TMP2"},
     .files = {{"x.src", kSource}},
     .made = {"x.o"}},
    {.name = "CDirectoryLeftOutOfBaseName",
     .args = {"-c", "sub/x.c"},
     .lines = {kCppC + " sub/x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o x.o $TMP2"},
     .files = {{"sub/x.c", kSource}},
     .made = {"x.o"}},

    // Linking: a temporary object per input, the link line with start file,
    // library directories, the objects in input order and the libraries.
    {.name = "CLinked",
     .args = {"x.c"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o $TMP3 $TMP2",
               "ld -o x.exe" + kLdStart + " $TMP3" + kLibs},
     .env = kLink,
     .made = {"x.exe"},
     .absent = {"x.o"}},
    {.name = "CLinkedNamed",
     .args = {"x.c", "-o", "prog.exe"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o $TMP3 $TMP2",
               "ld -o prog.exe" + kLdStart + " $TMP3" + kLibs},
     .env = kLink,
     .made = {"prog.exe"},
     .absent = {"x.exe"}},
    {.name = "SeveralInputsLinked",
     .args = {"x.c", "y.s", "-lfoo", "z.o", "w.c"},
     .lines = {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o $TMP3 $TMP2",
               "as -o $TMP4 y.s",
               // "%g.i" and "%g.s" name the same files for every input, "%u" a new one each time.
               kCppC + " w.c $TMP1", "cproper $TMP1 -quiet -dumpbase w.c -o $TMP2", "as -o $TMP5 $TMP2",
               "ld -o x.exe" + kLdStart + " $TMP3 $TMP4 -lfoo z.o $TMP5" + kLibs},
     .files = {{"x.c", kSource}, {"y.s", "nop\n"}, {"z.o", kObject}, {"w.c", "int w;\n"}},
     .env = kLink,
     .made = {"x.exe"}},
    {.name = "SeveralInputsLinkedSaveTemps",
     .args = {"-save-temps", "x.c", "w.c"},
     .lines = {kCppC + " x.c x.i", "cproper x.i -quiet -dumpbase x.c -o x.s", "as -o x.o x.s",
               kCppC + " w.c w.i", "cproper w.i -quiet -dumpbase w.c -o w.s", "as -o w.o w.s",
               "ld -o x.exe" + kLdStart + " x.o w.o" + kLibs},
     .files = {{"x.c", kSource}, {"w.c", "int w;\n"}},
     .env = kLink,
     .made = {"x.i", "x.s", "x.o", "w.i", "w.s", "w.o", "x.exe"}},
    {.name = "SeveralInputsLinkedPipe",
     .args = {"-pipe", "x.c", "z.o"},
     .lines = {kCppC + " x.c", "cproper -quiet -dumpbase x.c -o -", "as -o $TMP1",
               "ld -o x.exe" + kLdStart + " $TMP1 z.o" + kLibs},
     .files = {{"x.c", kSource}, {"z.o", kObject}},
     .env = kLink,
     .concurrent = true,
     .made = {"x.exe"}},
    {.name = "OmfLinked",
     .args = {"-Zomf", "x.c"},
     .lines = {kCppC + " -Zomf x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -Zomf -o $TMP3 $TMP2",
               styled("vyxomfld -o x.exe $TC\\st\\crt0.obj -L$TC\\st -L$TC $TMP3") + kLibs + " -lend"},
     .env = kLink,
     .made = {"x.exe"}},
    {.name = "MultithreadLibraryDirectory",
     .args = {"-Zmt", "x.c"},
     .lines = {kCppC + " -D__MT__ x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2", "as -o $TMP3 $TMP2",
               styled("ld -o x.exe $TC\\mt\\crt0.o -L$TC\\mt -L$TC $TMP3") + kLibs},
     .env = kLink,
     .made = {"x.exe"}},

    // The other languages.
    {.name = "CxxObject",
     .args = {"-c", "x.cpp"},
     .lines = {kCppCxx + " x.cpp $TMP1", "cproperplus $TMP1 -quiet -dumpbase x.cc -o $TMP2", "as -o x.o $TMP2"},
     .files = {{"x.cpp", kSource}},
     .made = {"x.o"}},
    {.name = "CxxWithoutExceptions",
     .args = {"-fno-exceptions", "-S", "x.C"},
     .lines = {"cpp -lang-c++ -undef -D__TAVC__=2 -D__TAVG__=2 -D__cplusplus -D__TAVC_MINOR__=8" + kPlainMacros +
                   kReservedMacros + " x.C $TMP1",
               "cproperplus $TMP1 -quiet -dumpbase x.cc -fno-exceptions -o x.s"},
     .files = {{"x.C", kSource}},
     .made = {"x.s"}},
    {.name = "CxxPreprocessed",
     .args = {"-c", "x.ii"},
     .lines = {"cproperplus x.ii -quiet -o $TMP1", "as -o x.o $TMP1"},
     .files = {{"x.ii", kSource}},
     .made = {"x.o"}},
    {.name = "CPreprocessed",
     .args = {"-c", "x.i"},
     .lines = {"cproper x.i -quiet -o $TMP1", "as -o x.o $TMP1"},
     .files = {{"x.i", kSource}},
     .made = {"x.o"}},
    {.name = "ObjectiveC",
     .args = {"-c", "x.m"},
     .lines = {kCppObjc + " x.m $TMP1", "cproperobj $TMP1 -quiet -dumpbase x.m -lang-objc -o $TMP2",
               "as -o x.o $TMP2"},
     .files = {{"x.m", kSource}},
     .made = {"x.o"}},
    {.name = "Assembler",
     .args = {"-c", "x.s"},
     .lines = {"as -o x.o x.s"},
     .files = {{"x.s", "nop\n"}},
     .made = {"x.o"}},
    {.name = "AssemblerNamedOutput",
     .args = {"-c", "x.s", "-o", "y.o"},
     .lines = {"as -o y.o x.s"},
     .files = {{"x.s", "nop\n"}},
     .made = {"y.o"}},
    {.name = "AssemblerNothingToDoUnderS",
     .args = {"-S", "x.s"},
     .lines = {},
     .files = {{"x.s", "nop\n"}}},
    {.name = "AssemblerWithCpp",
     .args = {"-c", "x.S"},
     .lines = {"cpp -lang-asm -undef -$" + kPlainMacros + kReservedMacros + " -D__ASSEMBLER__ x.S $TMP1",
               "as -o x.o $TMP1"},
     .files = {{"x.S", "nop\n"}},
     .made = {"x.o"}},
    {.name = "AssemblerWithCppPipe",
     .args = {"-pipe", "-c", "x.S"},
     .lines = {"cpp -lang-asm -undef -$" + kPlainMacros + kReservedMacros + " -D__ASSEMBLER__ x.S", "as -o x.o"},
     .files = {{"x.S", "nop\n"}},
     .concurrent = true,
     .made = {"x.o"}},
    {.name = "Fortran",
     .args = {"-c", "x.f"},
     .lines = {"fproper x.f -fset-qsf-defaults -quiet -dumpbase x.f -o $TMP1", "as -o x.o $TMP1"},
     .files = {{"x.f", "      end\n"}},
     .made = {"x.o"}},
    {.name = "FortranWithCpp",
     .args = {"-c", "x.F"},
     .lines = {"cpp -lang-c" + kVersionDefines + kReservedMacros + " -D_LANGUAGE_FORTRAN -traditional x.F $TMP1",
               "fproper $TMP1 -fset-qsf-defaults -quiet -dumpbase x.F -o $TMP2", "as -o x.o $TMP2"},
     .files = {{"x.F", "      end\n"}},
     .made = {"x.o"}},
    {.name = "FortranIncludeDirectories",
     .args = {"-Iinc", "-S", "x.for"},
     .lines = {"fproper x.for -fset-qsf-defaults -quiet -dumpbase x.f -Iinc -o x.s"},
     .files = {{"x.for", "      end\n"}},
     .made = {"x.s"}},
    {.name = "Ratfor",
     .args = {"-c", "x.r"},
     .lines = {"ratfor -o $TMP1 x.r", "fproper $TMP1 -fset-qsf-defaults -quiet -dumpbase x.r -o $TMP2",
               "as -o x.o $TMP2"},
     .files = {{"x.r", "end\n"}},
     .made = {"x.o"}},
    {.name = "RatforPipe",
     .args = {"-pipe", "-c", "x.r"},
     .lines = {"ratfor x.r", "fproper -fset-qsf-defaults -quiet -dumpbase x.r -o -", "as -o x.o"},
     .files = {{"x.r", "end\n"}},
     .concurrent = true,
     .made = {"x.o"}},
    {.name = "AdaBody",
     .args = {"-c", "x.adb"},
     .lines = {"adx1 -quiet -dumpbase x.adb x.adb -o $TMP1", "as -o x.o $TMP1"},
     .files = {{"x.adb", "null;\n"}},
     .made = {"x.o"}},
    {.name = "AdaOtherSuffixAndOptions",
     .args = {"-c", "-Ia", "-I", "b", "-w", "x.ada", "-o", "y.o"},
     .lines = {"adx1 -Ia -Ib -adxws -quiet -dumpbase x.ada -w -adxO y.o x.ada -o $TMP1", "as -o y.o $TMP1"},
     .files = {{"x.ada", "null;\n"}},
     .made = {"y.o"}},
    {.name = "AdaSpecAssembler",
     .args = {"-S", "x.ads"},
     .lines = {"adx1 -quiet -dumpbase x.ads x.ads -o x.s"},
     .files = {{"x.ads", "null;\n"}},
     .made = {"x.s"}},

    // A header, and standard input.
    {.name = "HeaderPreprocessed",
     .args = {"-E", "x.h"},
     .lines = {"cpp" + kVersionDefines + kPlainMacros + kReservedMacros + " x.h"},
     .files = {{"x.h", kSource}},
     .out = "#kiv:cpp-output c\n# 1 \"x.h\"\nint x;\n"},
    {.name = "HeaderCompiled",
     .args = {"-c", "x.h"},
     .lines = {},
     .files = {{"x.h", kSource}},
     .exit_code = 1,
     .err = "kiv: Compilation of header file requested\n"},
    {.name = "StandardInputPreprocessed",
     .args = {"-E", "-"},
     .lines = {kCppC + " -"},
     .files = {},
     .out = "#kiv:cpp-output c\n# 1 \"<stdin>\"\nint s;\n",
     .stdin_text = "int s;\n"},
    {.name = "StandardInputPreprocessedNamed",
     .args = {"-E", "-", "-o", "s.i"},
     .lines = {kCppC + " - -o s.i"},
     .files = {},
     .made = {"s.i"},
     .stdin_text = "int s;\n"},
    {.name = "StandardInputWithoutE",
     .args = {"-c", "-"},
     .lines = {},
     .files = {},
     .exit_code = 1,
     .err = "kiv: -E required when input is from standard input\n",
     .stdin_text = "int s;\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompileCase. Without it a failing case would be shown as raw bytes instead of by name.
void PrintTo(const CompileCase &c, std::ostream *os) { *os << c.name; }

// Needs no members of its own: it ties the test body to the parameter type, and each case builds
// its run from scratch.
class CompileTest : public ::testing::TestWithParam<CompileCase> {};

// The checks are EXPECT and not ASSERT, so one run reports a wrong exit code, wrong messages,
// wrong tool lines and wrong files together.
TEST_P(CompileTest, ToolArguments) {
  const CompileCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = c.files;
  run.env = c.env;
  run.stdin_text = c.stdin_text;
  RunResult result = run_kiv(run);
  // Printing stderr here shows kiv's own complaint when the exit code is wrong, even in a case
  // that does not compare stderr.
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  // This asks whether a string is present, not whether it is empty: an empty expected string is
  // still compared, and only nullopt skips the check.
  if (c.err) {
    EXPECT_EQ(result.err, *c.err);
  }
  if (c.out) {
    EXPECT_EQ(result.out, *c.out);
  }
  // Only actual is initialised here; expected starts empty and is filled from the case, one word
  // list per tool line.
  std::vector<std::vector<std::string>> expected, actual = result.argvs();
  // Splitting makes the comparison word by word, so an argument that itself contains a blank
  // cannot be written in a case's lines.
  for (const std::string &line : c.lines) expected.push_back(split_words(line));
  if (c.concurrent) {
    // The temporary numbering follows the log order, which a pipeline does
    // not fix; the cases that use this have at most the link step's object.
    std::sort(expected.begin(), expected.end());
    // Only the records are reordered, never the words within one, so argument order is still
    // checked. Both sides end up in the same order, for CPipe as, cpp, cproper, and a tool started
    // twice still shows up as an extra record.
    std::sort(actual.begin(), actual.end());
  }
  // Also fails when a tool was started too often or not at all, since the lists must have equal
  // length.
  EXPECT_EQ(actual, expected);
  // The file name is added to the message because the failed expression alone would not tell which
  // entry of the list was missing.
  for (const std::string &name : c.made) EXPECT_EQ(result.files.count(name), 1u) << name << " not made";
  for (const std::string &name : c.absent) EXPECT_EQ(result.files.count(name), 0u) << name << " made";
}

// TEST_P runs only for the parameters an instantiation supplies, so a new case needs just an entry
// in compile_cases.
E2E_CASES(BuiltinSpecs, CompileTest, compile_cases);

#if defined(KIV_PATH_STYLE_POSIX)
// Nothing is translated on its way to the system: every name kiv hands a tool
// (temporary files, start files, library directories, the search paths of
// the link step, the programs' own paths) is written with "/" alone.
TEST(CompilePosix, NamesHandedToToolsHoldNoBackslash) {
  // The two command lines cover different names: the first passes temporary files between the
  // tools, the second replaces those with a pipeline and takes the multithread library directory.
  // Both go on to link, so that library paths appear too.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-v", "x.c"},
                                               std::vector<std::string>{"-v", "-pipe", "-Zmt", "x.c"}}) {
    KivCase run;
    run.args = args;
    run.files = {{"x.c", kSource}};
    // The second entry names the two search path variables whose values are to be logged with each
    // tool; the loop over record.env below looks at them.
    run.env = {"LIBRARY_PATH=$TC", "KIV_TOOL_LOG_ENV=COMPILER_PATH,LIBRARY_PATH"};
    RunResult result = run_kiv(run);
    // Ends the test at once, since the records of a failed run would say little about how names
    // are written.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> tools = result.tool_names();
    std::sort(tools.begin(), tools.end());  // a pipeline's records come in any order
    // This must hold before the loops below mean anything: with no records they would run zero
    // times and pass. It also shows that each of the four tools was started exactly once.
    ASSERT_EQ(tools, (std::vector<std::string>{"as", "cpp", "cproper", "ld"}));
    // With -v kiv echoes the commands to stderr, so the echo is held to the same rule as the real
    // arguments.
    EXPECT_EQ(result.err.find('\\'), std::string::npos) << result.err;
    // Three places are checked for each tool: the path it was started by, its arguments, and the
    // logged environment values.
    for (const ToolRecord &record : result.records) {
      EXPECT_EQ(record.path.find('\\'), std::string::npos) << record.path;
      for (const std::string &word : record.argv) EXPECT_EQ(word.find('\\'), std::string::npos) << word;
      for (const std::string &word : record.env) EXPECT_EQ(word.find('\\'), std::string::npos) << word;
    }
    // The temporary names are the harness's, in its TMPDIR with a "/".
    for (const ToolRecord &record : result.records) {
      if (record.argv[0] == "cpp") {
        // The argument count tells the two command lines apart. With two arguments cpp ends with
        // its output file, which must have been recognised as a temporary to read $TMP1; with
        // -pipe it writes to stdout, so the source name comes last.
        EXPECT_EQ(record.argv.back(), args.size() == 2 ? "$TMP1" : "x.c");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace e2e
