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

// The linker's operands after the start files, in order, when it runs (a
// row's extra); empty when it must not run at all.
using SavedNameRow = Row<Words>;

SavedNameRow saved_name(const char *name, Words args, std::vector<CaseFile> files, Words env,
                        int exit_code, std::string err, Words linked) {
  env.push_back("LIBRARY_PATH=$TC");
  SavedNameRow row = {
      .name = name,
      .run = {.args = std::move(args), .files = std::move(files), .env = std::move(env)},
      .expect = {.exit_code = exit_code, .err = std::move(err)},
      .extra = std::move(linked)};
  if (row.extra.empty()) {
    row.expect.runs_of = {{"ld", 0}};
    row.expect.absent = {"p"};  // no program made
  }
  return row;
}

const std::string refused_x = "kiv: `a/x.c' and `b/x.c' were both saved as `x.o': linking not done\n";

const SavedNameRow saved_name_cases[] = {
    saved_name("TwoInputsOneBaseName", {"-save-temps", "a/x.c", "b/x.c", "-o", "p"},
               {{"a/x.c", kA}, {"b/x.c", kB}}, {}, 1, refused_x, {}),
    saved_name("TwoInputsOneBaseNameAtOnce", {"-save-temps", "a/x.c", "b/x.c", "-o", "p"},
               {{"a/x.c", kA}, {"b/x.c", kB}}, {"KIV_JOBS=2"}, 1, refused_x, {}),
    saved_name(
        "EveryLaterInputNamesTheFirst", {"-save-temps", "a/x.c", "b/x.c", "c/x.c", "-o", "p"},
        {{"a/x.c", kA}, {"b/x.c", kB}, {"c/x.c", kB}}, {}, 1,
        refused_x + "kiv: `a/x.c' and `c/x.c' were both saved as `x.o': linking not done\n", {}),
    saved_name("OneInputTwice", {"-save-temps", "x.c", "x.c", "-o", "p"}, {{"x.c", kA}}, {}, 1,
               "kiv: `x.c' and `x.c' were both saved as `x.o': linking not done\n", {}),
    // "./x.o" is the file "x.o" that x.c's object was saved as.
    saved_name("OneFileUnderTwoNames",
               {"-save-temps", "-specs=fixed.specs", "a/x.c", "b/x.zz", "-o", "p"},
               {{"a/x.c", kA}, {"b/x.zz", kB}, fixed_object_specs}, {}, 1,
               "kiv: `a/x.c' and `b/x.zz' were both saved as `./x.o': linking not done\n", {}),
    // Not -save-temps: a rule that names every object alike.
    saved_name("RuleWithOneObjectName", {"-specs=fixed.specs", "a/x.zz", "b/x.zz", "-o", "p"},
               {{"a/x.zz", kA}, {"b/x.zz", kB}, fixed_object_specs}, {}, 1,
               "kiv: `a/x.zz' and `b/x.zz' were both compiled into `x.o': linking not done\n", {}),
    // Left as they were: other base names, no link, and objects the user
    // named twice (the linker says what it makes of them).
    saved_name("OtherBaseNamesLink", {"-save-temps", "a/x.c", "b/y.c", "-o", "p"},
               {{"a/x.c", kA}, {"b/y.c", kB}}, {}, 0, "", {"x.o", "y.o"}),
    saved_name("NoLinkNoRefusal", {"-save-temps", "-c", "a/x.c", "b/x.c"},
               {{"a/x.c", kA}, {"b/x.c", kB}}, {}, 0, "", {}),
    saved_name("UserObjectTwice", {"x.o", "x.o", "-o", "p"}, {{"x.o", "#kiv:object\n"}}, {}, 0, "",
               {"x.o", "x.o"}),
};

struct SavedNameTest : ::testing::TestWithParam<SavedNameRow> {};

TEST_P(SavedNameTest, Links) {
  const SavedNameRow &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  if (row.extra.empty()) return;
  std::vector<std::string> names = result.tool_names();
  auto ld = std::find(names.begin(), names.end(), "ld");
  ASSERT_NE(ld, names.end());
  std::vector<std::string> argv = result.records[ld - names.begin()].argv;
  std::vector<std::string> objects;
  for (const std::string &word : argv) {
    if (word.size() > 2 && word.compare(word.size() - 2, 2, ".o") == 0 &&
        word.find("crt0") == std::string::npos) {
      objects.push_back(word);
    }
  }
  EXPECT_EQ(objects, row.extra);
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

// The run ends so, leaving the case's files as they were and besides them
// only `made` (with that content).
KivRow host_program(const char *name, Words args, std::vector<CaseFile> files, Words env,
                    int exit_code, int term_signal, std::map<std::string, std::string> made,
                    SignalPlan send) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = std::move(files),
                        .env = std::move(env),
                        .reach = ToolReach::none,
                        .send = send},
                .expect = {.exit_code = exit_code, .term_signal = term_signal, .outputs = Words{}}};
  for (const auto &[file, content] : made) {
    row.expect.files[file] = content;
    row.expect.outputs->push_back(file);
  }
  return row;
}

const std::vector<CaseFile> two_inputs = {{"x.zz", "x\n"}, {"y.zz", "y\n"}, pass_tool, join_tool};

std::vector<CaseFile> with(std::vector<CaseFile> files, std::initializer_list<CaseFile> more) {
  files.insert(files.end(), more);
  return files;
}

const KivRow host_program_cases[] = {
    // No TMPDIR: the names are ".\\cc..." (in the vyx style).
    host_program("InTheCurrentDirectory", {"-specs=h.specs", "x.zz", "y.zz"},
                 with(two_inputs, {{"h.specs", host_specs("bin/pass")}}), {"TMPDIR"}, 0, 0,
                 {{"prog", "x\ny\n"}}, {}),
    // "t\\cc...": to the programs, files of the current directory.
    host_program("InADirectoryWithoutSeparator", {"-specs=h.specs", "x.zz", "y.zz"},
                 with(two_inputs, {{"h.specs", host_specs("bin/pass")}, {"t/keep", ""}}),
                 {"TMPDIR=t"}, 0, 0, {{"prog", "x\ny\n"}}, {}),
    host_program("InputsAtOnce", {"-specs=h.specs", "x.zz", "y.zz"},
                 with(two_inputs, {{"h.specs", host_specs("bin/pass")}}), {"TMPDIR", "KIV_JOBS=2"},
                 0, 0, {{"prog", "x\ny\n"}}, {}),
    host_program("AfterSigterm", {"-specs=h.specs", "x.zz"},
                 with(two_inputs, {{"h.specs", host_specs("bin/stall")}, stall_tool}), {"TMPDIR"},
                 -1, SIGTERM, {}, {SIGTERM, "stall"}),
    // A -B that names nothing: the host's preprocessor along PATH writes its
    // result, then the compiler proper is found nowhere.
    host_program("HostPreprocessorAlongPath", {"-Bnowhere/", "-c", "x.c"},
                 {{"x.c", "int x;\n"}, host_cpp}, {"TMPDIR", "PATH=bin"}, 1, 0, {}, {}),
};

E2E_ROWS(HostPrograms, HostProgramTest, LeaveNothingBehind, host_program_cases);

}  // namespace
}  // namespace e2e
