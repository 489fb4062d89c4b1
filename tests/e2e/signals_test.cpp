// Children that die or cannot be started, and signals that reach kiv while a
// child runs: what kiv reports, how it ends, and which files survive.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "harness.h"

namespace e2e {
namespace {

const std::string kSource = "int x;\n";

// A child that kiv could start but that ended by a signal, or a program that
// cannot be started at all: fatal at once, nothing after it is run, the
// temporary files are deleted, but (a fatal error) not the failure files.
// Status 1 with this message after these tools ran (in log order, sorted
// for a pipeline), no output made, and y.o (when the row has one) as it was.
KivRow child(const char *name, Words args, Words env, Words tools, std::string err,
             ToolReach reach = ToolReach::compiler_path, std::vector<CaseFile> extra_files = {},
             std::optional<std::string> stale_object = std::nullopt) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = {{"x.c", kSource}, {"w.c", "int w;\n"}},
                        .env = std::move(env),
                        .reach = reach},
                .expect = {.exit_code = 1,
                           .err = std::move(err),
                           .tools = std::move(tools),
                           .any_order = std::string(name).find("Pipeline") != std::string::npos,
                           .absent = {"x.o", "w.o", "x.exe"}}};
  row.run.files.insert(row.run.files.end(), extra_files.begin(), extra_files.end());
  if (stale_object) row.expect.files = {{"y.o", *stale_object}};
  return row;
}

const KivRow child_cases[] = {
    child("PreprocessorSignal", {"-c", "x.c", "w.c"}, {"KIV_TOOL_SIGNAL=cpp:11"}, {"cpp"},
          "kiv: Internal compiler error: program cpp got fatal signal 11\n"),
    child("CompilerSignalStopsLaterInputs", {"-c", "x.c", "w.c"}, {"KIV_TOOL_SIGNAL=cproper:11"},
          {"cpp", "cproper"},
          "kiv: Internal compiler error: program cproper got fatal signal 11\n"),
    child("AssemblerSignalInPipeline", {"-pipe", "-c", "x.c"}, {"KIV_TOOL_SIGNAL=as:11"},
          {"as", "cpp", "cproper"},
          "kiv: Internal compiler error: program as got fatal signal 11\n"),
    child("LinkerSignal", {"x.c", "w.c"}, {"KIV_TOOL_SIGNAL=ld:11", "LIBRARY_PATH=$TC"},
          {"cpp", "cproper", "as", "cpp", "cproper", "as", "ld"},
          "kiv: Internal compiler error: program ld got fatal signal 11\n"),
    child("SignalLeavesFailureFiles", {"-c", "x.c", "-o", "y.o"}, {"KIV_TOOL_SIGNAL=as:11"},
          {"cpp", "cproper", "as"},
          "kiv: Internal compiler error: program as got fatal signal 11\n",
          ToolReach::compiler_path, {{"y.o", "old\n"}}, "old\n"),
    child("ProgramNotFound", {"-c", "x.c"}, {}, {},
          "kiv: installation problem, cannot exec `cpp': No such file or directory\n",
          ToolReach::none),
    child("ProgramCannotBeStarted", {"-specs=my.specs", "-c", "x.zz"}, {}, {},
          "kiv: installation problem, cannot exec `/tmp': Permission denied\n",
          ToolReach::compiler_path, {{"my.specs", ".zz:\n/tmp -a\n"}, {"x.zz", "data\n"}}),
    // An executable file that is no program: its start fails after the new
    // process exists, and kiv reports it like any other start failure.
    child("ProgramIsNoProgram", {"-specs=my.specs", "-c", "x.zz"}, {}, {},
          "kiv: installation problem, cannot exec `./junk': Exec format error\n",
          ToolReach::compiler_path,
          {{"my.specs", ".zz:\n./junk -a\n"},
           {"x.zz", "data\n"},
           {"junk", std::string("\x7f\x01\x02junk", 7), true}}),
};

E2E_ROWS(Signals, ChildTest, IsFatal, child_cases);

// A signal that reaches kiv (alone, or with its whole process group as from a
// terminal) while a tool runs: kiv deletes its temporary files and the failure
// files of the current input, then ends by that very signal. A parent that
// had SIGINT ignored keeps kiv (and the tools) running to the normal end.
// The signal comes once `sleeper` runs; afterwards nothing on standard
// error and exactly the files `left` in the working directory (the harness
// checks that TMPDIR is empty).
KivRow to_kiv(const char *name, Words args, std::string sleeper, int signal, bool whole_group,
              bool ignore_sigint, Words left) {
  return {.name = name,
          .run = {.args = std::move(args),
                  .files = {{"x.c", kSource}, {"w.c", "int w;\n"}, {"y.o", "old\n"}},
                  // Long enough that a signal that fails to end kiv shows as a slow case,
                  // short for the cases that must carry on.
                  .env = {"KIV_TOOL_SLEEP=" + sleeper + (ignore_sigint ? ":200" : ":5000"),
                          "LIBRARY_PATH=$TC"},
                  .ignore_sigint = ignore_sigint,
                  .send = {signal, sleeper, whole_group}},
          .expect = {
              .term_signal = ignore_sigint ? 0 : signal, .err = "", .work_files = std::move(left)}};
}

const KivRow signal_to_kiv_cases[] = {
    // y.o is a stale output: it is on the failure list while the assembler runs.
    to_kiv("AssemblerToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGINT, false, false,
           {"w.c", "x.c"}),
    to_kiv("AssemblerToGroup", {"-c", "x.c", "-o", "y.o"}, "as", SIGINT, true, false,
           {"w.c", "x.c"}),
    to_kiv("TerminateToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGTERM, false, false,
           {"w.c", "x.c"}),
    to_kiv("HangupToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGHUP, false, false, {"w.c", "x.c"}),
    to_kiv("PipelineToGroup", {"-pipe", "-c", "x.c", "-o", "y.o"}, "as", SIGINT, true, false,
           {"w.c", "x.c"}),
    // Two temporary objects and both temporary sources exist while the linker runs.
    to_kiv("LinkerToKiv", {"x.c", "w.c"}, "ld", SIGINT, false, false, {"w.c", "x.c", "y.o"}),
    to_kiv("LinkerToGroup", {"-pipe", "x.c", "w.c"}, "ld", SIGINT, true, false,
           {"w.c", "x.c", "y.o"}),
    // Files kept by -save-temps are no temporary files.
    to_kiv("SaveTempsToGroup", {"-save-temps", "-c", "x.c", "w.c"}, "as", SIGINT, true, false,
           {"w.c", "x.c", "x.i", "x.s", "y.o"}),
    to_kiv("IgnoredPipelineToGroup", {"-pipe", "-c", "x.c", "-o", "y.o"}, "cproper", SIGINT, true,
           true, {"w.c", "x.c", "y.o"}),
    to_kiv("IgnoredLinkerToKiv", {"x.c", "w.c"}, "ld", SIGINT, false, true,
           {"w.c", "x.c", "x.exe", "y.o"}),
};

E2E_ROWS(Signals, SignalToKivTest, CleansUpAndEndsBySignal, signal_to_kiv_cases);

// make's jobserver pipe filled up by some other writer: the token kiv took
// for its second input has no room to go back to. Giving it back must not
// hold kiv, neither at the normal end of an input, nor at a fatal error, nor
// in the handler of a signal; and make's descriptors stay as make made them.
// kiv -c x.c w.c at two jobs; with a signal, sent to kiv alone once cproper
// runs. The test adds make's pipe.
KivRow full_jobserver(const char *name, Words env, int signal, int exit_code, std::string err) {
  KivRow row = {.name = name,
                .run = {.args = {"-c", "x.c", "w.c"},
                        .files = {{"x.c", kSource}, {"w.c", "int w;\n"}},
                        .env = env},
                .expect = {.exit_code = exit_code, .term_signal = signal, .err = std::move(err)}};
  if (signal) row.run.send = {signal, "cproper", false};
  return row;
}

const KivRow full_jobserver_cases[] = {
    full_jobserver("InputEnds", {}, 0, 0, ""),
    full_jobserver("FatalError", {"KIV_TOOL_SIGNAL=cproper:11"}, 0, 1,
                   "kiv: Internal compiler error: program cproper got fatal signal 11\n"),
    full_jobserver("Terminate", {"KIV_TOOL_SLEEP=cproper:5000"}, SIGTERM, -1, ""),
    full_jobserver("Interrupt", {"KIV_TOOL_SLEEP=cproper:5000"}, SIGINT, -1, ""),
};

class FullJobserverTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(FullJobserverTest, GivingATokenBackNeverHangs) {
  const KivRow &row = GetParam();
  int jobs[2];
  ASSERT_EQ(pipe2(jobs, O_CLOEXEC), 0);
  // Filled to the last byte, then blocking again, as make's pipe is.
  fcntl(jobs[1], F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  const std::string chunk(4096, '+');
  for (std::size_t piece : {chunk.size(), std::size_t{1}}) {
    ssize_t n;
    while ((n = write(jobs[1], chunk.data(), piece)) > 0) filled += static_cast<std::size_t>(n);
    ASSERT_EQ(errno, EAGAIN);
  }
  fcntl(jobs[1], F_SETFL, 0);
  KivCase run = row.run;
  run.env.insert(run.env.begin(),
                 {"KIV_JOBS=2", "MAKEFLAGS=-j2 --jobserver-auth=" + std::to_string(jobs[0]) + "," +
                                    std::to_string(jobs[1])});
  run.inherited_fds = {jobs[0], jobs[1]};
  long started = now_ms();
  check_kiv(run, row.expect);
  long took = now_ms() - started;
  EXPECT_LT(took, 4000) << "kiv held on to its token";
  EXPECT_EQ(fcntl(jobs[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(jobs[1], F_GETFL) & O_NONBLOCK, 0);
  // Both inputs ran at once: a token was taken (and, finding no room, dropped).
  fcntl(jobs[0], F_SETFL, O_NONBLOCK);
  std::size_t left = 0;
  char drain[4096];
  for (ssize_t n; (n = read(jobs[0], drain, sizeof drain)) > 0;) left += static_cast<std::size_t>(n);
  EXPECT_EQ(left, filled - 1);
  close(jobs[0]);
  close(jobs[1]);
}

E2E_CASES(Signals, FullJobserverTest, full_jobserver_cases);

}  // namespace
}  // namespace e2e
