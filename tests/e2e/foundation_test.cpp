// kiv itself, end to end: the answers that need no tool, the program name in
// messages, and a first compilation through the stand-in tool chain.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "harness.h"

namespace e2e {
namespace {

KivCase kiv_with(std::vector<std::string> args, std::string argv0 = "kiv") {
  KivCase run;
  run.args = std::move(args);
  run.argv0 = std::move(argv0);
  return run;
}

KivExpect ends(int exit_code, std::string out, std::string err_tail) {
  KivExpect expect;
  expect.exit_code = exit_code;
  expect.out = std::move(out);
  expect.err_tail = std::move(err_tail);
  expect.records = std::vector<std::vector<std::string>>{};
  return expect;
}

const KivRow answer_cases[] = {
    {"NoInputFiles", kiv_with({}), ends(1, "", "kiv: No input files\n")},
    // In posix the backslashes are part of the one name.
    {"ProgramNameFromBackslashPath", kiv_with({}, "C:\\VYX\\BIN\\KIV.EXE"),
     ends(1, "",
          per_style<std::string>("KIV.EXE: No input files\n",
                                 "C:\\VYX\\BIN\\KIV.EXE: No input files\n"))},
    {"ProgramNameFromSlashPath", kiv_with({}, "/usr/local/bin/kiv"),
     ends(1, "", "kiv: No input files\n")},
    {"VersionLine", kiv_with({"-v"}), ends(0, "", "kiv version 2.8.1\n")},
    {"DumpVersion", kiv_with({"-dumpversion"}), ends(0, "2.8.1\n", "")},
    {"DumpMachine", kiv_with({"-dumpmachine"}), ends(0, "i386-unknown-vyx\n", "")},
};

E2E_ROWS(Foundation, AnswerTest, Answers, answer_cases);

// One C file compiled to an object: preprocessor, compiler proper and
// assembler pass the data through two temporary files, which are gone after.
TEST(FoundationCompile, CompilesThroughTemporaryFiles) {
  for (ToolReach reach : {ToolReach::compiler_path, ToolReach::b_option}) {
    KivCase run;
    run.reach = reach;
    run.args = {"-c", "x.c"};
    run.files = {{"x.c", "int x;\n"}};
    RunResult result = run_kiv(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as"}));
    EXPECT_EQ(result.records[0].argv.back(), "$TMP1");
    EXPECT_EQ(result.records[1].argv[1], "$TMP1");
    EXPECT_EQ(result.records[2].argv, (std::vector<std::string>{"as", "-o", "x.o", "$TMP2"}));
    EXPECT_EQ(result.files.at("x.o"), "#kiv:object\n# 1 \"x.c\"\nint x;\n");
    EXPECT_TRUE(result.tmp_leftovers.empty());
  }
}

#if defined(KIV_PATH_STYLE_POSIX)
// Without a usable TMPDIR the temporary files go to /tmp, as on every POSIX
// system: never into the working directory (the source tree, under make),
// and TMP and TEMP are not read. They are gone afterwards.
TEST(FoundationCompile, PosixTemporaryFilesGoToSlashTmpWithoutTmpdir) {
  for (const char *tmpdir : {"TMPDIR", "TMPDIR=", "TMPDIR=/nonexistent-kiv-dir"}) {
    SCOPED_TRACE(tmpdir);
    KivCase run;
    run.args = {"-c", "x.c"};
    run.env = {tmpdir, "TMP=.", "TEMP=."};
    run.files = {{"x.c", "int x;\n"}};
    RunResult result = run_kiv(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as"}));
    const std::string preprocessed = result.records[0].argv.back();
    const std::string assembler = result.records[2].argv.back();
    for (const std::string &name : {preprocessed, assembler}) {
      EXPECT_EQ(name.substr(0, 7), "/tmp/cc") << name;
      EXPECT_EQ(name.size(), 13u) << name;
      EXPECT_FALSE(std::filesystem::exists(name)) << name << " left";
    }
    EXPECT_EQ(result.records[1].argv[1], preprocessed);
    EXPECT_EQ(result.files.size(), 2u) << "more than x.c and x.o in the working directory";
    EXPECT_EQ(result.files.count("x.o"), 1u);
  }
}
#endif

// Compiled and linked: the object goes from a temporary file to the linker,
// the start file comes from the multilib directory below the -B prefix.
TEST(FoundationCompile, LinksWithStartFileOfMultilibDirectory) {
  KivCase run;
  run.reach = ToolReach::b_option;
  run.args = {"x.c"};
  run.files = {{"x.c", "int x;\n"}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as", "ld"}));
  EXPECT_EQ(result.records[2].argv, (std::vector<std::string>{"as", "-o", "$TMP3", "$TMP2"}));
  const std::vector<std::string> &ld = result.records[3].argv;
  EXPECT_EQ(std::vector<std::string>(ld.begin(), ld.begin() + 4),
            (std::vector<std::string>{"ld", "-o", "x.exe", styled("$TC\\st\\crt0.o")}));
  EXPECT_NE(std::find(ld.begin(), ld.end(), "$TMP3"), ld.end());
  EXPECT_EQ(result.files.count("x.exe"), 1u);
  EXPECT_TRUE(result.tmp_leftovers.empty());
}

// The same compilation as one pipeline under -pipe: no temporary file at all.
TEST(FoundationCompile, PipeConnectsTheThreeTools) {
  KivCase run;
  run.args = {"-pipe", "-c", "x.c"};
  run.files = {{"x.c", "int x;\n"}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(result.records.size(), 3u);
  std::map<std::string, const ToolRecord *> by_name;
  for (const ToolRecord &record : result.records) by_name[record.argv[0]] = &record;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["cpp"]->argv.back(), "x.c");
  EXPECT_EQ(by_name["cpp"]->io[1], 'p');
  EXPECT_EQ(by_name["cproper"]->io, "pp");
  EXPECT_EQ(by_name["as"]->argv, (std::vector<std::string>{"as", "-o", "x.o"}));
  EXPECT_EQ(by_name["as"]->io[0], 'p');
  EXPECT_EQ(result.files.at("x.o"), "#kiv:object\n# 1 \"x.c\"\nint x;\n");
  EXPECT_TRUE(result.tmp_leftovers.empty());
}

// A tool that fails: kiv adds no message of its own for an exit code, reports
// a signal, and removes the output file of the failed compilation and every
// temporary file. The linker's output is the linker's business (it writes
// one here although it fails).
// A compilation of x.c (holding `source`) that fails with this on standard
// error after these tools ran, leaving these files in the working directory.
KivRow failure(const char *name, std::vector<std::string> args, std::vector<std::string> env,
               std::string source, std::string err, std::vector<std::string> tools,
               std::vector<std::string> left = {"x.c"}) {
  return {.name = name,
          .run = {.args = std::move(args),
                  .files = {{"x.c", std::move(source)}},
                  .env = std::move(env)},
          .expect = {.exit_code = 1,
                     .err = std::move(err),
                     .tools = std::move(tools),
                     .work_files = std::move(left)}};
}

const KivRow failure_cases[] = {
    failure("AssemblerExitCode", {"-c", "x.c", "-o", "y.o"}, {"KIV_TOOL_FAIL=as:1"}, "int x;\n", "",
            {"cpp", "cproper", "as"}),
    failure("SyntaxError", {"-c", "x.c", "-o", "y.o"}, {}, "int x;\n#pragma kiv_syntax_error\n",
            "x.c:2: syntax error\n", {"cpp", "cproper"}),
    failure("CompilerSignal", {"-c", "x.c", "-o", "y.o"}, {"KIV_TOOL_SIGNAL=cproper:11"},
            "int x;\n", "kiv: Internal compiler error: program cproper got fatal signal 11\n",
            {"cpp", "cproper"}),
    failure("LinkerExitCode", {"x.c", "-o", "y.exe"}, {"KIV_TOOL_FAIL=ld:1", "LIBRARY_PATH=$TC"},
            "int x;\n", "", {"cpp", "cproper", "as", "ld"}, {"x.c", "y.exe"}),
};

// The harness fails a case that leaves anything in TMPDIR.
E2E_ROWS(Foundation, FailureTest, CleansUp, failure_cases);

// An interrupt while the compiler proper runs. Sent to kiv alone or to its
// whole process group (as a terminal does): kiv deletes its temporary files
// and dies by the same signal. Started with the interrupt ignored, kiv and
// the tools it starts carry on.
KivRow interrupt(const char *name, bool ignore_sigint, bool whole_group) {
  return {
      .name = name,
      .run = {.args = {"-c", "x.c"},
              .files = {{"x.c", "int x;\n"}},
              // Long enough that an interrupt that fails to end kiv is seen as a slow
              // case, short enough for the cases that must carry on.
              .env = {ignore_sigint ? "KIV_TOOL_SLEEP=cproper:200" : "KIV_TOOL_SLEEP=cproper:5000"},
              .ignore_sigint = ignore_sigint,
              .send = {SIGINT, "cproper", whole_group}},
      .expect = {.term_signal = ignore_sigint ? 0 : SIGINT,
                 .made = ignore_sigint ? Words{"x.o"} : Words{},
                 .absent = ignore_sigint ? Words{} : Words{"x.o"}}};
}

const KivRow interrupt_cases[] = {
    interrupt("ToKiv", false, false),
    interrupt("ToGroup", false, true),
    interrupt("IgnoredToKiv", true, false),
    interrupt("IgnoredToGroup", true, true),
};

E2E_ROWS(Foundation, InterruptTest, WhileCompilerRuns, interrupt_cases);

// Killed outright, kiv cannot clean up: the harness must see what is left.
// Started by a parent that left SIGCHLD ignored, kiv still sees how each tool
// ended: a good build succeeds, and a failing tool still fails the input.
// kiv started with SIGCHLD ignored: a good build makes this file and says
// nothing, a failing tool fails it (no x.o).
KivRow sigchld_ignored(const char *name, Words args, Words env, int exit_code, const char *made) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = {{"x.c", "int x;\n"}},
                        .env = std::move(env),
                        .ignore_sigchld = true},
                .expect = {.exit_code = exit_code}};
  if (made) {
    row.expect.err = "";
    row.expect.made = {made};
  } else {
    row.expect.absent = {"x.o"};
  }
  return row;
}

const KivRow sigchld_ignored_cases[] = {
    sigchld_ignored("Compile", {"-c", "x.c"}, {}, 0, "x.o"),
    sigchld_ignored("Pipe", {"-pipe", "-c", "x.c"}, {}, 0, "x.o"),
    sigchld_ignored("Link", {"x.c"}, {"LIBRARY_PATH=$TC"}, 0, "x.exe"),
    sigchld_ignored("ToolFails", {"-c", "x.c"}, {"KIV_TOOL_FAIL=cproper:1"}, 1, nullptr),
};

E2E_ROWS(Foundation, SigchldIgnoredTest, ChildExitsIgnoredByTheParent, sigchld_ignored_cases);

TEST(FoundationSignals, KillLeavesTemporaryFilesBehind) {
  KivCase run;
  run.args = {"-c", "x.c"};
  run.files = {{"x.c", "int x;\n"}};
  run.env = {"KIV_TOOL_SLEEP=cproper:5000"};
  run.send = {SIGKILL, "cproper", false};
  run.expect_clean_tmpdir = false;
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.term_signal, SIGKILL);
  EXPECT_FALSE(result.tmp_leftovers.empty());
}

}  // namespace
}  // namespace e2e
