// Running a command line when the system fails: a program that cannot be
// started (CALL_START), whose new process cannot run it (CALL_EXEC), whose
// end cannot be reaped (CALL_WAITPID), or a wait for make's token that breaks
// (CALL_POLL). Each case runs the whole driver in-process on the stand-in
// tool chain with the failure planned, and checks what the user sees: the
// message and the status, the programs that ran (none after the failure),
// the files left in the working directory and none in TMPDIR.
#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_in_child.h"
#include "platform/fault_injection.h"

namespace {

using namespace driver_in_child;

struct Plan {
  SystemCall call;
  int nth;
  int error;
  int times = 1;
};

struct CallFailureCase {
  const char *name;
  std::vector<std::string> args;  // after the tool chain's -B
  Environment env;
  std::vector<Plan> plans;
  int exit_code;
  std::string message;  // "{T}" stands for the tool chain's directory
  // The tools that ran, in order; none when programs run at the same time
  // and which of them got to log before the driver stopped is not fixed.
  std::optional<std::vector<std::string>> tools;
  std::set<std::string> outputs;  // the working directory's files besides the inputs
  // Programs were running when the driver stopped: none of them may end on
  // its own afterwards (each is given time to, and does not die of SIGPIPE).
  bool programs_were_running = false;
};

const std::set<std::string> inputs = {"x.c", "w.c"};

const std::string start_failed = "Resource temporarily unavailable";

class CallFailureTest : public ::testing::TestWithParam<CallFailureCase> {};

TEST_P(CallFailureTest, UserSeesTheFailureAndNothingIsLeft) {
  const CallFailureCase &c = GetParam();
  Scratch scratch;
  scratch.write("x.c", "int x;\n");
  scratch.write("w.c", "int w;\n");
  std::vector<std::string> args = {toolchain_option()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  int tokens[2] = {-1, -1};
  ASSERT_EQ(pipe(tokens), 0);
  Environment env = c.env;
  for (auto &[name, value] : env) {
    if (value == "jobserver") {  // make's pipe, holding no token
      value = "-j2 --jobserver-auth=" + std::to_string(tokens[0]) + "," +
              std::to_string(tokens[1]);
    }
  }
  fs::path times = scratch.root / "times";
  if (c.programs_were_running) {
    env.push_back({"KIV_TOOL_TIMES", times.string()});
    env.push_back({"KIV_TOOL_IGNORE", "cpp:13,cproper:13"});
  }
  ChildRun run = run_driver(
      scratch, args, env,
      [&] {
        for (const Plan &plan : c.plans) {
          fail_system_call(plan.call, plan.nth, plan.error, plan.times);
        }
      },
      c.programs_were_running ? 600 : 0);
  close(tokens[0]);
  close(tokens[1]);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.err, with_toolchain(c.message));
  if (c.tools) {
    EXPECT_EQ(run.tools, *c.tools);
  }
  std::set<std::string> files = inputs;
  files.insert(c.outputs.begin(), c.outputs.end());
  EXPECT_EQ(run.files, files);
  EXPECT_EQ(run.temp_files, std::set<std::string>{}) << "a temporary file was left";
  if (c.programs_were_running) {
    EXPECT_EQ(read_file(times), "") << "a program went on after the driver stopped";
  }
}

using Tools = std::vector<std::string>;
const Tools cpp_cproper_as = {"cpp", "cproper", "as"};

const CallFailureCase call_failure_cases[] = {
    // ---- The program's process cannot be made ----
    {"FirstStart", {"-c", "x.c"}, {}, {{CALL_START, 1, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': " + start_failed + "\n", Tools{}, {}},
    {"StartAfterATemporaryFileWasWritten", {"-c", "x.c"}, {}, {{CALL_START, 3, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}as': " + start_failed + "\n",
     Tools{"cpp", "cproper"}, {}},
    {"StartOfTheLinker", {"x.c", "-o", "prog"}, {}, {{CALL_START, 4, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}ld': " + start_failed + "\n", cpp_cproper_as,
     {}},
    // The first input's object is finished and stays; the second input
    // is not compiled, nor anything after it.
    {"StartForTheSecondInput", {"-c", "x.c", "w.c"}, {}, {{CALL_START, 4, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': " + start_failed + "\n", cpp_cproper_as,
     {"x.o"}},
    {"StartForTheFirstOfTwoInputs", {"-c", "x.c", "w.c"}, {}, {{CALL_START, 1, ENOMEM}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': Cannot allocate memory\n", Tools{}, {}},
    {"StartInAPipeline", {"-pipe", "-c", "x.c"}, {}, {{CALL_START, 2, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}cproper': " + start_failed + "\n", std::nullopt,
     {}},
    {"StartWhileInputsCompileAtOnce", {"-c", "x.c", "w.c"},
     {{"KIV_JOBS", "2"}, {"KIV_TOOL_SLEEP", "cpp:300"}}, {{CALL_START, 2, EAGAIN}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': " + start_failed + "\n", std::nullopt, {},
     true},

    // ---- The new process cannot run the program ----
    {"ExecOfTheFirstProgram", {"-c", "x.c"}, {}, {{CALL_EXEC, 1, EACCES}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': Permission denied\n", Tools{}, {}},
    {"ExecAfterATemporaryFileWasWritten", {"-c", "x.c"}, {}, {{CALL_EXEC, 2, ENOEXEC}}, 1,
     "kiv: installation problem, cannot exec `{T}cproper': Exec format error\n", Tools{"cpp"},
     {}},
    {"ExecOfTheLinker", {"x.c", "w.c"}, {}, {{CALL_EXEC, 7, E2BIG}}, 1,
     "kiv: installation problem, cannot exec `{T}ld': Argument list too long\n",
     Tools{"cpp", "cproper", "as", "cpp", "cproper", "as"}, {}},
    // The programs before it in the pipeline were started: they are stopped.
    {"ExecAtTheEndOfAPipeline", {"-pipe", "-c", "x.c"}, {{"KIV_TOOL_SLEEP", "cpp:300"}},
     {{CALL_EXEC, 3, EACCES}}, 1,
     "kiv: installation problem, cannot exec `{T}as': Permission denied\n", std::nullopt, {},
     true},
    {"ExecWhileInputsCompileAtOnce", {"-c", "x.c", "w.c"},
     {{"KIV_JOBS", "2"}, {"KIV_TOOL_SLEEP", "cpp:300"}}, {{CALL_EXEC, 2, EACCES}}, 1,
     "kiv: installation problem, cannot exec `{T}cpp': Permission denied\n", std::nullopt, {},
     true},

    // ---- A program's end cannot be reaped ----
    {"ReapingTheFirstProgram", {"-c", "x.c"}, {}, {{CALL_WAITPID, 1, ECHILD}}, 1,
     "kiv: wait: No child processes\n", Tools{"cpp"}, {}},
    // A fatal error deletes the temporary files, not the output of the
    // step it cut short: the linker had written it.
    {"ReapingTheLinker", {"x.c", "-o", "prog"}, {}, {{CALL_WAITPID, 4, EIO}}, 1,
     "kiv: wait: Input/output error\n", Tools{"cpp", "cproper", "as", "ld"}, {"prog"}},
    {"ReapingWhileInputsCompileAtOnce", {"-c", "x.c", "w.c"}, {{"KIV_JOBS", "2"}},
     {{CALL_WAITPID, 1, EIO}}, 1, "kiv: wait: Input/output error\n", std::nullopt, {}},
    {"ReapingInterruptedIsRepeated", {"x.c", "-o", "prog"}, {}, {{CALL_WAITPID, 1, EINTR, 6}},
     0, "", Tools{"cpp", "cproper", "as", "ld"}, {"prog"}},

    // ---- The wait for make's token breaks ----
    // The first input runs without a token; the second waits for one or for
    // the first one's end, and that wait fails.
    {"WaitForAToken", {"-c", "x.c", "w.c"},
     {{"KIV_JOBS", "2"}, {"MAKEFLAGS", "jobserver"}, {"KIV_TOOL_SLEEP", "cpp:300"}},
     {{CALL_POLL, 1, EIO}}, 1, "kiv: wait: Input/output error\n", std::nullopt, {}, true},
    {"WaitForATokenInterruptedIsRepeated", {"-c", "x.c", "w.c"},
     {{"KIV_JOBS", "2"}, {"MAKEFLAGS", "jobserver"}, {"KIV_TOOL_SLEEP", "cpp:100"}},
     {{CALL_POLL, 1, EINTR, 3}}, 0, "", Tools{"cpp", "cproper", "as", "cpp", "cproper", "as"},
     {"x.o", "w.o"}},
};

INSTANTIATE_TEST_SUITE_P(CallFailures, CallFailureTest, ::testing::ValuesIn(call_failure_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
