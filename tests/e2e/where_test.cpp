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

struct ProgramCase {
  const char *name;
  Words args;                  // after "-v -specs=s"
  std::vector<CaseFile> files; // besides the rule and the input
  Words env;
  int exit_code;
  std::string err_tail;        // standard error ends with this
  std::string never;           // and holds no line starting with this (empty: no check)
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

const ProgramCase program_cases[] = {
    // Neither an exec prefix nor PATH has it: kiv's own directory, then PATH
    // (an empty element is the current directory).
    {"MissingWithoutB", {"-c", "x.zz"}, {}, {"PATH=nothere:"}, 1,
     not_found("prog", {kiv_directory()}, styled_list("nothere;.")), ""},
    {"MissingWithB", {"-Bp/", "-c", "x.zz"}, {{"p/.keep", ""}}, {"PATH=nothere"}, 1,
     not_found("prog", {kiv_directory(), styled("p\\")}, "nothere"), ""},
    {"MissingWithVyxpathFirst", {"-c", "x.zz"}, {}, {"PATH=b", styled_list("VYXPATH=a;c")}, 1,
     not_found("prog", {kiv_directory()}, styled_list("a;c;b"), "", "VYXPATH and PATH"), ""},
    // A -B prefix without its final separator is joined to the name as it is.
    {"MissingWithBLackingSeparator", {"-Bp", "-c", "x.zz"}, {{"p/prog", "#!/bin/sh\n", true}},
     {"PATH=nothere"}, 1,
     not_found("prog", {kiv_directory(), "p"}, "nothere",
               " (the prefix `p' has no final separator: it is joined to the name as it is, `pprog')"),
     ""},
    // Found through PATH: the file it came from, before the command's echo.
    {"FoundOnPath", {"-c", "x.zz"}, {prog_script}, {"PATH=bin"}, 0,
     "kiv: `prog' is bin/prog, found along PATH, not along the exec prefixes\n prog x.zz\n", ""},
    // Found along an exec prefix: no line about the search.
    {"FoundAlongPrefix", {"-Bbin/", "-c", "x.zz"}, {prog_script}, {"PATH=bin"}, 0,
     styled(" bin\\prog x.zz\n"), "kiv: "},
};

class ProgramSearchVerbose : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramSearchVerbose, SaysWhere) {
  const ProgramCase &c = GetParam();
  KivCase run;
  run.reach = ToolReach::none;
  run.args = {"-v", "-specs=s"};
  run.args.insert(run.args.end(), c.args.begin(), c.args.end());
  run.files = {zz_rule, zz_input};
  run.files.insert(run.files.end(), c.files.begin(), c.files.end());
  run.env = c.env;
  KivExpect expect;
  expect.exit_code = c.exit_code;
  expect.err_tail = c.err_tail;
  RunResult result = check_kiv(run, expect);
  if (!c.never.empty()) {
    EXPECT_EQ(("\n" + result.err).find("\n" + c.never), std::string::npos) << result.err;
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

struct SpecsCase {
  const char *name;
  Words args;
  std::vector<CaseFile> files;
  std::string err;  // standard error, exactly
};

void PrintTo(const SpecsCase &c, std::ostream *os) { *os << c.name; }

const std::string builtin = "Using builtin specs.\n";

const SpecsCase specs_cases[] = {
    {"DirectiveInSpecsOption", {"-specs=u.specs"}, {{"u.specs", "*a:\nb\n\n%define x\n"}},
     builtin + "Reading specs from u.specs\nkiv: specs unknown % command after 7 characters\n"
               "kiv: in specs file u.specs: the entry starting at line 4\n"},
    // The line the entry starts on, not the line of the fault.
    {"EntryOverSeveralLines", {"-specs=u.specs"}, {{"u.specs", "*a:\nb\n\n*cpp:\nx"}},
     builtin + "Reading specs from u.specs\nkiv: specs file malformed after 13 characters\n"
               "kiv: in specs file u.specs: the entry starting at line 4\n"},
    {"RenameOnFirstLine", {"-specs=u.specs"}, {{"u.specs", "%rename nosuch x\n"}},
     builtin + "Reading specs from u.specs\nkiv: specs nosuch spec was not found to be renamed\n"
               "kiv: in specs file u.specs: the entry starting at line 1\n"},
    // The included file, not the one that includes it.
    {"InIncludedFile", {"-specs=u.specs"},
     {{"u.specs", "*a:\nb\n\n%include <inc.specs>\n"}, {"inc.specs", "# one\n\n%include <x\n"}},
     builtin + "Reading specs from u.specs\nReading specs from inc.specs\n"
               "kiv: specs %include syntax malformed after 18 characters\n"
               "kiv: in specs file inc.specs: the entry starting at line 3\n"},
    {"InMainSpecsFile", {"-Bd/"}, {{"d/specs", "*cpp:\nx\n\njunk\n"}},
     styled("Reading specs from d\\specs\nkiv: specs file malformed after 13 characters\n"
            "kiv: in specs file d\\specs: the entry starting at line 4\n")},
};

class SpecsErrorVerbose : public ::testing::TestWithParam<SpecsCase> {};

TEST_P(SpecsErrorVerbose, SaysWhere) {
  const SpecsCase &c = GetParam();
  KivCase run;
  run.args = {"-v"};
  run.args.insert(run.args.end(), c.args.begin(), c.args.end());
  run.args.insert(run.args.end(), {"-c", "x.c"});
  run.files = c.files;
  run.files.push_back({"x.c", "int x;\n"});
  KivExpect expect;
  expect.exit_code = 1;
  expect.out = "";
  expect.err = c.err;
  expect.records = no_tools;
  check_kiv(run, expect);
}

E2E_CASES(E2e, SpecsErrorVerbose, specs_cases);

}  // namespace
}  // namespace e2e
