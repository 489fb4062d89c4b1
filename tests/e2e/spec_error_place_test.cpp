// A spec error found while expanding names the text it is in: the innermost
// named spec being expanded, else the compiler rule or the link command; and
// under -v the specs file and the line that text's entry starts on, or that
// it is built in. The message itself stays as it is, on its own line.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

// The error's place: the line -v adds to the message and the line naming
// the text (a row's extra); the row expects the message and that line
// without -v.
using PlaceRow = Row<std::string>;

// u.specs, read with -specs=u.specs before the arguments.
PlaceRow place_case(const char *name, std::string specs, Words args, std::string message,
                    std::string place, std::string source, std::vector<CaseFile> files = {}) {
  PlaceRow row = {.name = name,
                  .run = {.args = {"-specs=u.specs"},
                          .files = {{"u.specs", specs}, {"x.zz", "data\n"}},
                          .env = {"LIBRARY_PATH=$TC"}},
                  .expect = {.exit_code = 1, .err = message + place},
                  .extra = message + place + source};
  row.run.args.insert(row.run.args.end(), args.begin(), args.end());
  row.run.files.insert(row.run.files.end(), files.begin(), files.end());
  return row;
}

const std::string kVersionAbc = "*version:\nabc\n\n";

const PlaceRow place_cases[] = {
    place_case("Rule", "*a:\nx\n\n.zz:\nld %{c:-a \n", {"-c", "x.zz"},
               "kiv: spec group `%{c' has no closing `}'\n", "kiv: in the rule for `.zz'\n",
               "kiv: in specs file u.specs: the entry starting at line 4\n"),
    // Reached through %(outer): the innermost is named, where it was written.
    place_case("NamedThroughReference",
               "*inner:\n-a %q\n\n*outer:\n-b %(inner)\n\n.zz:\nld %(outer) \n", {"-c", "x.zz"},
               "kiv: unknown spec escape `%q'\n", "kiv: in spec `inner'\n",
               "kiv: in specs file u.specs: the entry starting at line 1\n"),
    // Back in the rule after the reference: the rule again.
    place_case("RuleAfterReference", "*inner:\n-a\n\n.zz:\nld %(inner) %W\n", {"-c", "x.zz"},
               "kiv: spec escape `%W' must be followed by `{'\n", "kiv: in the rule for `.zz'\n",
               "kiv: in specs file u.specs: the entry starting at line 4\n"),
    // A standard spec a specs file redefined, reached through its letter
    // from a built-in rule.
    place_case("RedefinedStandardSpec", "# the preprocessor's options\n\n*cpp:\n%{D*} %x\n",
               {"-c", "x.c"}, "kiv: spec escape `%x' must be followed by `{'\n",
               "kiv: in spec `cpp'\n", "kiv: in specs file u.specs: the entry starting at line 3\n",
               {{"x.c", "int x;\n"}}),
    // A renamed spec keeps the place its text was written.
    place_case("RenamedSpec", "*mine:\n%<\n\n%rename mine other\n\n.zz:\nld %(other) \n",
               {"-c", "x.zz"}, "kiv: spec escape `%<' must be followed by a switch\n",
               "kiv: in spec `other'\n",
               "kiv: in specs file u.specs: the entry starting at line 1\n"),
    // The escapes that take a braced body name the place as every other
    // spec error does.
    place_case("BracedBody", "*colour:\n-a %T-fcolor\n\n.zz:\nld %(colour) \n", {"-c", "x.zz"},
               "kiv: spec escape `%T' must be followed by `{'\n", "kiv: in spec `colour'\n",
               "kiv: in specs file u.specs: the entry starting at line 1\n"),
    place_case("AssemblerWordRule", "*a:\nx\n\n.zz:\nld %y{:-g} \n", {"-c", "x.zz"},
               "kiv: spec escape `%y' has a rule with no word before `:'\n",
               "kiv: in the rule for `.zz'\n",
               "kiv: in specs file u.specs: the entry starting at line 4\n"),
    place_case("NameGroup", "*a:\nx\n\n.zz:\nld %N{++:-a \n", {"-c", "x.zz"},
               "kiv: spec escape `%N{++' has no closing `}'\n", "kiv: in the rule for `.zz'\n",
               "kiv: in specs file u.specs: the entry starting at line 4\n"),
    place_case("SelfReference", "*loop:\n-a %(loop)\n\n.zz:\nld %(loop) \n", {"-c", "x.zz"},
               "kiv: spec `loop' refers to itself\n", "kiv: in spec `loop'\n",
               "kiv: in specs file u.specs: the entry starting at line 1\n"),
    place_case("LinkCommand", "*link_command:\nld %{o*} %{.c}\n", {"x.o"},
               "kiv: suffix group `%{.c}' has no body\n", "kiv: in the link command\n",
               "kiv: in specs file u.specs: the entry starting at line 1\n",
               {{"x.o", "#kiv:object\n"}}),
    // A built-in rule that cannot read the version a specs file set; an
    // alias of a specs file's names the rule that holds the text.
    place_case("BuiltinRule", kVersionAbc, {"-c", "x.c"},
               "kiv: version `abc' has no number for `%v'\n", "kiv: in the rule for `@c'\n",
               "kiv: in the built-in specs\n", {{"x.c", "int x;\n"}}),
    place_case("AliasToBuiltinRule", kVersionAbc + ".zz:\n@c\n\n", {"-c", "x.zz"},
               "kiv: version `abc' has no number for `%v'\n", "kiv: in the rule for `@c'\n",
               "kiv: in the built-in specs\n"),
    // The entry in the included file, not in the one that includes it.
    place_case("RuleInIncludedFile", "*a:\nx\n\n%include <inc.specs>\n", {"-c", "x.zz"},
               "kiv: unknown spec escape `%!'\n", "kiv: in the rule for `.zz'\n",
               "kiv: in specs file inc.specs: the entry starting at line 2\n",
               {{"inc.specs", "\n.zz:\nld %!\n"}}),
};

class SpecErrorPlace : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(SpecErrorPlace, NamesTheEntry) {
  const PlaceRow &row = GetParam();
  check_kiv(row.run, row.expect);
  KivCase run = row.run;
  run.args.insert(run.args.begin(), "-v");
  KivExpect expect = row.expect;
  expect.err.reset();
  expect.err_tail = row.extra;
  check_kiv(run, expect);
}

E2E_CASES(E2e, SpecErrorPlace, place_cases);

// A specs file's version with a line feed in it stays one line of message.
TEST(SpecErrorPlaceMessage, VersionShownOnOneLine) {
  KivCase run;
  run.args = {"-specs=u.specs", "-c", "x.c"};
  run.files = {{"u.specs", "*version:\nabc\n"}, {"x.c", "int x;\n"}};
  KivExpect expect;
  expect.exit_code = 1;
  expect.err = "kiv: version `abc?' has no number for `%v'\nkiv: in the rule for `@c'\n";
  expect.records = no_tools;
  check_kiv(run, expect);
}

}  // namespace
}  // namespace e2e
