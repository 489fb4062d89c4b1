// What "-v" adds when kiv stops or surprises: where a program was looked for
// when it was found nowhere, which file a program came from when the program
// search found it rather than an exec prefix, and which specs file and line an
// error of the specs file reader belongs to. Without "-v" the messages stay
// alone (the fatal tables of path_search_test.cpp and specs_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

using Words = std::vector<std::string>;

// kiv's own directory, the first exec prefix, as kiv writes it: "D/" of
// "D/kiv", with the separator of the style under test.
std::string kiv_directory() {
  return styled(replace_all(kiv_binary.substr(0, kiv_binary.rfind('/') + 1), "/", "\\"));
}

// The exec prefix list as kiv searches it: each prefix's machine-and-version
// subdirectory, then the prefix.
std::string searched(const Words &prefixes) {
  std::string list;
  for (const std::string &prefix : prefixes) {
    if (!list.empty()) list += styled_list_separator;
    list += prefix + machine_version + styled_list_separator + prefix;
  }
  return list;
}

std::string not_found(const std::string &program, const Words &prefixes, const std::string &path,
                      const std::string &hint = "", const std::string &lists = "PATH") {
  return "kiv: installation problem, cannot exec `" + program +
         "': No such file or directory\nkiv: looked for `" + program +
         "' along the exec prefixes in " + searched(prefixes) + ", then along " + lists + " in " +
         path + hint + "\n";
}

// A rule for ".zz" that runs one program by a bare name, so no exec prefix of
// the harness's tool chain is involved.
const CaseFile zz_rule = {"s", ".zz:\nprog %i \n"};
const CaseFile zz_input = {"x.zz", "data\n"};
const CaseFile prog_script = {"bin/prog", "#!/bin/sh\necho \"ran $0 $*\"\n", true};

// Standard error holds no line starting with the row's extra (empty: no check).
using ProgramRow = Row<std::string>;

// kiv -v -specs=s and the arguments, with the rule and its input and these
// files: this status, standard error ending so.
ProgramRow program_row(const char *name, Words args, std::vector<CaseFile> files, Words env,
                       int exit_code, std::string err_tail, std::string never) {
  ProgramRow row = {.name = name,
                    .run = {.args = {"-v", "-specs=s"},
                            .files = {zz_rule, zz_input},
                            .env = std::move(env),
                            .reach = ToolReach::none},
                    .expect = {.exit_code = exit_code, .err_tail = std::move(err_tail)},
                    .extra = std::move(never)};
  row.run.args.insert(row.run.args.end(), args.begin(), args.end());
  row.run.files.insert(row.run.files.end(), files.begin(), files.end());
  return row;
}

const ProgramRow program_cases[] = {
    // Neither an exec prefix nor PATH has it: kiv's own directory, then PATH
    // (an empty element is the current directory).
    program_row("MissingWithoutB", {"-c", "x.zz"}, {}, {"PATH=nothere:"}, 1,
                not_found("prog", {kiv_directory()}, styled_list("nothere;.")), ""),
    program_row("MissingWithB", {"-Bp/", "-c", "x.zz"}, {{"p/.keep", ""}}, {"PATH=nothere"}, 1,
                not_found("prog", {kiv_directory(), styled("p\\")}, "nothere"), ""),
    program_row(
        "MissingWithVyxpathFirst", {"-c", "x.zz"}, {}, {"PATH=b", styled_list("VYXPATH=a;c")}, 1,
        not_found("prog", {kiv_directory()}, styled_list("a;c;b"), "", "VYXPATH and PATH"), ""),
    // A -B prefix without its final separator is joined to the name as it is.
    program_row(
        "MissingWithBLackingSeparator", {"-Bp", "-c", "x.zz"}, {{"p/prog", "#!/bin/sh\n", true}},
        {"PATH=nothere"}, 1,
        not_found(
            "prog", {kiv_directory(), "p"}, "nothere",
            " (the prefix `p' has no final separator: it is joined to the name as it is, `pprog')"),
        ""),
    // Found through PATH: the file it came from, before the command's echo.
    program_row(
        "FoundOnPath", {"-c", "x.zz"}, {prog_script}, {"PATH=bin"}, 0,
        "kiv: `prog' is bin/prog, found along PATH, not along the exec prefixes\n prog x.zz\n", ""),
    // Found along an exec prefix: no line about the search.
    program_row("FoundAlongPrefix", {"-Bbin/", "-c", "x.zz"}, {prog_script}, {"PATH=bin"}, 0,
                styled(" bin\\prog x.zz\n"), "kiv: "),
};

class ProgramSearchVerbose : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(ProgramSearchVerbose, SaysWhere) {
  const ProgramRow &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  if (!row.extra.empty()) {
    EXPECT_EQ(("\n" + result.err).find("\n" + row.extra), std::string::npos) << result.err;
  }
}

E2E_CASES(E2e, ProgramSearchVerbose, program_cases);

// Said once per run, however many inputs run the program.
TEST(ProgramSearchVerboseOnce, FoundOnPathSaidOnce) {
  KivCase run;
  run.reach = ToolReach::none;
  run.args = {"-v", "-specs=s", "-c", "x.zz", "y.zz"};
  run.files = {zz_rule, zz_input, {"y.zz", "data\n"}, prog_script};
  run.env = {"PATH=bin"};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::string line = "kiv: `prog' is bin/prog, found along PATH, not along the exec prefixes\n";
  std::size_t first = result.err.find(line);
  ASSERT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(line, first + 1), std::string::npos) << result.err;
}

// ---- Specs files -----------------------------------------------------------

// kiv -v, the arguments, -c x.c: status 1, standard error exactly this,
// nothing else.
KivRow specs_error(const char *name, Words args, std::vector<CaseFile> files, std::string err) {
  KivRow row = {.name = name,
                .run = {.args = {"-v"}, .files = std::move(files)},
                .expect = {.exit_code = 1, .out = "", .err = std::move(err), .records = no_tools}};
  row.run.args.insert(row.run.args.end(), args.begin(), args.end());
  row.run.args.insert(row.run.args.end(), {"-c", "x.c"});
  row.run.files.push_back({"x.c", "int x;\n"});
  return row;
}

const std::string builtin = "Using builtin specs.\n";

const KivRow specs_cases[] = {
    specs_error(
        "DirectiveInSpecsOption", {"-specs=u.specs"}, {{"u.specs", "*a:\nb\n\n%define x\n"}},
        builtin + "Reading specs from u.specs\nkiv: specs unknown % command after 7 characters\n"
                  "kiv: in specs file u.specs: the entry starting at line 4\n"),
    // The line the entry starts on, not the line of the fault.
    specs_error("EntryOverSeveralLines", {"-specs=u.specs"}, {{"u.specs", "*a:\nb\n\n*cpp:\nx"}},
                builtin +
                    "Reading specs from u.specs\nkiv: specs file malformed after 13 characters\n"
                    "kiv: in specs file u.specs: the entry starting at line 4\n"),
    specs_error(
        "RenameOnFirstLine", {"-specs=u.specs"}, {{"u.specs", "%rename nosuch x\n"}},
        builtin + "Reading specs from u.specs\nkiv: specs nosuch spec was not found to be renamed\n"
                  "kiv: in specs file u.specs: the entry starting at line 1\n"),
    // The included file, not the one that includes it.
    specs_error(
        "InIncludedFile", {"-specs=u.specs"},
        {{"u.specs", "*a:\nb\n\n%include <inc.specs>\n"}, {"inc.specs", "# one\n\n%include <x\n"}},
        builtin + "Reading specs from u.specs\nReading specs from inc.specs\n"
                  "kiv: specs %include syntax malformed after 18 characters\n"
                  "kiv: in specs file inc.specs: the entry starting at line 3\n"),
    specs_error(
        "InMainSpecsFile", {"-Bd/"}, {{"d/specs", "*cpp:\nx\n\njunk\n"}},
        styled("Reading specs from d\\specs\nkiv: specs file malformed after 13 characters\n"
               "kiv: in specs file d\\specs: the entry starting at line 4\n")),
};

E2E_ROWS(E2e, SpecsErrorVerbose, SaysWhere, specs_cases);

}  // namespace
}  // namespace e2e
