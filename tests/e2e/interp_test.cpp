// The spec language through the real kiv, with small user specs files: word
// rules, the escapes and groups the built-in specs do not reach, references
// to named specs, and the fatal errors of malformed spec text.
//
// Most rules run the stand-in linker: it accepts any option word, so an
// escape's result is made visible by putting it behind a "-" or a "-D".
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "harness.h"

namespace e2e {
namespace {

using Lines = std::vector<std::vector<std::string>>;

std::vector<std::string> W(const std::string &line) { return split_words(line); }

struct InterpCase {
  const char *name;
  std::string rule;                       // the spec of the rule ".zz" (none when empty)
  Lines lines;                            // the tools' argument vectors in log order
  std::vector<std::string> args = {"-c"};  // before the input
  std::string specs = "";                 // entries written before the rule
  std::vector<std::string> env = {};
  int exit_code = 0;
  std::optional<std::string> err = std::string();  // nullopt: not compared
  std::vector<CaseFile> files = {};
  std::vector<std::string> made = {};
  std::vector<std::string> absent = {};
  std::string input = "x.zz";
  bool concurrent = false;  // one pipeline: the log order is not fixed
  // The rule's text is written to the specs file as it stands; otherwise a
  // blank is added to end its last word (a specs file's body cannot end in a
  // line feed, and a word still open at the end of a spec is no argument).
  bool as_written = false;
  bool vyx_only = false;  // "\\" separates the input's directory part
  std::string argv0 = "kiv";  // the name kiv is run under
};

const std::vector<std::string> kLib = {"LIBRARY_PATH=$TC"};

const InterpCase interp_cases[] = {
    // Words.
    {.name = "BlanksAndTabsSeparateWords", .rule = "ld   -a \t -b\t\t-c", .lines = {W("ld -a -b -c")}},
    {.name = "BackslashTakesNextCharacter", .rule = "ld -a\\ b -c\\%d -e\\\\f", .lines = {{"ld", "-a b", "-c%d", "-e\\f"}}},
    {.name = "PercentPercent", .rule = "ld -a%%b -%%", .lines = {W("ld -a%b -%")}},
    {.name = "BarInsideWordIsNoPipe", .rule = "ld -D|-b", .lines = {W("ld -D |-b")}},
    {.name = "LineWithoutLineFeedRuns", .rule = "ld -a\nld -b", .lines = {W("ld -a"), W("ld -b")}},
    {.name = "WordOpenAtEndIsDropped",
     .rule = "ld -a -b",
     .lines = {W("ld -a")},
     .as_written = true},
    {.name = "BlankLinesRunNothing", .rule = "ld -b\n\t\n \nld -a", .lines = {W("ld -b"), W("ld -a")}},

    // "%B": a file named after the output, such as a dependency file beside
    // the object.
    {.name = "OutputStemOfTheLastO",
     .rule = "ld -MF %B.d",
     .lines = {W("ld -MF obj/y.d")},
     .args = {"-c", "-o", "obj/x.o", "-oobj/y.o"}},
    {.name = "OutputStemWithoutO", .rule = "ld -MF %B.d", .lines = {W("ld -MF x.d")}, .args = {"-c"}},

    // Pipelines: "|" between blanks joins commands on one line with or without
    // -pipe; a line ending in "|" continues on the next only under -pipe.
    {.name = "BarBetweenBlanksMakesPipeline",
     .rule = "cpp %i | cproper | as -o %b.o",
     .lines = {W("cpp x.zz"), W("cproper"), W("as -o x.o")},
     .made = {"x.o"},
     .concurrent = true},
    {.name = "ThreeLinesOnePipelineUnderPipe",
     .rule = "cpp %i %{!pipe:%g.i} |\ncproper %{!pipe:%g.i} -o %{|!pipe:%g.s} |\nas %{!pipe:%g.s} -o %b.o",
     .lines = {W("cpp x.zz"), W("cproper -o -"), W("as -o x.o")},
     .args = {"-pipe", "-c"},
     .made = {"x.o"},
     .concurrent = true},
    {.name = "ThreeLinesThreeCommandsWithoutPipe",
     .rule = "cpp %i %{!pipe:%g.i} |\ncproper %{!pipe:%g.i} -o %{|!pipe:%g.s} |\nas %{!pipe:%g.s} -o %b.o",
     .lines = {W("cpp x.zz $TMP1"), W("cproper $TMP1 -o $TMP2"), W("as $TMP2 -o x.o")},
     .made = {"x.o"}},
    {.name = "DashForContinuedLines",
     .rule = "cpp %i%| |\ncproper %| -o - |\nas %| -o %b.o",
     .lines = {W("cpp x.zz"), W("cproper - -o -"), W("as - -o x.o")},
     .args = {"-pipe", "-c"},
     .made = {"x.o"},
     .concurrent = true},

    // Names of the input and of temporary files.
    {.name = "InputNameAndBaseName",
     .rule = "ld -%i -%b -%b.o",
     .lines = {W("ld -sub\\x.zz -x -x.o")},
     .files = {{"sub/x.zz", "data\n"}},
     .input = "sub\\x.zz",
     .vyx_only = true},
    {.name = "TemporaryNamesBySuffixKey",
     .rule = "ld -a%g.a -b%g.a -c%g.b -d%u.a -e%u.a -f%U.a -g%U.c -h%g -i%g.a_x -j%g%O -k%g.o",
     .lines = {W("ld -a$TMP1 -b$TMP1 -c$TMP2 -d$TMP3 -e$TMP4 -f$TMP4 -g$TMP5 -h$TMP6 -i$TMP1_x -j$TMP7 -k$TMP8")}},
    {.name = "TemporaryNamesUnderSaveTemps",
     .rule = "ld -a%g.a -b%g.a -c%g.b -d%u.a -e%u.a -f%U.a -g%U.c -h%g -i%g.a_x -j%g%O -k%g.o",
     .lines = {W("ld -ax.a -bx.a -cx.b -dx.a -ex.a -fx.a -gx.c -hx -ix.a_x -jx.o -kx.o")},
     .args = {"-save-temps", "-c"}},
    {.name = "DeletedAtEndOfRun",
     .rule = "ld -D %dold.o -D %g.q%d -D %d%g.k",
     .lines = {W("ld -D old.o -D x.q -D x.k")},
     .args = {"-save-temps", "-c"},
     .files = {{"old.o", ""}, {"x.q", ""}, {"x.k", ""}},
     .made = {"x.k"},
     .absent = {"old.o", "x.q"}},
    {.name = "OutputNameRecordedForO",
     .rule = "ld -D %w%b.out\nld -D -a%o-b",
     .lines = {W("ld -D x.out"), W("ld -D x.out -a-b")}},
    {.name = "ObjectSuffix", .rule = "ld -a%O", .lines = {W("ld -a.o")}},
    {.name = "ObjectSuffixOmf", .rule = "ld -a%O", .lines = {W("ld -a.obj")}, .args = {"-Zomf", "-c"}},
    {.name = "LibraryFileLookup",
     .rule = "ld -D crt0%O%s -D nosuch.o%s",
     .lines = {W(styled("ld -D $TC\\st\\crt0.o -D nosuch.o"))},
     .env = kLib},

    // Recorded options, pass-through lists, directories, versions.
    {.name = "RecordedOptionsOnceEach",
     .rule = "%x{-la}%x{-lb}ld %X\n%x{-la}ld -never",
     .lines = {W("ld -la -lb")}},
    {.name = "DuplicateRecordedOptionEndsOnlyItsLevel",
     .rule = "%x{-la}%{c:%x{-la}-skipped}ld -after %X",
     .lines = {W("ld -after -la")}},
    {.name = "PassThroughOptionsOneWordEach",
     .rule = "ld %Y %Z",
     .lines = {{"ld", "-a", "-b", "-x y"}},
     .args = {"-Wa,-a,-b", "-Wp,-x y", "-c"}},
    {.name = "LibraryDirectories", .rule = "ld %D", .lines = {W(styled("ld -L$TC\\st -L$TC"))}, .env = kLib},
    {.name = "LibraryDirectoriesOfMultilib",
     .rule = "ld %D",
     .lines = {W(styled("ld -L$TC\\mt -L$TC"))},
     .args = {"-Zmt", "-c"},
     .env = kLib},
    {.name = "IncludeDirectories",
     .rule = "ld %I",
     // In posix the backslashes of "\\b\\" and "\\k\\" are the names' own.
     .lines = per_style(Lines{W("ld -iprefix \\k\\i386-unknown-vyx\\2.8.1\\ -isystem \\b\\include")},
                        Lines{W("ld -iprefix \\k\\i386-unknown-vyx/2.8.1/ -isystem \\b\\include")}),
     .args = {"-B\\b\\", "-c"},
     .env = {"KIV_EXEC_PREFIX=\\k\\"},
     .err = "kiv: file path prefix `\\b\\' never used\n"},
    {.name = "VersionNumbers", .rule = "ld -a%v1 -b%v2", .lines = {W("ld -a4 -b15")}, .args = {"-Vpc-4.15", "-c"}},

    // Groups.
    {.name = "MatchedTail", .rule = "ld %{D*:-d%*}", .lines = {W("ld -dA -dB=1")}, .args = {"-DA", "-DB=1", "-c"}},
    {.name = "DashWhenConditionFails", .rule = "ld -a%{|zz:y} -b%{|c:z}", .lines = {W("ld -a- -bz")}},
    {.name = "SuffixGroups", .rule = "ld -a%{.zz:s}%{!.zz:n}%{.z:t}", .lines = {W("ld -as")}},
    {.name = "NegatedPrefixWithoutBodyWritesSwitch", .rule = "ld %{!D*}", .lines = {W("ld -DA")}, .args = {"-DA", "-c"}},
    {.name = "LaterSwitchSupersedes",
     .rule = "ld -a%{fx:1}%{fno-x:2} -b%{O2:2}%{O3:3} %{f*} %{O*}",
     .lines = {W("ld -a2 -b3 -fx -fno-x -O2 -O3")},
     .args = {"-fx", "-fno-x", "-O2", "-O3", "-c"}},
    {.name = "NestedGroupsAndWordAcrossGroup",
     .rule = "ld -a%{c:b%{zz:never}%{!zz:c%{c:d}}}e",
     .lines = {W("ld -abcde")}},
    {.name = "GroupBodyRunsCommandLine", .rule = "%{c:ld -a\n}ld -b", .lines = {W("ld -a"), W("ld -b")}},
    {.name = "FailedCommandInGroupStopsSpec",
     .rule = "%{c:ld nosuch.o\n}ld -b",
     .lines = {W("ld nosuch.o")},
     .exit_code = 1,
     .err = std::nullopt},
    {.name = "ErrorEscape",
     .rule = "ld -a\n%e50% done\nld -never",
     .lines = {W("ld -a")},
     .exit_code = 1,
     .err = "kiv: 50% done\n"},
    {.name = "ErrorEscapeEndsWithGroupBody",
     .rule = "%{c:%eno -c wanted here} ld -never",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: no -c wanted here\n"},

    // References to named specs, and the built-in specs redefined.
    {.name = "NamedReferences",
     .rule = "ld %(mine) %[defs] %(cpp]",
     .lines = {W("ld -m1 -o2 -m2 -D__foo__=1 -D__bar__ -D__c__ -D_POSIX_SOURCE")},
     .args = {"-posix", "-c"},
     .specs = "*mine:\n-m1 %(other) %(nosuch)-m2\n\n*other:\n-o2\n\n*defs:\n-Dfoo=1 -Dbar %{c:-Dc}\n\n"},
    {.name = "PredefinesRedefined",
     .rule = "ld %p %P",
     .lines = {W("ld -D_Foo -D_foo -Dx=1 -D__y -D_Foo -D___foo__ -D__x__=1 -D__y -D___foo -D__x=1")},
     .specs = "*predefines:\n-D_Foo -D_foo -Dx=1 -D__y\n\n"},
    {.name = "BuiltinSpecExtended",
     .rule = "",
     .lines = {W("as -extra -o x.o x.s")},
     .specs = "*asm:\n+ -extra\n\n",
     .files = {{"x.s", "nop\n"}},
     .input = "x.s"},
    {.name = "UserRuleWinsOverBuiltin",
     .rule = "",
     .lines = {W("ld -mine -D x.c")},
     .specs = ".c:\nld -mine -D %i \n\n",
     .files = {{"x.c", "int x;\n"}},
     .input = "x.c"},
    {.name = "UserLinkCommand",
     .rule = "ld -D %i",
     .lines = {W("ld -D x.zz"), W("ld -link -D $TMP1 -D x.exe")},
     .args = {},
     .specs = "*link_command:\nld -link -D %g.q -D %b.exe \n\n"},

    // "%N{TEXT:BODY}": the body when the name kiv was run under (without its
    // directory and a ".exe") ends with TEXT, so one specs file links C under
    // kiv and C++ under kiv++, c++ or a prefixed x86_64-linux-gnu-kiv++.
    {.name = "NameGroupUnderKiv",
     .rule = "ld %N{++:-Dcxx}%N{!++:-Dc} -Dend",
     .lines = {W("ld -Dc -Dend")}},
    {.name = "NameGroupUnderKivPlusPlus",
     .rule = "ld %N{++:-Dcxx}%N{!++:-Dc} -Dend",
     .lines = {W("ld -Dcxx -Dend")},
     .argv0 = "kiv++"},
    {.name = "NameGroupUnderAPathAndAPrefix",
     .rule = "ld %N{++:-Dcxx}%N{!++:-Dc} %N{linux-gnu-kiv++:-Dprefixed}",
     .lines = {W("ld -Dcxx -Dprefixed")},
     .argv0 = "/opt/kiv/bin/x86_64-linux-gnu-kiv++"},
    {.name = "NameGroupInTheLinkCommand",
     .rule = "ld -D%b.o",
     .lines = {W("ld -Dx.o"), W("ld -link -lc++ -lc")},
     .args = {},
     .specs = "*link_command:\nld -link %N{++:-lc++} -lc \n\n",
     .argv0 = "c++"},
    {.name = "NameGroupBodyErrorStopsTheSpec",
     .rule = "%N{++:%e-m32 has no C++ library here\n}ld -a",
     .lines = {},
     .exit_code = 1,
     .err = "kiv++: -m32 has no C++ library here\n",
     .argv0 = "kiv++"},
    {.name = "NameGroupBodyErrorUnderAnotherName",
     .rule = "%N{++:%e-m32 has no C++ library here\n}ld -a",
     .lines = {W("ld -a")}},
    {.name = "NameGroupWithoutBody",
     .rule = "ld %N{++}",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: spec escape `%N{++' needs `:' and a body\nkiv: in the rule for `.zz'\n"},
    {.name = "NameGroupWithoutClosingBrace",
     .rule = "ld %N{!++:-a",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: spec escape `%N{!++' has no closing `}'\nkiv: in the rule for `.zz'\n"},

    // Malformed spec text stops kiv at once with a clear message; what was
    // already run stays run, temporary files are deleted.
    {.name = "PercentAtEnd",
     .rule = "ld -a\nld -b%g.s -c%",
     .lines = {W("ld -a")},
     .exit_code = 1,
     .err = "kiv: Invalid specification!  Bug in cc.\n"
            "kiv: in the rule for `.zz'\n",
     .as_written = true},
    {.name = "PercentAtEndOfGroupBody",
     .rule = "ld %{c:-a%}",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: Invalid specification!  Bug in cc.\n"
            "kiv: in the rule for `.zz'\n"},
    {.name = "UnknownEscape",
     .rule = "ld -a %q",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: unknown spec escape `%q'\nkiv: in the rule for `.zz'\n"},
    {.name = "FailureGroupWithoutBrace",
     .rule = "ld %Wo",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: spec escape `%W' must be followed by `{'\nkiv: in the rule for `.zz'\n"},
    {.name = "RecordedOptionWithoutBrace",
     .rule = "ld %xo",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: spec escape `%x' must be followed by `{'\nkiv: in the rule for `.zz'\n"},
    {.name = "GroupWithoutClosingBrace",
     .rule = "ld %{c:-a",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: spec group `%{c' has no closing `}'\nkiv: in the rule for `.zz'\n"},
    {.name = "SuffixGroupWithoutBody",
     .rule = "ld %{.zz}",
     .lines = {},
     .exit_code = 1,
     .err = "kiv: suffix group `%{.zz}' has no body\nkiv: in the rule for `.zz'\n"},
    {.name = "SelfReference",
     .rule = "ld %(loop)",
     .lines = {},
     .specs = "*loop:\n-a %(loop)\n\n",
     .exit_code = 1,
     .err = "kiv: spec `loop' refers to itself\nkiv: in spec `loop'\n"},
    {.name = "ReferenceCycle",
     .rule = "ld %(one)",
     .lines = {},
     .specs = "*one:\n-a %[two]\n\n*two:\n-b %(one)\n\n",
     .exit_code = 1,
     .err = "kiv: spec `one' refers to itself\nkiv: in spec `two'\n"},
};

void PrintTo(const InterpCase &c, std::ostream *os) { *os << c.name; }

class InterpTest : public ::testing::TestWithParam<InterpCase> {};

TEST_P(InterpTest, Expands) {
  const InterpCase &c = GetParam();
  if (c.vyx_only) VYX_STYLE_ONLY("a backslash separates the directory part of an input");
  KivCase run;
  std::string specs = c.specs;
  if (!c.rule.empty()) specs += ".zz:\n" + c.rule + (c.as_written ? "" : " ");
  run.files = {{"my.specs", specs}, {"x.zz", "data\n"}};
  run.files.insert(run.files.end(), c.files.begin(), c.files.end());
  run.args = {"-specs=my.specs"};
  run.args.insert(run.args.end(), c.args.begin(), c.args.end());
  run.args.push_back(c.input);
  run.env = c.env;
  run.argv0 = c.argv0;
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  if (c.err) {
    EXPECT_EQ(result.err, *c.err);
  }
  Lines actual = result.argvs(), expected = c.lines;
  if (c.concurrent) {
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    // The three tools of the pipeline are connected by pipes.
    for (const ToolRecord &record : result.records) {
      if (record.argv[0] == "cpp") {
        EXPECT_EQ(record.io[1], 'p');
      } else if (record.argv[0] == "cproper") {
        EXPECT_EQ(record.io, "pp");
      } else if (record.argv[0] == "as") {
        EXPECT_EQ(record.io[0], 'p');
      }
    }
  }
  EXPECT_EQ(actual, expected);
  for (const std::string &name : c.made) EXPECT_EQ(result.files.count(name), 1u) << name << " not made";
  for (const std::string &name : c.absent) EXPECT_EQ(result.files.count(name), 0u) << name << " left";
}

E2E_CASES(UserSpecs, InterpTest, interp_cases);

// "%<" through the real binary: a mark made while one input compiles hides
// the switch from that input's later writes only, never from the next
// input's or the link's, whether the inputs compile one after the other or at
// once; a switch that only "%<" names is no unrecognized option.
TEST(HandledSwitches, MarksHoldForOneInputOnly) {
  KivCase run;
  run.files = {{"my.specs",
                ".zz:\nld -Dzz %{fPIC:-Dpic}%<fPIC %<zonly %{f*} \n\n"
                ".yy:\nld -Dyy %{f*} \n\n"
                "*link_command:\nld -Dlink %{f*} \n\n"},
               {"x.zz", "x\n"}, {"y.yy", "y\n"}, {"w.zz", "w\n"}};
  run.args = {"-specs=my.specs", "-fPIC", "-zonly", "-fwrapv", "x.zz", "y.yy", "w.zz"};
  const Lines expected = {W("ld -Dzz -Dpic -fwrapv"), W("ld -Dyy -fPIC -fwrapv"),
                          W("ld -Dzz -Dpic -fwrapv"), W("ld -Dlink -fPIC -fwrapv")};
  RunResult sequential = run_kiv(run);
  EXPECT_EQ(sequential.exit_code, 0) << sequential.err;
  EXPECT_EQ(sequential.err, "");
  EXPECT_EQ(sequential.argvs(), expected);

  run.env = {"KIV_JOBS=2"};
  RunResult parallel = run_kiv(run);
  EXPECT_EQ(parallel.exit_code, 0) << parallel.err;
  EXPECT_EQ(parallel.err, "");
  Lines lines = parallel.argvs(), sorted_expected = expected;
  std::sort(lines.begin(), lines.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(lines, sorted_expected);
  // The link comes after every input.
  ASSERT_FALSE(parallel.argvs().empty());
  EXPECT_EQ(parallel.argvs().back(), expected.back());
}

#if defined(KIV_PATH_STYLE_POSIX)
// Only "/" ends the input's directory part; a backslash belongs to the base name.
const InterpCase posix_interp_cases[] = {
    {.name = "InputNameAndBaseName",
     .rule = "ld -%i -%b -%b.o",
     .lines = {W("ld -sub/x.zz -x -x.o")},
     .files = {{"sub/x.zz", "data\n"}},
     .input = "sub/x.zz"},
    {.name = "BackslashInBaseName",
     .rule = "ld -%i -%b -%b.o",
     .lines = {{"ld", "-sub\\x.zz", "-sub\\x", "-sub\\x.o"}},
     .files = {{"sub\\x.zz", "data\n"}},
     .input = "sub\\x.zz"},
    // automake's depcomp probe: one compilation, the dependency options
    // written with their arguments as separate words.
    {.name = "DependencyOptionsTakeTheirArgument",
     .rule = "cpp %{MT*} %{MQ*} %{MF*} %{MD:-DMD} %{MP:-DMP} %i %W{o*}",
     .lines = {W("cpp -MT sub.o -MQ $(x) -MF sub.Po -DMD -DMP x.zz -o sub.o")},
     .args = {"-c", "-o", "sub.o", "-MT", "sub.o", "-MQ", "$(x)", "-MD", "-MP", "-MF", "sub.Po"},
     .made = {"sub.o"},
     .absent = {"sub.Po"}},
    // The word after "-MF" is a file the line writes: never the input.
    {.name = "DependencyFileThatIsTheInputIsRefused",
     .rule = "cpp %{MF*} %i -o %w%b.o",
     .lines = {},
     .args = {"-c", "-MF", "x.zz"},
     .exit_code = 1,
     .err = "kiv: input file `x.zz' would be overwritten\n"},
};
E2E_CASES(PosixSpecs, InterpTest, posix_interp_cases);
#endif

}  // namespace
}  // namespace e2e
