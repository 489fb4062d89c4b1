// The names of the files kiv hands its programs, through the real kiv: two
// inputs whose kept objects are one file are never linked as if they were
// two, and the temporary names a program of this machine gets (one that
// takes a "\\" as a character of a name) leave nothing behind, however the
// run ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <set>

#include "harness.h"

namespace e2e {
namespace {

// ---- One object saved for two inputs ----------------------------------------

const std::string kA = "int a;\n";
const std::string kB = "int b;\n";

// A rule of a user's specs file that puts the object of every .zz input
// under one name: its base name in the current directory (written "./x.o"
// with -save-temps, so that it names the file -save-temps keeps for x.c).
const CaseFile fixed_object_specs = {"fixed.specs",
                                     ".zz:\n%{!E:as %i -o %w%{save-temps:./}%b.o\n}\n"};

struct SavedNameCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<CaseFile> files;
  std::vector<std::string> env;
  int exit_code;
  std::string err;
  // The linker's operands after the start files, in order, when it runs;
  // empty when it must not run at all.
  std::vector<std::string> linked;
};

const std::string refused_x = "kiv: `a/x.c' and `b/x.c' were both saved as `x.o': linking not done\n";

const SavedNameCase saved_name_cases[] = {
    {"TwoInputsOneBaseName", {"-save-temps", "a/x.c", "b/x.c", "-o", "p"},
     {{"a/x.c", kA}, {"b/x.c", kB}}, {}, 1, refused_x, {}},
    {"TwoInputsOneBaseNameAtOnce", {"-save-temps", "a/x.c", "b/x.c", "-o", "p"},
     {{"a/x.c", kA}, {"b/x.c", kB}}, {"KIV_JOBS=2"}, 1, refused_x, {}},
    {"EveryLaterInputNamesTheFirst", {"-save-temps", "a/x.c", "b/x.c", "c/x.c", "-o", "p"},
     {{"a/x.c", kA}, {"b/x.c", kB}, {"c/x.c", kB}}, {}, 1,
     refused_x + "kiv: `a/x.c' and `c/x.c' were both saved as `x.o': linking not done\n", {}},
    {"OneInputTwice", {"-save-temps", "x.c", "x.c", "-o", "p"}, {{"x.c", kA}}, {}, 1,
     "kiv: `x.c' and `x.c' were both saved as `x.o': linking not done\n", {}},
    // "./x.o" is the file "x.o" that x.c's object was saved as.
    {"OneFileUnderTwoNames", {"-save-temps", "-specs=fixed.specs", "a/x.c", "b/x.zz", "-o", "p"},
     {{"a/x.c", kA}, {"b/x.zz", kB}, fixed_object_specs}, {}, 1,
     "kiv: `a/x.c' and `b/x.zz' were both saved as `./x.o': linking not done\n", {}},
    // Not -save-temps: a rule that names every object alike.
    {"RuleWithOneObjectName", {"-specs=fixed.specs", "a/x.zz", "b/x.zz", "-o", "p"},
     {{"a/x.zz", kA}, {"b/x.zz", kB}, fixed_object_specs}, {}, 1,
     "kiv: `a/x.zz' and `b/x.zz' were both compiled into `x.o': linking not done\n", {}},

    // Left as they were: other base names, no link, and objects the user
    // named twice (the linker says what it makes of them).
    {"OtherBaseNamesLink", {"-save-temps", "a/x.c", "b/y.c", "-o", "p"},
     {{"a/x.c", kA}, {"b/y.c", kB}}, {}, 0, "", {"x.o", "y.o"}},
    {"NoLinkNoRefusal", {"-save-temps", "-c", "a/x.c", "b/x.c"}, {{"a/x.c", kA}, {"b/x.c", kB}}, {}, 0, "", {}},
    {"UserObjectTwice", {"x.o", "x.o", "-o", "p"}, {{"x.o", "#kiv:object\n"}}, {}, 0, "", {"x.o", "x.o"}},
};

struct SavedNameTest : ::testing::TestWithParam<SavedNameCase> {};

TEST_P(SavedNameTest, Links) {
  const SavedNameCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = c.files;
  run.env = c.env;
  run.env.push_back("LIBRARY_PATH=$TC");
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(result.err, c.err);
  std::vector<std::string> names = result.tool_names();
  auto ld = std::find(names.begin(), names.end(), "ld");
  if (c.linked.empty()) {
    EXPECT_EQ(ld, names.end()) << "the linker ran";
    EXPECT_EQ(result.files.count("p"), 0u) << "a program was made";
  } else {
    ASSERT_NE(ld, names.end());
    std::vector<std::string> argv = result.records[ld - names.begin()].argv;
    std::vector<std::string> objects;
    for (const std::string &word : argv) {
      if (word.size() > 2 && word.compare(word.size() - 2, 2, ".o") == 0 && word.find("crt0") == std::string::npos) {
        objects.push_back(word);
      }
    }
    EXPECT_EQ(objects, c.linked);
  }
}

E2E_CASES(SavedNames, SavedNameTest, saved_name_cases);

// ---- Temporary names a program of this machine gets ---------------------------

// Programs of this machine (shell scripts, using the shell's own commands
// alone): to them every byte of a name is the name's, "\\" too.
const CaseFile pass_tool = {
    "bin/pass",
    "#!/bin/sh\n"
    "# pass IN OUT: IN copied to OUT (OUT may follow \"-o\" in the same word).\n"
    "out=${2#-o}\n"
    "while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"$1\" > \"$out\"\n",
    true};
const CaseFile join_tool = {
    "bin/join",
    "#!/bin/sh\n"
    "# join OUT IN...: the INs one after another into OUT.\n"
    "out=$1; shift\n"
    "for f; do while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"$f\"; done > \"$out\"\n",
    true};
// As pass, then it says it runs (a record in the tools' log) and waits.
const CaseFile stall_tool = {
    "bin/stall",
    "#!/bin/sh\n"
    "out=${2#-o}\n"
    "while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"$1\" > \"$out\"\n"
    "printf 'stall\\t%s\\t--\\t0\\n' \"$0\" >> \"$KIV_TOOL_LOG\"\n"
    "exec /bin/sleep 30\n",
    true};
// A host preprocessor as the built-in specs run it: input, then output last.
const CaseFile host_cpp = {
    "bin/cpp",
    "#!/bin/sh\n"
    "for a; do in=$out; out=$a; done\n"
    "while IFS= read -r line; do printf '%s\\n' \"$line\"; done < \"$in\" > \"$out\"\n",
    true};

// Every way a temporary name reaches a program: as a whole word, after an
// option's letters ("-o%g.s"), and with more after it ("%u.x2": the suffix
// key ends at the digit). A body's last line feed is no part of it, so the
// last line's ends inside a group.
std::string host_specs(const std::string &second_step) {
  return ".zz:\n@zz\n\n@zz:\n"
         "bin/pass %i %g.i\n" +
         second_step + " %g.i -o%g.s\n"
         "%{!E:bin/pass %g.s %d%w%u.x2\n}\n\n"
         "*link_command:\n%{!c:bin/join prog %o\n}\n";
}

struct HostProgramCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<CaseFile> files;
  std::vector<std::string> env;
  int exit_code;
  int term_signal;
  std::map<std::string, std::string> made;  // besides the case's files: nothing else is left
  SignalPlan send;
};

const std::vector<CaseFile> two_inputs = {{"x.zz", "x\n"}, {"y.zz", "y\n"}, pass_tool, join_tool};

std::vector<CaseFile> with(std::vector<CaseFile> files, std::initializer_list<CaseFile> more) {
  files.insert(files.end(), more);
  return files;
}

const HostProgramCase host_program_cases[] = {
    // No TMPDIR: the names are ".\\cc..." (in the vyx style).
    {"InTheCurrentDirectory", {"-specs=h.specs", "x.zz", "y.zz"},
     with(two_inputs, {{"h.specs", host_specs("bin/pass")}}), {"TMPDIR"}, 0, 0, {{"prog", "x\ny\n"}}, {}},
    // "t\\cc...": to the programs, files of the current directory.
    {"InADirectoryWithoutSeparator", {"-specs=h.specs", "x.zz", "y.zz"},
     with(two_inputs, {{"h.specs", host_specs("bin/pass")}, {"t/keep", ""}}), {"TMPDIR=t"}, 0, 0,
     {{"prog", "x\ny\n"}}, {}},
    {"InputsAtOnce", {"-specs=h.specs", "x.zz", "y.zz"},
     with(two_inputs, {{"h.specs", host_specs("bin/pass")}}), {"TMPDIR", "KIV_JOBS=2"}, 0, 0,
     {{"prog", "x\ny\n"}}, {}},
    {"AfterSigterm", {"-specs=h.specs", "x.zz"},
     with(two_inputs, {{"h.specs", host_specs("bin/stall")}, stall_tool}), {"TMPDIR"}, -1, SIGTERM, {},
     {SIGTERM, "stall"}},
    // A -B that names nothing: the host's preprocessor along PATH writes its
    // result, then the compiler proper is found nowhere.
    {"HostPreprocessorAlongPath", {"-Bnowhere/", "-c", "x.c"}, {{"x.c", "int x;\n"}, host_cpp},
     {"TMPDIR", "PATH=bin"}, 1, 0, {}, {}},
};

struct HostProgramTest : ::testing::TestWithParam<HostProgramCase> {};

TEST_P(HostProgramTest, LeaveNothingBehind) {
  const HostProgramCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = c.files;
  run.env = c.env;
  run.reach = ToolReach::none;
  run.send = c.send;
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(result.term_signal, c.term_signal);
  std::map<std::string, std::string> expected = c.made;
  for (const CaseFile &file : c.files) expected[file.path] = file.content;
  EXPECT_EQ(result.files, expected);
}

E2E_CASES(HostPrograms, HostProgramTest, host_program_cases);

}  // namespace
}  // namespace e2e
