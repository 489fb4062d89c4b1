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

// A rule for ".zz" in a specs file "my.specs" that kiv reads: the run's own
// arguments come after "-specs=my.specs", then the input; its files come
// after the specs file and "x.zz".
struct SpecsRule {
  std::string rule = "";   // the spec of the rule ".zz" (none when empty)
  std::string specs = "";  // entries written before the rule
  std::string input = "x.zz";
  // The rule's text is written to the specs file as it stands; otherwise a
  // blank is added to end its last word (a specs file's body cannot end in a
  // line feed, and a word still open at the end of a spec is no argument).
  bool as_written = false;
};
using InterpRow = Row<SpecsRule>;

const std::vector<std::string> kLib = {"LIBRARY_PATH=$TC"};

const InterpRow interp_cases[] = {
    // Words.
    {.name = "BlanksAndTabsSeparateWords",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a -b -c")}},
     .extra = {.rule = "ld   -a \t -b\t\t-c"}},
    {.name = "BackslashTakesNextCharacter",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{{"ld", "-a b", "-c%d", "-e\\f"}}},
     .extra = {.rule = "ld -a\\ b -c\\%d -e\\\\f"}},
    {.name = "PercentPercent",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a%b -%")}},
     .extra = {.rule = "ld -a%%b -%%"}},
    {.name = "BarInsideWordIsNoPipe",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -D |-b")}},
     .extra = {.rule = "ld -D|-b"}},
    {.name = "LineWithoutLineFeedRuns",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a"), W("ld -b")}},
     .extra = {.rule = "ld -a\nld -b"}},
    {.name = "WordOpenAtEndIsDropped",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a")}},
     .extra = {.rule = "ld -a -b", .as_written = true}},
    {.name = "BlankLinesRunNothing",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -b"), W("ld -a")}},
     .extra = {.rule = "ld -b\n\t\n \nld -a"}},
    // "%B": a file named after the output, such as a dependency file beside
    // the object.
    {.name = "OutputStemOfTheLastO",
     .run = {.args = {"-c", "-o", "obj/x.o", "-oobj/y.o"}},
     .expect = {.err = "", .records = Lines{W("ld -MF obj/y.d")}},
     .extra = {.rule = "ld -MF %B.d"}},
    {.name = "OutputStemWithoutO",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -MF x.d")}},
     .extra = {.rule = "ld -MF %B.d"}},
    // Pipelines: "|" between blanks joins commands on one line with or without
    // -pipe; a line ending in "|" continues on the next only under -pipe.
    {.name = "BarBetweenBlanksMakesPipeline",
     .run = {.args = {"-c"}},
     .expect = {.err = "",
                .records = Lines{W("cpp x.zz"), W("cproper"), W("as -o x.o")},
                .any_order = true,
                .made = {"x.o"}},
     .extra = {.rule = "cpp %i | cproper | as -o %b.o"}},
    {.name = "ThreeLinesOnePipelineUnderPipe",
     .run = {.args = {"-pipe", "-c"}},
     .expect = {.err = "",
                .records = Lines{W("cpp x.zz"), W("cproper -o -"), W("as -o x.o")},
                .any_order = true,
                .made = {"x.o"}},
     .extra = {.rule = "cpp %i %{!pipe:%g.i} |\ncproper %{!pipe:%g.i} -o %{|!pipe:%g.s} |\nas "
                       "%{!pipe:%g.s} -o %b.o"}},
    {.name = "ThreeLinesThreeCommandsWithoutPipe",
     .run = {.args = {"-c"}},
     .expect = {.err = "",
                .records = Lines{W("cpp x.zz $TMP1"), W("cproper $TMP1 -o $TMP2"),
                                 W("as $TMP2 -o x.o")},
                .made = {"x.o"}},
     .extra = {.rule = "cpp %i %{!pipe:%g.i} |\ncproper %{!pipe:%g.i} -o %{|!pipe:%g.s} |\nas "
                       "%{!pipe:%g.s} -o %b.o"}},
    {.name = "DashForContinuedLines",
     .run = {.args = {"-pipe", "-c"}},
     .expect = {.err = "",
                .records = Lines{W("cpp x.zz"), W("cproper - -o -"), W("as - -o x.o")},
                .any_order = true,
                .made = {"x.o"}},
     .extra = {.rule = "cpp %i%| |\ncproper %| -o - |\nas %| -o %b.o"}},
    // Names of the input and of temporary files.
    {.name = "InputNameAndBaseName",
     .run = {.args = {"-c"}, .files = {{"sub/x.zz", "data\n"}}},
     .expect = {.err = "", .records = Lines{W("ld -sub\\x.zz -x -x.o")}},
     .vyx_only = "a backslash separates the directory part of an input",
     .extra = {.rule = "ld -%i -%b -%b.o", .input = "sub\\x.zz"}},
    {.name = "TemporaryNamesBySuffixKey",
     .run = {.args = {"-c"}},
     .expect = {.err = "",
                .records = Lines{W("ld -a$TMP1 -b$TMP1 -c$TMP2 -d$TMP3 -e$TMP4 -f$TMP4 -g$TMP5 "
                                   "-h$TMP6 -i$TMP1_x -j$TMP7 -k$TMP8")}},
     .extra =
         {.rule =
              "ld -a%g.a -b%g.a -c%g.b -d%u.a -e%u.a -f%U.a -g%U.c -h%g -i%g.a_x -j%g%O -k%g.o"}},
    {.name = "TemporaryNamesUnderSaveTemps",
     .run = {.args = {"-save-temps", "-c"}},
     .expect = {.err = "",
                .records = Lines{W(
                    "ld -ax.a -bx.a -cx.b -dx.a -ex.a -fx.a -gx.c -hx -ix.a_x -jx.o -kx.o")}},
     .extra =
         {.rule =
              "ld -a%g.a -b%g.a -c%g.b -d%u.a -e%u.a -f%U.a -g%U.c -h%g -i%g.a_x -j%g%O -k%g.o"}},
    {.name = "DeletedAtEndOfRun",
     .run = {.args = {"-save-temps", "-c"}, .files = {{"old.o", ""}, {"x.q", ""}, {"x.k", ""}}},
     .expect = {.err = "",
                .records = Lines{W("ld -D old.o -D x.q -D x.k")},
                .made = {"x.k"},
                .absent = {"old.o", "x.q"}},
     .extra = {.rule = "ld -D %dold.o -D %g.q%d -D %d%g.k"}},
    {.name = "OutputNameRecordedForO",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -D x.out"), W("ld -D x.out -a-b")}},
     .extra = {.rule = "ld -D %w%b.out\nld -D -a%o-b"}},
    {.name = "ObjectSuffix",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a.o")}},
     .extra = {.rule = "ld -a%O"}},
    {.name = "ObjectSuffixOmf",
     .run = {.args = {"-Zomf", "-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a.obj")}},
     .extra = {.rule = "ld -a%O"}},
    {.name = "LibraryFileLookup",
     .run = {.args = {"-c"}, .env = kLib},
     .expect = {.err = "", .records = Lines{W(styled("ld -D $TC\\st\\crt0.o -D nosuch.o"))}},
     .extra = {.rule = "ld -D crt0%O%s -D nosuch.o%s"}},
    // Recorded options, pass-through lists, directories, versions.
    {.name = "RecordedOptionsOnceEach",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -la -lb")}},
     .extra = {.rule = "%x{-la}%x{-lb}ld %X\n%x{-la}ld -never"}},
    {.name = "DuplicateRecordedOptionEndsOnlyItsLevel",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -after -la")}},
     .extra = {.rule = "%x{-la}%{c:%x{-la}-skipped}ld -after %X"}},
    {.name = "PassThroughOptionsOneWordEach",
     .run = {.args = {"-Wa,-a,-b", "-Wp,-x y", "-c"}},
     .expect = {.err = "", .records = Lines{{"ld", "-a", "-b", "-x y"}}},
     .extra = {.rule = "ld %Y %Z"}},
    {.name = "LibraryDirectories",
     .run = {.args = {"-c"}, .env = kLib},
     .expect = {.err = "", .records = Lines{W(styled("ld -L$TC\\st -L$TC"))}},
     .extra = {.rule = "ld %D"}},
    {.name = "LibraryDirectoriesOfMultilib",
     .run = {.args = {"-Zmt", "-c"}, .env = kLib},
     .expect = {.err = "", .records = Lines{W(styled("ld -L$TC\\mt -L$TC"))}},
     .extra = {.rule = "ld %D"}},
    {.name = "IncludeDirectories",
     .run = {.args = {"-B\\b\\", "-c"}, .env = {"KIV_EXEC_PREFIX=\\k\\"}},
     .expect = {.err = "kiv: file path prefix `\\b\\' never used\n",
                // In posix the backslashes of "\\b\\" and "\\k\\" are the names' own.
                .records = per_style(
                    Lines{W("ld -iprefix \\k\\i386-unknown-vyx\\2.8.1\\ -isystem \\b\\include")},
                    Lines{W("ld -iprefix \\k\\i386-unknown-vyx/2.8.1/ -isystem \\b\\include")})},
     .extra = {.rule = "ld %I"}},
    {.name = "VersionNumbers",
     .run = {.args = {"-Vpc-4.15", "-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a4 -b15")}},
     .extra = {.rule = "ld -a%v1 -b%v2"}},
    // Groups.
    {.name = "MatchedTail",
     .run = {.args = {"-DA", "-DB=1", "-c"}},
     .expect = {.err = "", .records = Lines{W("ld -dA -dB=1")}},
     .extra = {.rule = "ld %{D*:-d%*}"}},
    {.name = "DashWhenConditionFails",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a- -bz")}},
     .extra = {.rule = "ld -a%{|zz:y} -b%{|c:z}"}},
    {.name = "SuffixGroups",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -as")}},
     .extra = {.rule = "ld -a%{.zz:s}%{!.zz:n}%{.z:t}"}},
    {.name = "NegatedPrefixWithoutBodyWritesSwitch",
     .run = {.args = {"-DA", "-c"}},
     .expect = {.err = "", .records = Lines{W("ld -DA")}},
     .extra = {.rule = "ld %{!D*}"}},
    {.name = "LaterSwitchSupersedes",
     .run = {.args = {"-fx", "-fno-x", "-O2", "-O3", "-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a2 -b3 -fx -fno-x -O2 -O3")}},
     .extra = {.rule = "ld -a%{fx:1}%{fno-x:2} -b%{O2:2}%{O3:3} %{f*} %{O*}"}},
    {.name = "NestedGroupsAndWordAcrossGroup",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -abcde")}},
     .extra = {.rule = "ld -a%{c:b%{zz:never}%{!zz:c%{c:d}}}e"}},
    {.name = "GroupBodyRunsCommandLine",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a"), W("ld -b")}},
     .extra = {.rule = "%{c:ld -a\n}ld -b"}},
    {.name = "FailedCommandInGroupStopsSpec",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1, .records = Lines{W("ld nosuch.o")}},
     .extra = {.rule = "%{c:ld nosuch.o\n}ld -b"}},
    {.name = "ErrorEscape",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1, .err = "kiv: 50% done\n", .records = Lines{W("ld -a")}},
     .extra = {.rule = "ld -a\n%e50% done\nld -never"}},
    {.name = "ErrorEscapeEndsWithGroupBody",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1, .err = "kiv: no -c wanted here\n", .records = Lines{}},
     .extra = {.rule = "%{c:%eno -c wanted here} ld -never"}},
    // References to named specs, and the built-in specs redefined.
    {.name = "NamedReferences",
     .run = {.args = {"-posix", "-c"}},
     .expect = {.err = "",
                .records = Lines{W(
                    "ld -m1 -o2 -m2 -D__foo__=1 -D__bar__ -D__c__ -D_POSIX_SOURCE")}},
     .extra = {.rule = "ld %(mine) %[defs] %(cpp]",
               .specs = "*mine:\n-m1 %(other) %(nosuch)-m2\n\n*other:\n-o2\n\n*defs:\n-Dfoo=1 "
                        "-Dbar %{c:-Dc}\n\n"}},
    {.name = "PredefinesRedefined",
     .run = {.args = {"-c"}},
     .expect =
         {.err = "",
          .records = Lines{W(
              "ld -D_Foo -D_foo -Dx=1 -D__y -D_Foo -D___foo__ -D__x__=1 -D__y -D___foo -D__x=1")}},
     .extra = {.rule = "ld %p %P", .specs = "*predefines:\n-D_Foo -D_foo -Dx=1 -D__y\n\n"}},
    {.name = "BuiltinSpecExtended",
     .run = {.args = {"-c"}, .files = {{"x.s", "nop\n"}}},
     .expect = {.err = "", .records = Lines{W("as -extra -o x.o x.s")}},
     .extra = {.rule = "", .specs = "*asm:\n+ -extra\n\n", .input = "x.s"}},
    {.name = "UserRuleWinsOverBuiltin",
     .run = {.args = {"-c"}, .files = {{"x.c", "int x;\n"}}},
     .expect = {.err = "", .records = Lines{W("ld -mine -D x.c")}},
     .extra = {.rule = "", .specs = ".c:\nld -mine -D %i \n\n", .input = "x.c"}},
    {.name = "UserLinkCommand",
     .run = {.args = {}},
     .expect = {.err = "", .records = Lines{W("ld -D x.zz"), W("ld -link -D $TMP1 -D x.exe")}},
     .extra = {.rule = "ld -D %i", .specs = "*link_command:\nld -link -D %g.q -D %b.exe \n\n"}},
    // "%N{TEXT:BODY}": the body when the name kiv was run under (without its
    // directory and a ".exe") ends with TEXT, so one specs file links C under
    // kiv and C++ under kiv++, c++ or a prefixed x86_64-linux-gnu-kiv++.
    {.name = "NameGroupUnderKiv",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -Dc -Dend")}},
     .extra = {.rule = "ld %N{++:-Dcxx}%N{!++:-Dc} -Dend"}},
    {.name = "NameGroupUnderKivPlusPlus",
     .run = {.args = {"-c"}, .argv0 = "kiv++"},
     .expect = {.err = "", .records = Lines{W("ld -Dcxx -Dend")}},
     .extra = {.rule = "ld %N{++:-Dcxx}%N{!++:-Dc} -Dend"}},
    {.name = "NameGroupUnderAPathAndAPrefix",
     .run = {.args = {"-c"}, .argv0 = "/opt/kiv/bin/x86_64-linux-gnu-kiv++"},
     .expect = {.err = "", .records = Lines{W("ld -Dcxx -Dprefixed")}},
     .extra = {.rule = "ld %N{++:-Dcxx}%N{!++:-Dc} %N{linux-gnu-kiv++:-Dprefixed}"}},
    {.name = "NameGroupInTheLinkCommand",
     .run = {.args = {}, .argv0 = "c++"},
     .expect = {.err = "", .records = Lines{W("ld -Dx.o"), W("ld -link -lc++ -lc")}},
     .extra = {.rule = "ld -D%b.o", .specs = "*link_command:\nld -link %N{++:-lc++} -lc \n\n"}},
    {.name = "NameGroupBodyErrorStopsTheSpec",
     .run = {.args = {"-c"}, .argv0 = "kiv++"},
     .expect = {.exit_code = 1, .err = "kiv++: -m32 has no C++ library here\n", .records = Lines{}},
     .extra = {.rule = "%N{++:%e-m32 has no C++ library here\n}ld -a"}},
    {.name = "NameGroupBodyErrorUnderAnotherName",
     .run = {.args = {"-c"}},
     .expect = {.err = "", .records = Lines{W("ld -a")}},
     .extra = {.rule = "%N{++:%e-m32 has no C++ library here\n}ld -a"}},
    {.name = "NameGroupWithoutBody",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: spec escape `%N{++' needs `:' and a body\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %N{++}"}},
    {.name = "NameGroupWithoutClosingBrace",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: spec escape `%N{!++' has no closing `}'\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %N{!++:-a"}},
    // Malformed spec text stops kiv at once with a clear message; what was
    // already run stays run, temporary files are deleted.
    {.name = "PercentAtEnd",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: Invalid specification!  Bug in cc.\n"
                       "kiv: in the rule for `.zz'\n",
                .records = Lines{W("ld -a")}},
     .extra = {.rule = "ld -a\nld -b%g.s -c%", .as_written = true}},
    {.name = "PercentAtEndOfGroupBody",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: Invalid specification!  Bug in cc.\n"
                       "kiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %{c:-a%}"}},
    {.name = "UnknownEscape",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: unknown spec escape `%q'\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld -a %q"}},
    {.name = "FailureGroupWithoutBrace",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err =
                    "kiv: spec escape `%W' must be followed by `{'\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %Wo"}},
    {.name = "RecordedOptionWithoutBrace",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err =
                    "kiv: spec escape `%x' must be followed by `{'\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %xo"}},
    {.name = "GroupWithoutClosingBrace",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: spec group `%{c' has no closing `}'\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %{c:-a"}},
    {.name = "SuffixGroupWithoutBody",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: suffix group `%{.zz}' has no body\nkiv: in the rule for `.zz'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %{.zz}"}},
    {.name = "SelfReference",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: spec `loop' refers to itself\nkiv: in spec `loop'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %(loop)", .specs = "*loop:\n-a %(loop)\n\n"}},
    {.name = "ReferenceCycle",
     .run = {.args = {"-c"}},
     .expect = {.exit_code = 1,
                .err = "kiv: spec `one' refers to itself\nkiv: in spec `two'\n",
                .records = Lines{}},
     .extra = {.rule = "ld %(one)", .specs = "*one:\n-a %[two]\n\n*two:\n-b %(one)\n\n"}},
};

class InterpTest : public ::testing::TestWithParam<InterpRow> {};

TEST_P(InterpTest, Expands) {
  const InterpRow &row = GetParam();
  E2E_ROW_STYLE(row);
  const SpecsRule &rule = row.extra;
  KivCase run = row.run;
  std::string specs = rule.specs;
  if (!rule.rule.empty()) specs += ".zz:\n" + rule.rule + (rule.as_written ? "" : " ");
  run.files.insert(run.files.begin(), {{"my.specs", specs}, {"x.zz", "data\n"}});
  run.args.insert(run.args.begin(), "-specs=my.specs");
  run.args.push_back(rule.input);
  RunResult result = check_kiv(run, row.expect);
  if (row.expect.any_order) {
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
const InterpRow posix_interp_cases[] = {
    {.name = "InputNameAndBaseName",
     .run = {.args = {"-c"}, .files = {{"sub/x.zz", "data\n"}}},
     .expect = {.err = "", .records = Lines{W("ld -sub/x.zz -x -x.o")}},
     .extra = {.rule = "ld -%i -%b -%b.o", .input = "sub/x.zz"}},
    {.name = "BackslashInBaseName",
     .run = {.args = {"-c"}, .files = {{"sub\\x.zz", "data\n"}}},
     .expect = {.err = "", .records = Lines{{"ld", "-sub\\x.zz", "-sub\\x", "-sub\\x.o"}}},
     .extra = {.rule = "ld -%i -%b -%b.o", .input = "sub\\x.zz"}},
    // automake's depcomp probe: one compilation, the dependency options
    // written with their arguments as separate words.
    {.name = "DependencyOptionsTakeTheirArgument",
     .run = {.args = {"-c", "-o", "sub.o", "-MT", "sub.o", "-MQ", "$(x)", "-MD", "-MP", "-MF",
                      "sub.Po"}},
     .expect = {.err = "",
                .records = Lines{W("cpp -MT sub.o -MQ $(x) -MF sub.Po -DMD -DMP x.zz -o sub.o")},
                .made = {"sub.o"},
                .absent = {"sub.Po"}},
     .extra = {.rule = "cpp %{MT*} %{MQ*} %{MF*} %{MD:-DMD} %{MP:-DMP} %i %W{o*}"}},
    // The word after "-MF" is a file the line writes: never the input.
    {.name = "DependencyFileThatIsTheInputIsRefused",
     .run = {.args = {"-c", "-MF", "x.zz"}},
     .expect = {.exit_code = 1,
                .err = "kiv: input file `x.zz' would be overwritten\n",
                .records = Lines{}},
     .extra = {.rule = "cpp %{MF*} %i -o %w%b.o"}},
};
E2E_CASES(PosixSpecs, InterpTest, posix_interp_cases);
#endif

}  // namespace
}  // namespace e2e
