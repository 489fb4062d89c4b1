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
struct ChildCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::string> tools;  // the tools started, in log order (sorted for a pipeline)
  std::string err;
  ToolReach reach = ToolReach::compiler_path;
  std::vector<CaseFile> extra_files = {};
  std::optional<std::string> stale_object = std::nullopt;  // y.o's content afterwards
};

const ChildCase child_cases[] = {
    {"PreprocessorSignal", {"-c", "x.c", "w.c"}, {"KIV_TOOL_SIGNAL=cpp:11"}, {"cpp"},
     "kiv: Internal compiler error: program cpp got fatal signal 11\n"},
    {"CompilerSignalStopsLaterInputs", {"-c", "x.c", "w.c"}, {"KIV_TOOL_SIGNAL=cproper:11"}, {"cpp", "cproper"},
     "kiv: Internal compiler error: program cproper got fatal signal 11\n"},
    {"AssemblerSignalInPipeline", {"-pipe", "-c", "x.c"}, {"KIV_TOOL_SIGNAL=as:11"}, {"as", "cpp", "cproper"},
     "kiv: Internal compiler error: program as got fatal signal 11\n"},
    {"LinkerSignal", {"x.c", "w.c"}, {"KIV_TOOL_SIGNAL=ld:11", "LIBRARY_PATH=$TC"},
     {"cpp", "cproper", "as", "cpp", "cproper", "as", "ld"},
     "kiv: Internal compiler error: program ld got fatal signal 11\n"},
    {"SignalLeavesFailureFiles", {"-c", "x.c", "-o", "y.o"}, {"KIV_TOOL_SIGNAL=as:11"}, {"cpp", "cproper", "as"},
     "kiv: Internal compiler error: program as got fatal signal 11\n", ToolReach::compiler_path, {{"y.o", "old\n"}},
     "old\n"},
    {"ProgramNotFound", {"-c", "x.c"}, {}, {},
     "kiv: installation problem, cannot exec `cpp': No such file or directory\n", ToolReach::none},
    {"ProgramCannotBeStarted", {"-specs=my.specs", "-c", "x.zz"}, {}, {},
     "kiv: installation problem, cannot exec `/tmp': Permission denied\n", ToolReach::compiler_path,
     {{"my.specs", ".zz:\n/tmp -a\n"}, {"x.zz", "data\n"}}},
    // An executable file that is no program: its start fails after the new
    // process exists, and kiv reports it like any other start failure.
    {"ProgramIsNoProgram", {"-specs=my.specs", "-c", "x.zz"}, {}, {},
     "kiv: installation problem, cannot exec `./junk': Exec format error\n", ToolReach::compiler_path,
     {{"my.specs", ".zz:\n./junk -a\n"}, {"x.zz", "data\n"}, {"junk", std::string("\x7f\x01\x02junk", 7), true}}},
};

void PrintTo(const ChildCase &c, std::ostream *os) { *os << c.name; }

class ChildTest : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildTest, IsFatal) {
  const ChildCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.env = c.env;
  run.reach = c.reach;
  run.files = {{"x.c", kSource}, {"w.c", "int w;\n"}};
  run.files.insert(run.files.end(), c.extra_files.begin(), c.extra_files.end());
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, c.err);
  std::vector<std::string> tools = result.tool_names();
  if (std::string(c.name).find("Pipeline") != std::string::npos) std::sort(tools.begin(), tools.end());
  EXPECT_EQ(tools, c.tools);
  EXPECT_EQ(result.files.count("x.o") + result.files.count("w.o") + result.files.count("x.exe"), 0u);
  if (c.stale_object) {
    ASSERT_EQ(result.files.count("y.o"), 1u);
    EXPECT_EQ(result.files.at("y.o"), *c.stale_object);
  }
}

E2E_CASES(Signals, ChildTest, child_cases);

// A signal that reaches kiv (alone, or with its whole process group as from a
// terminal) while a tool runs: kiv deletes its temporary files and the failure
// files of the current input, then ends by that very signal. A parent that
// had SIGINT ignored keeps kiv (and the tools) running to the normal end.
struct SignalToKivCase {
  const char *name;
  std::vector<std::string> args;
  std::string sleeper;  // the tool that is running when the signal comes
  int signal;
  bool whole_group;
  bool ignore_sigint = false;
  std::vector<std::string> left;  // files of the working directory afterwards, sorted
};

const SignalToKivCase signal_to_kiv_cases[] = {
    // y.o is a stale output: it is on the failure list while the assembler runs.
    {"AssemblerToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGINT, false, false, {"w.c", "x.c"}},
    {"AssemblerToGroup", {"-c", "x.c", "-o", "y.o"}, "as", SIGINT, true, false, {"w.c", "x.c"}},
    {"TerminateToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGTERM, false, false, {"w.c", "x.c"}},
    {"HangupToKiv", {"-c", "x.c", "-o", "y.o"}, "as", SIGHUP, false, false, {"w.c", "x.c"}},
    {"PipelineToGroup", {"-pipe", "-c", "x.c", "-o", "y.o"}, "as", SIGINT, true, false, {"w.c", "x.c"}},
    // Two temporary objects and both temporary sources exist while the linker runs.
    {"LinkerToKiv", {"x.c", "w.c"}, "ld", SIGINT, false, false, {"w.c", "x.c", "y.o"}},
    {"LinkerToGroup", {"-pipe", "x.c", "w.c"}, "ld", SIGINT, true, false, {"w.c", "x.c", "y.o"}},
    // Files kept by -save-temps are no temporary files.
    {"SaveTempsToGroup", {"-save-temps", "-c", "x.c", "w.c"}, "as", SIGINT, true, false,
     {"w.c", "x.c", "x.i", "x.s", "y.o"}},
    {"IgnoredPipelineToGroup", {"-pipe", "-c", "x.c", "-o", "y.o"}, "cproper", SIGINT, true, true,
     {"w.c", "x.c", "y.o"}},
    {"IgnoredLinkerToKiv", {"x.c", "w.c"}, "ld", SIGINT, false, true, {"w.c", "x.c", "x.exe", "y.o"}},
};

void PrintTo(const SignalToKivCase &c, std::ostream *os) { *os << c.name; }

class SignalToKivTest : public ::testing::TestWithParam<SignalToKivCase> {};

TEST_P(SignalToKivTest, CleansUpAndEndsBySignal) {
  const SignalToKivCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = {{"x.c", kSource}, {"w.c", "int w;\n"}, {"y.o", "old\n"}};
  // Long enough that a signal that fails to end kiv shows as a slow case,
  // short for the cases that must carry on.
  run.env = {"KIV_TOOL_SLEEP=" + c.sleeper + (c.ignore_sigint ? ":200" : ":5000"), "LIBRARY_PATH=$TC"};
  run.ignore_sigint = c.ignore_sigint;
  run.send = {c.signal, c.sleeper, c.whole_group};
  RunResult result = run_kiv(run);
  if (c.ignore_sigint) {
    EXPECT_EQ(result.term_signal, 0);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  } else {
    EXPECT_EQ(result.term_signal, c.signal) << result.err;
  }
  EXPECT_EQ(result.err, "");
  std::vector<std::string> left;
  for (const auto &file : result.files) left.push_back(file.first);
  EXPECT_EQ(left, c.left);
  EXPECT_TRUE(result.tmp_leftovers.empty());
}

E2E_CASES(Signals, SignalToKivTest, signal_to_kiv_cases);

// make's jobserver pipe filled up by some other writer: the token kiv took
// for its second input has no room to go back to. Giving it back must not
// hold kiv, neither at the normal end of an input, nor at a fatal error, nor
// in the handler of a signal; and make's descriptors stay as make made them.
struct FullJobserverCase {
  const char *name;
  std::vector<std::string> env;
  int signal;         // sent to kiv alone once cproper runs; 0: none
  int exit_code;      // when not ended by the signal
  std::string err;
};

const FullJobserverCase full_jobserver_cases[] = {
    {"InputEnds", {}, 0, 0, ""},
    {"FatalError", {"KIV_TOOL_SIGNAL=cproper:11"}, 0, 1,
     "kiv: Internal compiler error: program cproper got fatal signal 11\n"},
    {"Terminate", {"KIV_TOOL_SLEEP=cproper:5000"}, SIGTERM, -1, ""},
    {"Interrupt", {"KIV_TOOL_SLEEP=cproper:5000"}, SIGINT, -1, ""},
};

void PrintTo(const FullJobserverCase &c, std::ostream *os) { *os << c.name; }

class FullJobserverTest : public ::testing::TestWithParam<FullJobserverCase> {};

TEST_P(FullJobserverTest, GivingATokenBackNeverHangs) {
  const FullJobserverCase &c = GetParam();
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
  KivCase run;
  run.args = {"-c", "x.c", "w.c"};
  run.files = {{"x.c", kSource}, {"w.c", "int w;\n"}};
  run.env = {"KIV_JOBS=2", "MAKEFLAGS=-j2 --jobserver-auth=" + std::to_string(jobs[0]) + "," +
                               std::to_string(jobs[1])};
  run.env.insert(run.env.end(), c.env.begin(), c.env.end());
  run.inherited_fds = {jobs[0], jobs[1]};
  if (c.signal) run.send = {c.signal, "cproper", false};
  long started = now_ms();
  RunResult result = run_kiv(run);
  long took = now_ms() - started;
  if (c.signal) {
    EXPECT_EQ(result.term_signal, c.signal) << result.err;
  } else {
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  }
  EXPECT_EQ(result.err, c.err);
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
