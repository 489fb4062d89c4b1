// Specs through the real binary: the dump of the built-in specs and reading
// it back, the specs file reader's fatal errors and progress lines, and what
// a specs file changes: multilib answers, accepted switches, compiler rules,
// %include, %include_noerr and %rename.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace e2e {
namespace {

using Words = std::vector<std::string>;

// specs_row appends this source to a row's files, so a row can name x.c in its arguments without
// listing it. The body is one declaration, which gives the specs something to compile without
// depending on headers.
const CaseFile x_c = {"x.c", "int x;\n"};

// The built-in spec list, in list order.
const std::pair<const char *, const char *> builtin_specs[] = {
    {"asm", "%{Zomf} %{s:-Zstrip}"},
    {"asm_final", ""},
    {"cpp", 
     "%{posix:-D_POSIX_SOURCE} %{Zmt:-D__MT__} %{Zomf} %{ZC++-comments} %{Zc++-comments} %{pg:-D__GPROF__}"
     " %{mepilogue:-D__EPILOGUE__}"},
    {"cproper", "%(cproper_spec) "},
    {"cproperplus", ""},
    {"endfile", ""},
    {"link", 
     "%{Zexe} %{Zstack*} %{Zmap*} %{Zomf:%{Zdll}}%{!o*:-o %b.%{Zdll:dll}%{!Zdll:exe}} %{static:%{Zcrtdll=*"
     ":%e-static and -Zcrtdll are incompatible}}%{Zdll:%{Zexe:%e-Zdll and -Zexe are incompatible}}%{Zso:%{"
     "!Zsys:%e-Zso requires -Zsys}}%{Zso:%{!Zdll:%e-Zso requires -Zdll}}%{Zno-rte:%{!Zdll:%e-Zno-rte requi"
     "res -Zdll}}%{Zno-rte:%{!Zomf:%e-Zno-rte requires -Zomf}}%{Zno-rte:%{Zsys:%e-Zno-rte and -Zsys are in"
     "compatible}}%{Zno-rte:%{Zso:%e-Zno-rte and -Zso are incompatible}}%{Zno-rte:%{Zcrtdll=*:%e-Zcrtdll a"
     "nd -Zno-rte are incompatible}}%{Zno-rte:%{Zmt:%e-Zmt and -Zno-rte are incompatible}}%{Zsys:%{Zcrtdll"
     "=*:%e-Zcrtdll and -Zsys are incompatible}}%{Zsys:%{!Zomf:%e-Zsys requires -Zomf}}%{Zsys:%{Zbsd-signa"
     "ls:%e-Zbsd-signals and -Zsys are incompatible}}%{Zsys:%{Zsysv-signals:%e-Zsysv-signals and -Zsys are"
     " incompatible}}%{Zbsd-signals:%{Zsysv-signals:%e-Zbsd-signals and -Zsysv-signals are incompatible}}%"
     "{Zsmall-conv:%{Zcrtdll=*:%e-Zsmall-conv and -Zcrtdll are incompatible}}"},
    {"lib", 
     "%{g*:-lg} %{p:-lc_p}%{pg:-lc_p} -lc %{Zdll:%{Zso:-lc_dllso}%{Zno-rte:-lc_dllnrt}%{!Zso:%{!Zno-rte:-l"
     "c_dllrt}}}%{!Zdll:-lc_app%{pg:_p}} %{p:-lc_p}%{pg:-lc_p} -lc"},
    {"libkiv", "-lkiv%{pg:_p}"},
    {"startfile", 
     "%{Zdll:dll0%O%s}%{!Zdll:%{pg:gcrt0%O%s}%{!pg:%{pn:gcrt0%O%s}%{!pn:%{p:mcrt0%O%s}%{!p:crt0%O%s}}} %{Z"
     "sysv-signals:sigsysv%O%s} %{Zbsd-signals:sigbsd%O%s} %{Zbin-files:binmode%O%s}%{Zsmall-conv:smallcnv"
     "%O%s}}"},
    {"switches_need_spaces", ""},
    {"signed_char", "%{funsigned-char:-D__CHAR_UNSIGNED__}"},
    {"predefines", "-D__32BIT__ -D__VYX__ -Di386  -Asystem(unix) -Asystem(vyx) -Acpu(i386) -Amachine(i386)"},
    {"cross_compile", "0"},
    {"version", "2.8.1"},
    {"multilib", "st !Zmt;mt Zmt;"},
    {"multilib_defaults", ""},
    {"multilib_extra", ""},
    {"multilib_matches", "Zmts Zmt;Zmtd Zmt;Zmt Zmt;"},
    {"cpp_cpu", 
     "-Di386  -Asystem(unix) -Acpu(i386) -Amachine(i386) %{mcpu=i486:-Di486} %{m486:-Di486} %{mpentium:-Dp"
     "entium -Di586} %{mcpu=pentium:-Dpentium -Di586} %{mpentiumpro:-Dpentiumpro -Di686} %{mcpu=pentiumpro"
     ":-Dpentiumpro -Di686}"},
    {"cproper_cpu", 
     "%{!mcpu*: %{m386:-mcpu=i386 -march=i386} %{mno-486:-mcpu=i386 -march=i386} %{m486:-mcpu=i486 -march="
     "i486} %{mno-386:-mcpu=i486 -march=i486} %{mno-pentium:-mcpu=i486 -march=i486} %{mpentium:-mcpu=penti"
     "um} %{mno-pentiumpro:-mcpu=pentium} %{mpentiumpro:-mcpu=pentiumpro}}"},
};

// Builds the exact text -dumpspecs should print: for each entry a line with the starred name and a
// colon, the value, and an empty line. An entry with an empty value, such as asm_final, still gets
// its value line, giving "*asm_final:\n\n\n". The result is compared whole, so the order of
// builtin_specs and the trailing blank in cproper count. The parameter stands in for the value of
// the version entry alone, as with -V2.7.2.
std::string builtin_dump(const std::string &version = "2.8.1") {
  std::string dump;
  for (const auto &[name, value] : builtin_specs) {
    // The name is wrapped in std::string so that == compares characters, not pointers. The
    // parentheses keep the conditional apart from the surrounding +, and its two arms, a
    // std::string and a const char *, meet as std::string.
    dump += std::string("*") + name + ":\n" + (std::string(name) == "version" ? version : value) + "\n\n";
  }
  return dump;
}

// The arguments with these files and x.c; the expectation, and the tools'
// words that must be among their arguments.
KivRow specs_row(const char *name, Words args, std::vector<CaseFile> files, KivExpect expect,
                 std::vector<std::pair<std::string, std::string>> gets = {}) {
  // files is a by-value copy, so adding to it leaves the caller's list alone. x.c goes in last,
  // after the row's own files; a row that listed x.c itself would have it twice.
  files.push_back(x_c);
  // This overwrites whatever gets the expectation already held, so tool words belong in the last
  // argument of specs_row, not in the KivExpect passed to it.
  expect.gets = std::move(gets);
  return {.name = name,
          .run = {.args = std::move(args), .files = std::move(files)},
          .expect = std::move(expect)};
}

// The expectation of a compilation that prints nothing on standard output and exactly err on
// standard error. With the default argument a stray warning therefore fails the row. The exit code
// keeps KivExpect's default.
KivExpect runs(std::string err = "", std::optional<std::vector<Words>> records = std::nullopt) {
  KivExpect expect;
  expect.out = "";
  expect.err = std::move(err);
  // Left unset, records says nothing about the tool runs, and a row can name single words through
  // gets instead. A given list holds whole argument vectors, tool name first, such as {"as", "-o",
  // "x.o", "x.foo"}.
  expect.records = std::move(records);
  return expect;
}

// The name here must stay the same as the one in use_user below and in the rows that spell the
// option out as "-specs" "u.specs"; otherwise kiv would look for a file the row never wrote.
CaseFile user(std::string content) { return {"u.specs", std::move(content)}; }
const std::string use_user = "-specs=u.specs";

// ---- The dump ---------------------------------------------------------------

const KivRow dump_cases[] = {
    specs_row("BuiltIn", {"-dumpspecs"}, {}, answer(builtin_dump())),
    specs_row("VersionBefore", {"-V2.7.2", "-dumpspecs"}, {}, answer(builtin_dump("2.7.2"))),
    // Answered in the first pass: no specs file is read for it. The posix
    // style answers once the specs are read: it shows the specs in force.
    specs_row("SpecsFileNotRead", {"-specs=u.specs", "-dumpspecs", "-specs", "u.specs"},
              {user("*asm:\nchanged\n\n")},
              answer(posix_style ? replace_all(builtin_dump(), "*asm:\n%{Zomf} %{s:-Zstrip}\n",
                                               "*asm:\nchanged\n")
                                 : builtin_dump())),
};

// In the posix arm of SpecsFileNotRead, replace_all swaps the name and value lines of asm and
// leaves the empty line after them, so the expected entry is "*asm:\nchanged\n\n". Its search text
// repeats the asm value from builtin_specs: if that value changes there, it must change here too,
// or nothing is replaced.
E2E_ROWS(E2e, SpecsDump, Prints, dump_cases);

// The dump read back as the main specs file (found as "specs" along the
// start-file prefixes) defines the same specs: the tools of a compilation and
// link get the same argument vectors as with the built-in specs.
TEST(SpecsDumpReadBack, SameCommands) {
  // The first run gets the dump as kiv really prints it. That output, not the text from
  // builtin_dump, is what the later runs read as a specs file.
  KivCase dump_run;
  dump_run.args = {"-dumpspecs"};
  RunResult dump = run_kiv(dump_run);
  // These are assertions that end the test, since the steps below write dump.out to files and
  // would only report follow-on failures if the dump were wrong.
  ASSERT_EQ(dump.exit_code, 0);
  ASSERT_EQ(dump.out, builtin_dump());

  // Shows that d/specs is really taken as the main specs file: the first progress line names it
  // where "Using builtin specs." would stand. Without this check the comparison below could pass
  // with the file ignored and the built-in specs used throughout.
  KivCase verbose;
  verbose.args = {"-Bd/", "-v"};
  verbose.files = {{"d/specs", dump.out}};
  check_kiv(verbose, answer("", styled("Reading specs from d\\specs\nkiv version 2.8.1\n")));

  // Built-in, as the main specs file, and as a user specs file on top.
  std::vector<std::vector<Words>> vectors;
  // The order of the names fixes the indices used after the loop. "d/other" holds the same text
  // under a name kiv does not look for, so that run uses the built-in specs and gives the
  // reference, vectors[0]. "d/specs" is found through -Bd/, and "u.specs" is read through its
  // option.
  for (const char *file : {"d/other", "d/specs", "u.specs"}) {
    KivCase run;
    run.reach = ToolReach::b_option;
    // The arguments are the same in the three runs, so a difference between the vectors can come
    // from the specs. -Zmt selects conditional parts, such as %{Zmt:-D__MT__} in cpp, and without
    // -c the run goes on to the link, which brings in the link specs as well.
    run.args = {"-Bd/", "-Zmt", "-O2", "x.c", "-lm"};
    // file is a const char *, so the other side is made a std::string to compare the text and not
    // the addresses.
    if (file == std::string("u.specs")) run.args.push_back("-specs=u.specs");
    // d/.keep makes the directory d exist in the u.specs run too, where no other file is put below
    // it and -Bd/ would otherwise name nothing.
    run.files = {{file, dump.out}, x_c, {"d/.keep", ""}};
    RunResult result = run_kiv(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Pinning the four tools keeps the comparison meaningful: runs that started no tool would have
    // equal, empty vectors.
    EXPECT_EQ(result.tool_names(), (Words{"cpp", "cproper", "as", "ld"}));
    // The checks above do not end the test, so this line is reached in each round even after a
    // failure, and the indices 1 and 2 below stay valid.
    vectors.push_back(result.argvs());
  }
  EXPECT_EQ(vectors[1], vectors[0]);
  EXPECT_EQ(vectors[2], vectors[0]);
}

// ---- Fatal errors of the reader ---------------------------------------------

const KivRow fatal_cases[] = {
    specs_row("IncludeWithoutClosingAngle", {use_user, "-c", "x.c"}, {user("%include <x\n")},
              fatal("specs %include syntax malformed after 11 characters")),
    specs_row("IncludeBlankAfterClosingAngle", {use_user, "-c", "x.c"}, {user("%include <x> \n")},
              fatal("specs %include syntax malformed after 11 characters")),
    specs_row("IncludeWithoutOpeningAngle", {use_user, "-c", "x.c"}, {user("%include_noerr x>\n")},
              fatal("specs %include syntax malformed after 17 characters")),
    specs_row("IncludeAfterEntryAndBlanks", {use_user, "-c", "x.c"},
              {user("*a:\nb\n\n%include  \t<x\n")},
              fatal("specs %include syntax malformed after 20 characters")),
    specs_row("RenameOldNameNotLetter", {use_user, "-c", "x.c"}, {user("%rename 1cpp x\n")},
              fatal("specs %rename syntax malformed after 8 characters")),
    specs_row("RenameLineEndsAfterOldName", {use_user, "-c", "x.c"}, {user("%rename cpp\n")},
              fatal("specs %rename syntax malformed after 11 characters")),
    specs_row("RenameNewNameNotLetter", {use_user, "-c", "x.c"}, {user("%rename cpp  _x\n")},
              fatal("specs %rename syntax malformed after 13 characters")),
    specs_row("RenameNewNameNotAtLineEnd", {use_user, "-c", "x.c"}, {user("%rename cpp x y\n")},
              fatal("specs %rename syntax malformed after 13 characters")),
    specs_row("RenameUnknownSpec", {use_user, "-c", "x.c"}, {user("%rename nosuch x\n")},
              fatal("specs nosuch spec was not found to be renamed")),
    specs_row("UnknownDirective", {use_user, "-c", "x.c"}, {user("*a:\nb\n\n%define x\n")},
              fatal("specs unknown % command after 7 characters")),
    specs_row("IncludeWithoutBlank", {use_user, "-c", "x.c"}, {user("%include<x>\n")},
              fatal("specs unknown % command after 0 characters")),
    specs_row("LineWithoutColon", {use_user, "-c", "x.c"}, {user("junk\n")},
              fatal("specs file malformed after 4 characters")),
    // A null character would cut a name or a body short: the file is refused.
    specs_row("NullInName", {use_user, "-c", "x.c"}, {user(std::string("\0*cpp:\n-DX \n\n", 13))},
              fatal("specs file malformed after 0 characters")),
    specs_row("NullInBody", {use_user, "-c", "x.c"}, {user(std::string("*cpp:\n-DX\0Y\n\n", 13))},
              fatal("specs file malformed after 9 characters")),
    specs_row("LineWithoutColonAfterEntry", {use_user, "-c", "x.c"},
              {user("*a:\nb\n\nnext line\n")}, fatal("specs file malformed after 16 characters")),
    specs_row("NameAtEndOfText", {use_user, "-c", "x.c"}, {user("*cpp:")},
              fatal("specs file malformed after 5 characters")),
    specs_row("BodyIsLastCharacter", {use_user, "-c", "x.c"}, {user("*cpp:\nx")},
              fatal("specs file malformed after 6 characters")),
    specs_row("TwoEmptyLinesAfterBody", {use_user, "-c", "x.c"}, {user("*a:\nb\n\n\n*c:\nd\n")},
              fatal("specs file malformed after 6 characters")),
    // In a main specs file a "%" line is an entry without a colon.
    specs_row("DirectiveInMainFile", {"-Bd/", "-c", "x.c"}, {{"d/specs", "%include <x>\n"}},
              fatal("specs file malformed after 12 characters")),
    specs_row("MissingFile", {"-specs", "gone.specs", "-c", "x.c"}, {},
              fatal("gone.specs: No such file or directory")),
    specs_row("MissingIncludedFile", {use_user, "-c", "x.c"}, {user("%include <gone.specs>\n")},
              fatal("gone.specs: No such file or directory")),
    // A file that includes itself would be read without end.
    specs_row(
        "IncludesItself", {"-specs=self.specs", "-c", "x.c"},
        {{"self.specs", "*a:\nb\n\n%include <self.specs>\n"}},
        fatal(
            "specs file self.specs is nested more than 64 levels deep (does it include itself?)")),
    specs_row(
        "IncludesItselfThroughAnother", {use_user, "-c", "x.c"},
        {user("%include <v.specs>\n"), {"v.specs", "%include <u.specs>\n"}},
        fatal("specs file u.specs is nested more than 64 levels deep (does it include itself?)")),
};

// The counts in the messages are offsets into the file's text. For %include they are two more than
// the offset where `<' is looked for: in "%include <x" that is 9, giving 11, and in
// "%include_noerr x>" it is 15, giving 17. For %rename they are the place where reading stopped:
// in "%rename cpp  _x" the underscore is at 13. Text before the directive counts too: "*a:\nb\n\n"
// is 7 characters, hence 7 for UnknownDirective. The rows with a null character pass the length 13
// to std::string, since the literal alone would end at the null.
E2E_ROWS(E2e, SpecsFatal, Stops, fatal_cases);

// ---- Progress lines under -v ------------------------------------------------

const KivRow verbose_cases[] = {
    specs_row("BuiltIn", {"-v"}, {}, answer("", "Using builtin specs.\nkiv version 2.8.1\n")),
    // %include reads the name as written when the lookup fails, %include_noerr
    // does not.
    specs_row(
        "UserFileDirectives", {"-v", use_user},
        {user("%include <inc.specs>\n%include_noerr <gone.specs>\n%include_noerr <inc.specs>\n"
              "%rename cpp old_cpp\n%rename asm asm\n"),
         {"inc.specs", "*x:\ny\n\n"}},
        answer("",
               "Using builtin specs.\nReading specs from u.specs\nReading specs from inc.specs\n"
               "Could not find specs file gone.specs\nCould not find specs file inc.specs\n"
               "rename spec cpp to old_cpp\nkiv version 2.8.1\n")),
    // Files named by directives and by -specs are looked for along the
    // start-file prefixes first.
    specs_row("FoundAlongStartFilePrefixes", {"-v", "-Bd/", "-specs=u.specs"},
              {user("%include <inc.specs>\n"),
               {"d/inc.specs", "*x:\ny\n\n"},
               {"d/i386-unknown-vyx/2.8.1/u.specs", "*x:\nz\n\n"},
               {"d/u.specs", "bad\n"}},
              answer("", styled("Using builtin specs.\nReading specs from "
                                "d\\i386-unknown-vyx\\2.8.1\\u.specs\nkiv version 2.8.1\n"))),
    specs_row("IncludeFoundAlongStartFilePrefixes", {"-v", "-Bd/", use_user},
              {user("%include <inc.specs>\n"), {"d/inc.specs", "*x:\ny\n\n"}},
              answer("", styled("Using builtin specs.\nReading specs from u.specs\nReading specs "
                                "from d\\inc.specs\n"
                                "kiv version 2.8.1\n"))),
    specs_row("VersionSpec", {"-v", use_user}, {user("*version:\n2.7.2\n\n")},
              answer("",
                     "Using builtin specs.\nReading specs from u.specs\nkiv driver version 2.8.1 "
                     "executing kiv version 2.7.2\n")),
    specs_row(
        "MainFileInsteadOfBuiltIn", {"-v", "-Bd/", use_user},
        {{"d/specs", "*cpp:\n+ -DMAIN\n\n"}, user("*x:\ny\n\n")},
        answer(
            "",
            styled(
                "Reading specs from d\\specs\nReading specs from u.specs\nkiv version 2.8.1\n"))),
};

// In FoundAlongStartFilePrefixes d/u.specs holds "bad", a line without a colon, which is a fatal
// error when read. The row passing therefore shows that the directory with machine and version
// below a prefix is tried before the prefix itself. In UserFileDirectives the last directive
// renames asm to its own name, which is accepted and prints no progress line.
E2E_ROWS(E2e, SpecsVerbose, Reports, verbose_cases);

// ---- What a specs file changes ----------------------------------------------

// A body that runs to the end of the file keeps its final line feed, which
// ends its last word and its command line. The spec entries below end with an
// empty line so that their values hold no line feed.
const KivRow effect_cases[] = {
    specs_row("RuleAtEndOfFileKeepsLastWord", {use_user, "-c", "app.foo"},
              {user(".foo:\nas -r %i -o %w%b.res\n"), {"app.foo", "mov\n"}},
              runs("", std::vector<Words>{{"as", "-r", "app.foo", "-o", "app.res"}})),
    specs_row("LinkCommandAtEndOfFileKeepsLastWord", {use_user, "x.c"},
              {user("*link_command:\nld %o -o %b.out\n")}, runs(), {{"ld", "x.out"}}),
    specs_row("RenameWrapsOldValue", {use_user, "-Zmt", "-c", "x.c"},
              {user("%rename cpp old_cpp\n*cpp:\n%(old_cpp) -DX\n\n")}, runs(),
              {{"cpp", "-D__MT__"}, {"cpp", "-DX"}}),
    specs_row("MainFileAppends", {"-Bd/", "-c", "x.c"}, {{"d/specs", "*cpp:\n+ -DMAIN\n\n"}},
              runs(), {{"cpp", "-DMAIN"}}),
    specs_row("ContinuationAndComment", {use_user, "-c", "x.c"},
              {user("*cpp:\n+ -DA \\\n-DB # -DNOT\n\n")}, runs(), {{"cpp", "-DA"}, {"cpp", "-DB"}}),
    specs_row("IncludedFileDefines", {use_user, "-c", "x.c"},
              {user("%include <inc.specs>\n"), {"inc.specs", "*cpp:\n+ -DINC\n\n"}}, runs(),
              {{"cpp", "-DINC"}}),
    specs_row("BlankBeforeColon", {use_user, "-c", "x.c"}, {user("*cpp :\n+ -DSP\n\n")}, runs(),
              {{"cpp", "-DSP"}}),
    specs_row("UserFileAfterMainFile", {"-Bd/", use_user, "-c", "x.c"},
              {{"d/specs", "*cpp:\n+ -DMAIN\n\n"}, user("*cpp:\n+ -DUSER\n\n")}, runs(),
              {{"cpp", "-DMAIN"}, {"cpp", "-DUSER"}}),
    // Without white space after it the "+" is part of the new value.
    specs_row("PlusWithoutBlankReplaces", {use_user, "-c", "x.c"}, {user("*cpp:\n+-DFOO\n\n")},
              [] {
                // runs() would demand an empty standard error, which does not fit a run where cpp
                // fails, so this expectation is built on the spot with just the exit code.
                // specs_row still adds the gets pair, which is the point of the row: cpp received
                // "+-DFOO" as one word.
                KivExpect expect;
                expect.exit_code = 1;  // cpp takes the word for an operand
                return expect;
              }(),
              {{"cpp", "+-DFOO"}}),
    specs_row("VersionSpec", {use_user, "-c", "x.c"}, {user("*version:\n2.7.2\n\n")}, runs(),
              {{"cpp", "-D__TAVC_MINOR__=7"}}),
    specs_row("LinkCommandReplaced", {use_user, "x.c"},
              {user("*link_command:\nld -o %b.out %o \n\n")}, runs(), {{"ld", "x.out"}}),
    specs_row("LongSpecsOption", {"--specs", "u.specs", "-c", "x.c"}, {user("*cpp:\n+ -DLONG\n\n")},
              runs(), {{"cpp", "-DLONG"}}),
    // Files named by -specs are read in command-line order.
    specs_row("TwoUserFilesInOrder", {use_user, "-specs", "w.specs", "-c", "x.c"},
              {user("*cpp:\n-DFIRST\n\n"), {"w.specs", "*cpp:\n+ -DSECOND\n\n"}}, runs(),
              {{"cpp", "-DFIRST"}, {"cpp", "-DSECOND"}}),
    specs_row("SwitchUnrecognizedWithoutFile", {"-yy", "-c", "x.c"}, {},
              runs("kiv: unrecognized option `-yy'\n")),
    specs_row("SwitchAcceptedAndUsed", {"-yy", use_user, "-c", "x.c"},
              {user("*cpp:\n+ %{yy:-DYY}\n\n")}, runs(), {{"cpp", "-DYY"}}),
    specs_row("SwitchAcceptedByUnusedSpec", {"-yy", use_user, "-c", "x.c"},
              {user("*yy_note:\n%{yy}\n\n")}, runs()),
    specs_row("SwitchAcceptedByStem", {"-yyz", "-yy", "-zz", use_user, "-c", "x.c"},
              {user("*yy_note:\n%{yy*}\n\n")}, runs("kiv: unrecognized option `-zz'\n")),
    specs_row("SuffixUnknownWithoutFile", {"-c", "x.foo"}, {{"x.foo", "mov\n"}},
              runs("kiv: x.foo: linker input file unused since linking not done\n", no_tools)),
    specs_row("SuffixRule", {"-specs", "u.specs", "-c", "x.foo"},
              {user(".foo:\nas -o %b.o %i \n"), {"x.foo", "mov\n"}},
              runs("", std::vector<Words>{{"as", "-o", "x.o", "x.foo"}})),
    specs_row("SuffixRuleWinsOverBuiltIn", {use_user, "-c", "x.c"}, {user(".c:\nas -o %b.o %i \n")},
              runs("", std::vector<Words>{{"as", "-o", "x.o", "x.c"}})),
};

// In RenameWrapsOldValue the built-in text moves to old_cpp before cpp is defined anew, so
// %(old_cpp) brings the old options and does not refer to itself: -D__MT__ comes from the old
// text, -DX from the new. The rows with -yy show that a switch counts as known once some spec
// mentions it, even one that no rule uses; %{yy*} covers -yyz and -yy, while -zz is still
// reported.
E2E_ROWS(E2e, SpecsEffect, Compiles, effect_cases);

// An entry of the multilib text is a directory, a blank, the switches and a `;'. With the built-in
// "st !Zmt;mt Zmt;" the listing is "st;" and "mt;@Zmt": a switch with `!' is not shown. Extra
// words go on each line, so "a  b" adds "@a@b" to both. Selection takes the first entry that fits,
// so in SameDirectorySelected -Zmt gives st from the second entry although mt fits as well.
const KivRow multilib_cases[] = {
    specs_row("TopDirectoryOnly", {use_user, "-print-multi-directory"},
              {user("*multilib:\n. ;\n\n")}, answer(".\n")),
    specs_row("TopDirectoryListed", {use_user, "-print-multi-lib"}, {user("*multilib:\n. ;\n\n")},
              answer(".;\n")),
    specs_row("DefaultLeavesOutVariant", {use_user, "-print-multi-lib"},
              {user("*multilib_defaults:\nZmt\n\n")}, answer("st;\n")),
    specs_row("DefaultIgnoredInSelection", {use_user, "-Zmt", "-print-multi-directory"},
              {user("*multilib_defaults:\nZmt\n\n")}, answer("st\n")),
    specs_row("ExtraWords", {use_user, "-print-multi-lib"}, {user("*multilib_extra:\na  b\n\n")},
              answer("st;@a@b\nmt;@Zmt@a@b\n")),
    specs_row("SameDirectoryListedOnce", {use_user, "-print-multi-lib"},
              {user("*multilib:\nst !Zmt;st Zmt;\nmt Zmt;\n\n")}, answer("st;\nmt;@Zmt\n")),
    specs_row("SameDirectorySelected", {use_user, "-Zmt", "-print-multi-directory"},
              {user("*multilib:\nst !Zmt;st Zmt;\nmt Zmt;\n\n")}, answer("st\n")),
    specs_row("OwnMatches", {use_user, "-mine", "-print-multi-directory"},
              {user("*multilib_matches:\nmine Zmt;\n\n*mine_note:\n%{mine}\n\n")}, answer("mt\n")),
    // A malformed multilib text stops kiv with a message naming the spec.
    specs_row(
        "MalformedEntry", {use_user, "-print-multi-lib"}, {user("*multilib:\nst !Zmt;mt\n\n")},
        fatal(
            "malformed multilib spec `multilib': no blank after the directory of the entry `mt'")),
    specs_row(
        "MalformedUnended", {use_user, "-print-multi-directory"}, {user("*multilib:\nst !Zmt\n\n")},
        fatal("malformed multilib spec `multilib': the text ends inside the entry `st !Zmt'")),
    specs_row("MalformedPair", {use_user, "-Zmt", "-c", "x.c"},
              {user("*multilib_matches:\nZmt\n\n")},
              fatal("malformed multilib spec `multilib_matches': no blank in the pair `Zmt'")),
    specs_row("ZmtNoLongerMatched", {use_user, "-Zmt", "-print-multi-directory"},
              {user("*multilib_matches:\nmine Zmt;\n\n")}, answer("st\n")),
};

// The multilib_matches pairs map a switch given to one the entries use. In OwnMatches "mine Zmt;"
// makes -mine select mt, and the mine_note spec is there so that -mine is a recognized switch.
// That text replaces the built-in pairs, including "Zmt Zmt", which is why in ZmtNoLongerMatched
// -Zmt itself falls back to st. MalformedPair shows that the text is also checked in a plain
// compilation, not just for the -print options.
E2E_ROWS(E2e, SpecsMultilib, Answers, multilib_cases);

// A specs file that makes kiv a cross compiler: no standard start-file
// prefixes, only one below KIV_EXEC_PREFIX (rewritten with the key
// OBJTOOLS), or none without it.
const std::string cross_mv = "i386-unknown-vyx\\2.8.1\\";
// $DRV stands for kiv's own directory with its final separator, so cross_mv follows it directly.
// The programs list starts with the machine and version directory below it, then the directory
// itself.
const std::string cross_programs = "programs: $DRV" + cross_mv + ";$DRV";

// The answer with kiv's own directory (with its final separator) as $DRV.
KivRow cross(const char *name, Words env, std::string out) {
  // The one entry turns the built-in cross_compile value 0 into 1. The expected text is written
  // with backslashes and `;' and goes through the harness's style functions, innermost first, so
  // one text serves both styles. $DRV is handed to the outermost call so that it is treated as the
  // driver's directory.
  return {.name = name,
          .run = {.args = {use_user, "-print-search-dirs"},
                  .files = {user("*cross_compile:\n1\n\n")},
                  .env = std::move(env),
                  .reach = ToolReach::none},
          .expect = answer(styled_search_dirs(styled_list(styled(out)), "$DRV"))};
}

// In ExecPrefix /k/ adds two program directories and four library ones: the versioned directory
// and the prefix itself, then the same pair for vyx\lib below the versioned directory. cross_mv
// ends with a separator and "\\vyx" starts with one, so a doubled separator is expected there. In
// RootsRewritten /vyx/dummy/x/ becomes /kr/x/ through KIV_ROOT, while the last two library
// directories take /obj/x/ from OBJTOOLS_ROOT. The install line stays the same in the three rows.
const KivRow cross_cases[] = {
    cross("NoExecPrefix", {},
          "install: /vyx/bin/" + cross_mv + "\n" + cross_programs + "\nlibraries: \n"),
    cross("ExecPrefix", {"KIV_EXEC_PREFIX=/k/"},
          "install: /vyx/bin/" + cross_mv + "\n" + cross_programs + ";\\k\\" + cross_mv +
              ";\\k\\\nlibraries: \\k\\" + cross_mv + ";\\k\\;\\k\\" + cross_mv + "\\vyx\\lib\\" +
              cross_mv + ";\\k\\" + cross_mv + "\\vyx\\lib\\\n"),
    cross("RootsRewritten",
          {"KIV_EXEC_PREFIX=/vyx/dummy/x/", "KIV_ROOT=/kr/", "OBJTOOLS_ROOT=/obj/"},
          "install: /vyx/bin/" + cross_mv + "\n" + cross_programs + ";\\kr\\x\\" + cross_mv +
              ";\\kr\\x\\\nlibraries: \\kr\\x\\" + cross_mv + ";\\kr\\x\\;\\obj\\x\\" + cross_mv +
              "\\vyx\\lib\\" + cross_mv + ";\\obj\\x\\" + cross_mv + "\\vyx\\lib\\\n"),
};

// These rows have a test of their own because the expected output depends on where the kiv binary
// lies, which is worked out when the test runs and not in the table.
class SpecsCrossCompile : public ::testing::TestWithParam<KivRow> {};

TEST_P(SpecsCrossCompile, StartFilePrefixes) {
  const KivRow &row = GetParam();
  // Keeps the last slash: "/a/b/kiv" gives "/a/b/". With no slash in the path, rfind returns npos,
  // adding 1 wraps to 0, and the directory is empty.
  std::string dir = kiv_binary.substr(0, kiv_binary.rfind('/') + 1);
  // kiv prints its directory with the separators of its style, so the path must be in the same
  // form or it would not be found in the output.
  std::replace(dir.begin(), dir.end(), '/', styled_separator);
  // The row is shared and const, so the directory is added to a copy.
  KivExpect expect = row.expect;
  // The final separator is part of the text replaced, which matches the expected lists, where $DRV
  // is followed directly by a directory name or by the end of the item.
  expect.replace = {{dir, "$DRV"}};
  check_kiv(row.run, expect);
}

// E2E_CASES goes with the fixture and TEST_P written out above; the tables given to E2E_ROWS have
// no fixture of their own here.
E2E_CASES(E2e, SpecsCrossCompile, cross_cases);

}  // namespace
}  // namespace e2e
