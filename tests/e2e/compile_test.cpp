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
// The leading space lets this string be appended straight after another piece; the pieces below
// follow the same rule, and a line joined without it would run two words together. These are the
// macros that strict ANSI mode drops: the CAnsi row leaves this piece out and keeps
// kReservedMacros, and FortranWithCpp does the same.
const std::string kPlainMacros = " -D__32BIT__ -D__VYX__ -Di386";
// Each row that starts cpp carries this piece, whatever the language. It repeats -D__32BIT__ and
// -D__VYX__ from kPlainMacros, so an ordinary C line holds both words twice. The repetition is
// part of the expected argument vector, so removing the duplicates here would make those rows
// fail.
const std::string kReservedMacros =
    " -D__32BIT__ -D__VYX__ -D__i386__ -D__i386 -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)";
// The C preprocessor line up to the point where a row adds its own words: switches such as -Zomf
// or -D__MT__, then the input, then the output if there is one. Rows whose switch lands between
// -lang-c and -undef, such as -Iinc or -v, cannot use it and join the pieces themselves. The
// pieces must stay defined above this line, because strings at namespace scope in one source file
// are initialized in the order they are written.
const std::string kCppC = "cpp -lang-c" + kVersionDefines + kPlainMacros + kReservedMacros;
// kVersionDefines does not fit here, because -D__TAVG__ and -D__cplusplus stand between the major
// and the minor version define, so a change of the version numbers has to be made in this string
// too. The final -D__EXCEPTIONS is present by default and goes away under -fno-exceptions; the
// CxxWithoutExceptions row therefore spells its line out instead of using this constant.
const std::string kCppCxx = "cpp -lang-c++ -undef -D__TAVC__=2 -D__TAVG__=2 -D__cplusplus -D__TAVC_MINOR__=8" +
                            kPlainMacros + kReservedMacros + " -D__EXCEPTIONS";
// Here -D__OBJC__ stands between -undef and the version defines, which again rules out
// kVersionDefines and repeats the version numbers. Otherwise the tail is the same as for C, with
// both macro pieces in the same order.
const std::string kCppObjc = "cpp -lang-objc -undef -D__OBJC__ -D__TAVC__=2 -D__TAVC_MINOR__=8" + kPlainMacros +
                             kReservedMacros;
// The link line's head (start file found below LIBRARY_PATH=$TC, in the
// multilib directory "st") and its default libraries.
const std::string kLdStart = styled(" $TC\\st\\crt0.o -L$TC\\st -L$TC");
// The end of the link line, after all objects and the libraries the user named: with -lfoo between
// two inputs, -lfoo keeps its place among the objects and these words still follow. Order and
// repetition count, since -lc and -lkiv are each expected more than once. The OMF link uses the
// same list and adds -lend behind it.
const std::string kLibs = " -lcExt -lstcExt -lsocket -lc_alias -lkiv -lc -lc_app -lc -lkiv -lvyx -los2 -lvyx2";

// One declaration serves for C, C++, Objective-C and preprocessed inputs, because the rows check
// how the tools are started and not what a real compiler makes of the text. It does show in the
// output of the -E rows for x.c and x.h, whose expected standard output ends in "int x;", so those
// rows must change together with this string.
const std::string kSource = "int x;\n";
// The content of z.o, an object that is handed to kiv as an input and that no step of the run
// produces. It is the same marker line that begins the objects the command line tests expect from
// the assembler.
const std::string kObject = "#kiv:object\n";

// The environment of the rows that go on to the link. kLdStart holds only with this value: the
// start file is found as $TC\st\crt0.o, and the multilib directory is searched before $TC itself,
// which gives the two -L words. With -Zmt the directory is mt instead of st. Rows that stop at -c,
// -S or -E do not set it.
const std::vector<std::string> kLink = {"LIBRARY_PATH=$TC"};

// Designated initializers must follow the declaration order of the fields, and a field left out
// keeps its default. $TMP numbers follow the first appearance of each temporary file in a row: in
// CLinked, cpp writes $TMP1, cproper reads it and writes $TMP2, as turns that into $TMP3, and ld
// links $TMP3. An empty command_lines({}) expects that no tool starts, either because nothing is
// left to do, as for x.s under -S, or because kiv stops with status 1. The -pipe rows set
// any_order, since the programs of a pipeline run at the same time and may record themselves in
// any order.
const KivRow compile_cases[] = {
    // C, every stopping point.
    {.name = "CObject",
     .run = {.args = {"-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                                          "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "CObjectNamed",
     .run = {.args = {"-c", "x.c", "-o", "y.o"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                                          "as -o y.o $TMP2"}),
                .made = {"y.o"},
                .absent = {"x.o"}}},
    {.name = "CAssembler",
     .run = {.args = {"-S", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o x.s"}),
                .made = {"x.s"}}},
    {.name = "CAssemblerNamed",
     .run = {.args = {"-S", "x.c", "-o", "y.s"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o y.s"}),
                .made = {"y.s"},
                .absent = {"x.s"}}},
    {.name = "CPreprocessToStdout",
     .run = {.args = {"-E", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "#kiv:cpp-output c\n# 1 \"x.c\"\nint x;\n",
                .err = "",
                .records = command_lines({kCppC + " x.c"})}},
    {.name = "CPreprocessNamed",
     .run = {.args = {"-E", "x.c", "-o", "y.i"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c -o y.i"}),
                .made = {"y.i"}}},
    {.name = "CPipe",
     .run = {.args = {"-pipe", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c", "cproper -quiet -dumpbase x.c -o -", "as -o x.o"}),
                .any_order = true,
                .made = {"x.o"}}},
    {.name = "CSaveTemps",
     .run = {.args = {"-save-temps", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c x.i",
                                          "cproper x.i -quiet -dumpbase x.c -o x.s",
                                          "as -o x.o x.s"}),
                .made = {"x.i", "x.s", "x.o"}}},
    {.name = "CSaveTempsIgnoresPipe",
     .run = {.args = {"-pipe", "-save-temps", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "kiv: Warning: -pipe ignored since -save-temps specified\n",
                .records = command_lines({kCppC + " x.c x.i",
                                          "cproper x.i -quiet -dumpbase x.c -o x.s",
                                          "as -o x.o x.s"}),
                .made = {"x.i", "x.s", "x.o"}}},
    {.name = "COptionsReachTheirTools",
     .run = {.args = {"-O2", "-g", "-DFOO", "-Iinc", "-Wall", "-Wp,-dD", "-Wa,-a,-b", "-c", "x.c"},
             .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"cpp -lang-c -Iinc" + kVersionDefines + kPlainMacros + kReservedMacros +
                         " -D__OPTIMIZE__ -g -Wall -DFOO -dD x.c $TMP1",
                     "cproper $TMP1 -quiet -dumpbase x.c -g -O2 -Wall -o $TMP2",
                     "as -a -b -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "CLastOptimisationLevelWins",
     .run = {.args = {"-O2", "-O0", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -O2 -O0 -o $TMP2",
                                          "as -o x.o $TMP2"})}},
    {.name = "CAnsi",
     .run = {.args = {"-ansi", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect =
         {.out = "",
          .err = "",
          .records = command_lines(
              {"cpp -lang-c89" + kVersionDefines + " -trigraphs -D__STRICT_ANSI__" +
                   kReservedMacros + " x.c $TMP1",
               // Once through "%{a*}" (every switch beginning with "a") and once through "%{ansi}".
               "cproper $TMP1 -quiet -dumpbase x.c -ansi -ansi -o $TMP2", "as -o x.o $TMP2"})}},
    // Standard output and error are not compared: the echo has its own test.
    {.name = "CVerboseOptionsOfTools",
     .run = {.args = {"-v", "-S", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.records = command_lines({"cpp -lang-c -v" + kVersionDefines + kPlainMacros +
                                              kReservedMacros + " x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -version -o x.s"})}},
    {.name = "CVersionFromV",
     .run = {.args = {"-V2.7.2", "-S", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"cpp -lang-c -undef -D__TAVC__=2 -D__TAVC_MINOR__=7" +
                                              kPlainMacros + kReservedMacros + " x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o x.s"})}},
    {.name = "COmfObject",
     .run = {.args = {"-Zomf", "-c", "x.c"}, .files = {{"x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " -Zomf x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                                          "as -Zomf -o x.obj $TMP2"}),
                .made = {"x.obj"},
                .absent = {"x.o"}}},
    {.name = "CLanguageFromX",
     .run = {.args = {"-c", "-x", "c", "x.src"}, .files = {{"x.src", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.src $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                                          "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "CDirectoryLeftOutOfBaseName",
     .run = {.args = {"-c", "sub/x.c"}, .files = {{"sub/x.c", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " sub/x.c $TMP1",
                                          "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                                          "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    // Linking: a temporary object per input, the link line with start file,
    // library directories, the objects in input order and the libraries.
    {.name = "CLinked",
     .run = {.args = {"x.c"}, .files = {{"x.c", kSource}}, .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                     "as -o $TMP3 $TMP2", "ld -o x.exe" + kLdStart + " $TMP3" + kLibs}),
                .made = {"x.exe"},
                .absent = {"x.o"}}},
    {.name = "CLinkedNamed",
     .run = {.args = {"x.c", "-o", "prog.exe"}, .files = {{"x.c", kSource}}, .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                     "as -o $TMP3 $TMP2", "ld -o prog.exe" + kLdStart + " $TMP3" + kLibs}),
                .made = {"prog.exe"},
                .absent = {"x.exe"}}},
    {.name = "SeveralInputsLinked",
     .run = {.args = {"x.c", "y.s", "-lfoo", "z.o", "w.c"},
             .files = {{"x.c", kSource}, {"y.s", "nop\n"}, {"z.o", kObject}, {"w.c", "int w;\n"}},
             .env = kLink},
     .expect =
         {.out = "",
          .err = "",
          .records = command_lines(
              {kCppC + " x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
               "as -o $TMP3 $TMP2", "as -o $TMP4 y.s",
               // "%g.i" and "%g.s" name the same files for every input, "%u" a new one each time.
               kCppC + " w.c $TMP1", "cproper $TMP1 -quiet -dumpbase w.c -o $TMP2",
               "as -o $TMP5 $TMP2",
               "ld -o x.exe" + kLdStart + " $TMP3 $TMP4 -lfoo z.o $TMP5" + kLibs}),
          .made = {"x.exe"}}},
    {.name = "SeveralInputsLinkedSaveTemps",
     .run = {.args = {"-save-temps", "x.c", "w.c"},
             .files = {{"x.c", kSource}, {"w.c", "int w;\n"}},
             .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " x.c x.i", "cproper x.i -quiet -dumpbase x.c -o x.s", "as -o x.o x.s",
                     kCppC + " w.c w.i", "cproper w.i -quiet -dumpbase w.c -o w.s", "as -o w.o w.s",
                     "ld -o x.exe" + kLdStart + " x.o w.o" + kLibs}),
                .made = {"x.i", "x.s", "x.o", "w.i", "w.s", "w.o", "x.exe"}}},
    {.name = "SeveralInputsLinkedPipe",
     .run = {.args = {"-pipe", "x.c", "z.o"},
             .files = {{"x.c", kSource}, {"z.o", kObject}},
             .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppC + " x.c", "cproper -quiet -dumpbase x.c -o -",
                                          "as -o $TMP1",
                                          "ld -o x.exe" + kLdStart + " $TMP1 z.o" + kLibs}),
                .any_order = true,
                .made = {"x.exe"}}},
    {.name = "OmfLinked",
     .run = {.args = {"-Zomf", "x.c"}, .files = {{"x.c", kSource}}, .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " -Zomf x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                     "as -Zomf -o $TMP3 $TMP2",
                     styled("vyxomfld -o x.exe $TC\\st\\crt0.obj -L$TC\\st -L$TC $TMP3") + kLibs +
                         " -lend"}),
                .made = {"x.exe"}}},
    {.name = "MultithreadLibraryDirectory",
     .run = {.args = {"-Zmt", "x.c"}, .files = {{"x.c", kSource}}, .env = kLink},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppC + " -D__MT__ x.c $TMP1", "cproper $TMP1 -quiet -dumpbase x.c -o $TMP2",
                     "as -o $TMP3 $TMP2",
                     styled("ld -o x.exe $TC\\mt\\crt0.o -L$TC\\mt -L$TC $TMP3") + kLibs}),
                .made = {"x.exe"}}},
    // The other languages.
    {.name = "CxxObject",
     .run = {.args = {"-c", "x.cpp"}, .files = {{"x.cpp", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({kCppCxx + " x.cpp $TMP1",
                                          "cproperplus $TMP1 -quiet -dumpbase x.cc -o $TMP2",
                                          "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "CxxWithoutExceptions",
     .run = {.args = {"-fno-exceptions", "-S", "x.C"}, .files = {{"x.C", kSource}}},
     .expect =
         {.out = "",
          .err = "",
          .records = command_lines(
              {"cpp -lang-c++ -undef -D__TAVC__=2 -D__TAVG__=2 -D__cplusplus -D__TAVC_MINOR__=8" +
                   kPlainMacros + kReservedMacros + " x.C $TMP1",
               "cproperplus $TMP1 -quiet -dumpbase x.cc -fno-exceptions -o x.s"}),
          .made = {"x.s"}}},
    {.name = "CxxPreprocessed",
     .run = {.args = {"-c", "x.ii"}, .files = {{"x.ii", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"cproperplus x.ii -quiet -o $TMP1", "as -o x.o $TMP1"}),
                .made = {"x.o"}}},
    {.name = "CPreprocessed",
     .run = {.args = {"-c", "x.i"}, .files = {{"x.i", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"cproper x.i -quiet -o $TMP1", "as -o x.o $TMP1"}),
                .made = {"x.o"}}},
    {.name = "ObjectiveC",
     .run = {.args = {"-c", "x.m"}, .files = {{"x.m", kSource}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {kCppObjc + " x.m $TMP1",
                     "cproperobj $TMP1 -quiet -dumpbase x.m -lang-objc -o $TMP2",
                     "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "Assembler",
     .run = {.args = {"-c", "x.s"}, .files = {{"x.s", "nop\n"}}},
     .expect =
         {.out = "", .err = "", .records = command_lines({"as -o x.o x.s"}), .made = {"x.o"}}},
    {.name = "AssemblerNamedOutput",
     .run = {.args = {"-c", "x.s", "-o", "y.o"}, .files = {{"x.s", "nop\n"}}},
     .expect =
         {.out = "", .err = "", .records = command_lines({"as -o y.o x.s"}), .made = {"y.o"}}},
    {.name = "AssemblerNothingToDoUnderS",
     .run = {.args = {"-S", "x.s"}, .files = {{"x.s", "nop\n"}}},
     .expect = {.out = "", .err = "", .records = command_lines({})}},
    {.name = "AssemblerWithCpp",
     .run = {.args = {"-c", "x.S"}, .files = {{"x.S", "nop\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"cpp -lang-asm -undef -$" + kPlainMacros +
                                              kReservedMacros + " -D__ASSEMBLER__ x.S $TMP1",
                                          "as -o x.o $TMP1"}),
                .made = {"x.o"}}},
    {.name = "AssemblerWithCppPipe",
     .run = {.args = {"-pipe", "-c", "x.S"}, .files = {{"x.S", "nop\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"cpp -lang-asm -undef -$" + kPlainMacros +
                                              kReservedMacros + " -D__ASSEMBLER__ x.S",
                                          "as -o x.o"}),
                .any_order = true,
                .made = {"x.o"}}},
    {.name = "Fortran",
     .run = {.args = {"-c", "x.f"}, .files = {{"x.f", "      end\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"fproper x.f -fset-qsf-defaults -quiet -dumpbase x.f -o $TMP1",
                     "as -o x.o $TMP1"}),
                .made = {"x.o"}}},
    {.name = "FortranWithCpp",
     .run = {.args = {"-c", "x.F"}, .files = {{"x.F", "      end\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"cpp -lang-c" + kVersionDefines + kReservedMacros +
                         " -D_LANGUAGE_FORTRAN -traditional x.F $TMP1",
                     "fproper $TMP1 -fset-qsf-defaults -quiet -dumpbase x.F -o $TMP2",
                     "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "FortranIncludeDirectories",
     .run = {.args = {"-Iinc", "-S", "x.for"}, .files = {{"x.for", "      end\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"fproper x.for -fset-qsf-defaults -quiet -dumpbase x.f -Iinc -o x.s"}),
                .made = {"x.s"}}},
    {.name = "Ratfor",
     .run = {.args = {"-c", "x.r"}, .files = {{"x.r", "end\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"ratfor -o $TMP1 x.r",
                     "fproper $TMP1 -fset-qsf-defaults -quiet -dumpbase x.r -o $TMP2",
                     "as -o x.o $TMP2"}),
                .made = {"x.o"}}},
    {.name = "RatforPipe",
     .run = {.args = {"-pipe", "-c", "x.r"}, .files = {{"x.r", "end\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"ratfor x.r",
                                          "fproper -fset-qsf-defaults -quiet -dumpbase x.r -o -",
                                          "as -o x.o"}),
                .any_order = true,
                .made = {"x.o"}}},
    {.name = "AdaBody",
     .run = {.args = {"-c", "x.adb"}, .files = {{"x.adb", "null;\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"adx1 -quiet -dumpbase x.adb x.adb -o $TMP1", "as -o x.o $TMP1"}),
                .made = {"x.o"}}},
    {.name = "AdaOtherSuffixAndOptions",
     .run = {.args = {"-c", "-Ia", "-I", "b", "-w", "x.ada", "-o", "y.o"},
             .files = {{"x.ada", "null;\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines(
                    {"adx1 -Ia -Ib -adxws -quiet -dumpbase x.ada -w -adxO y.o x.ada -o $TMP1",
                     "as -o y.o $TMP1"}),
                .made = {"y.o"}}},
    {.name = "AdaSpecAssembler",
     .run = {.args = {"-S", "x.ads"}, .files = {{"x.ads", "null;\n"}}},
     .expect = {.out = "",
                .err = "",
                .records = command_lines({"adx1 -quiet -dumpbase x.ads x.ads -o x.s"}),
                .made = {"x.s"}}},
    // A header, and standard input.
    {.name = "HeaderPreprocessed",
     .run = {.args = {"-E", "x.h"}, .files = {{"x.h", kSource}}},
     .expect = {.out = "#kiv:cpp-output c\n# 1 \"x.h\"\nint x;\n",
                .err = "",
                .records = command_lines(
                    {"cpp" + kVersionDefines + kPlainMacros + kReservedMacros + " x.h"})}},
    {.name = "HeaderCompiled",
     .run = {.args = {"-c", "x.h"}, .files = {{"x.h", kSource}}},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: Compilation of header file requested\n",
                .records = command_lines({})}},
    {.name = "StandardInputPreprocessed",
     .run = {.args = {"-E", "-"}, .files = {}, .stdin_text = "int s;\n"},
     .expect = {.out = "#kiv:cpp-output c\n# 1 \"<stdin>\"\nint s;\n",
                .err = "",
                .records = command_lines({kCppC + " -"})}},
    {.name = "StandardInputPreprocessedNamed",
     .run = {.args = {"-E", "-", "-o", "s.i"}, .files = {}, .stdin_text = "int s;\n"},
     .expect =
         {.out = "", .err = "", .records = command_lines({kCppC + " - -o s.i"}), .made = {"s.i"}}},
    {.name = "StandardInputWithoutE",
     .run = {.args = {"-c", "-"}, .files = {}, .stdin_text = "int s;\n"},
     .expect = {.exit_code = 1,
                .out = "",
                .err = "kiv: -E required when input is from standard input\n",
                .records = command_lines({})}},
};

E2E_ROWS(BuiltinSpecs, CompileTest, ToolArguments, compile_cases);

#if defined(KIV_PATH_STYLE_POSIX)
// Nothing is translated on its way to the system: every name kiv hands a tool
// (temporary files, start files, library directories, the search paths of
// the link step, the programs' own paths) is written with "/" alone.
TEST(CompilePosix, NamesHandedToToolsHoldNoBackslash) {
  // The two command lines take different routes to the same program. The first passes its results
  // through temporary files and uses the default library directory; the second joins the tools by
  // pipes and uses the multi-thread directory. Both carry -v, so that the commands kiv echoes on
  // standard error can be checked as well. The element type is written out because the loop needs
  // a list of vectors, and that list lives until the loop ends, so the reference stays valid.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-v", "x.c"},
                                               std::vector<std::string>{"-v", "-pipe", "-Zmt", "x.c"}}) {
    // A new case for each command line, so that no file, variable or argument of the first run
    // reaches the second.
    KivCase run;
    run.args = args;
    run.files = {{"x.c", kSource}};
    // LIBRARY_PATH makes the start file and the library directories come from $TC, which puts
    // found paths on the ld line for the checks below. The second entry names the two search path
    // variables whose values are examined through record.env; a further variable to be checked has
    // to be added to this comma-separated list.
    run.env = {"LIBRARY_PATH=$TC", "KIV_TOOL_LOG_ENV=COMPILER_PATH,LIBRARY_PATH"};
    // The table rows state a complete expectation, whereas this test looks for one character in
    // everything kiv hands over, so it takes the raw result and examines the records itself.
    RunResult result = run_kiv(run);
    // An assertion and not an expectation: a run that failed early could leave few records or
    // none, and the searches below would then pass without having looked at anything. A failure
    // here ends the whole test, so the second command line is not tried after the first one fails.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // A copy of the names, so that sorting it leaves the records in the order they were made.
    std::vector<std::string> tools = result.tool_names();
    std::sort(tools.begin(), tools.end());  // a pipeline's records come in any order
    // The expected names are in alphabetical order to match the sorted copy. Comparing whole
    // vectors also fixes the number of runs: each of the four tools must have started exactly
    // once, so a second cpp or a missing ld fails here. This guarantees that the loops below see
    // every stage, including the link with its start file and library directories.
    ASSERT_EQ(tools, (std::vector<std::string>{"as", "cpp", "cproper", "ld"}));
    // Under -v this text holds the commands as kiv shows them, a separate place where a path could
    // be written in the other style. The character literal is a single backslash, and npos means
    // that none was found. On failure the whole text is printed, because the position alone would
    // not tell which command was wrong.
    EXPECT_EQ(result.err.find('\\'), std::string::npos) << result.err;
    // Each record is searched in three places: the path the program was started by, its arguments,
    // and the logged environment. These are expectations, so one run reports every offending word
    // and not just the first.
    for (const ToolRecord &record : result.records) {
      // The path comes from kiv's own search for the program, where a directory prefix and a tool
      // name are joined, so it can go wrong even when all arguments are right.
      EXPECT_EQ(record.path.find('\\'), std::string::npos) << record.path;
      // For ld this covers the start file and the -L directories, and for the other tools the
      // names of temporary files. The search starts at argv[0], the tool's own name.
      for (const std::string &word : record.argv) EXPECT_EQ(word.find('\\'), std::string::npos) << word;
      // The search paths reach the tools as whole lists, so one backslash in any element of such a
      // list makes the entry fail.
      for (const std::string &word : record.env) EXPECT_EQ(word.find('\\'), std::string::npos) << word;
    }
    // The temporary names are the harness's, in its TMPDIR with a "/".
    for (const ToolRecord &record : result.records) {
      // Only the preprocessor is examined, since its last word differs between the two routes.
      // argv[0] is compared as a bare name; the full location of the program is in record.path.
      // The assertion on the tool names has already made sure that there is exactly one such
      // record, so this check cannot be skipped unnoticed.
      if (record.argv[0] == "cpp") {
        // The number of words tells the two command lines apart. {"-v", "x.c"} has two, so cpp
        // ends with its output file, shown as $TMP1; the other has four and uses -pipe, so cpp
        // writes to the pipe and its last word is the input x.c. A command line added to the loop
        // must fit this rule: a two-word one with -pipe, for example, would wrongly be expected to
        // end in $TMP1.
        EXPECT_EQ(record.argv.back(), args.size() == 2 ? "$TMP1" : "x.c");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace e2e
