#include "exec/run_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/state.h"
#include "exec/temp_files.h"
#include "in_process.h"
#include "interp/expand.h"
#include "path_style.h"
#include "paths/prefix_list.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "support/diagnostics.h"

namespace fs = std::filesystem;

namespace {

// Runs real programs of this machine as the commands of one group.
struct RunCommandsTest : ::testing::Test {
  std::vector<std::string> words;
  std::vector<const char *> items;
  fs::path root;

  void SetUp() override {
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("kiv-run-" + std::to_string(os_process_id()) + "-" + std::to_string(counter++));
    fs::create_directories(root);
    reset_driver_state();
    pipe_supported = true;
  }
  void TearDown() override {
    arg_buffer = ArgBuffer{nullptr, 0, 0};  // the test's own words: not released
    reset_driver_state();
    fs::remove_all(root);
  }

  // Fills the argument buffer as the interpreter leaves it: "|" stands for
  // the separator the spec writes, "'|'" for a "|" from the user's words.
  void fill(const std::vector<std::string> &line) {
    words = line;
    items.clear();
    for (const std::string &word : words) {
      items.push_back(word == "|" ? pipe_separator : word == "'|'" ? "|" : word.c_str());
    }
    items.push_back(nullptr);
    arg_buffer.items = items.data();
    arg_buffer.count = static_cast<int32_t>(words.size());
    arg_buffer.capacity = static_cast<int32_t>(items.size());
  }

  int32_t run(const std::vector<std::string> &line) {
    fill(line);
    return run_commands();
  }

  std::string in_root(const char *leaf) const { return (root / leaf).string(); }

  // One exec prefix, root\bin\, holding "say" (a link to echo), with the
  // commands echoed as under -v; returns the prefix.
  PrefixEntry bin_entry{};
  std::string bin_prefix;
  std::string use_bin_prefix_with_say() {
    fs::create_directories(root / "bin");
    fs::create_symlink("/bin/echo", root / "bin" / "say");
    bin_prefix = root.string() + styled("\\bin\\");
    bin_entry = PrefixEntry{bin_prefix.c_str(), nullptr, nullptr};
    exec_prefixes.head = &bin_entry;
    exec_prefixes.tail = nullptr;
    exec_prefixes.longest_prefix = static_cast<int32_t>(bin_prefix.size());
    verbose_level = 1;
    return bin_prefix;
  }

  static std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(RunCommandsTest, ResultIsMinusOneWhenAnyCommandExitsNonZero) {
  const struct {
    std::vector<std::string> line;
    int32_t expected;
  } cases[] = {
      {{"/bin/true"}, 0},
      {{"true", "ignored"}, 0},  // through the system's program search
      {{"/bin/false"}, -1},
      {{"false"}, -1},
      {{"/bin/false", "|", "/bin/true"}, -1},
      {{"/bin/true", "|", "/bin/true", "|", "/bin/false"}, -1},
      {{"/bin/true", "|", "/bin/true"}, 0},
  };
  for (const auto &c : cases) {
    int32_t groups = command_groups_run;
    ::testing::internal::CaptureStderr();
    int32_t result = run(c.line);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.line[0];
    EXPECT_EQ(result, c.expected) << c.line[0];
    EXPECT_EQ(command_groups_run, groups + 1) << "one group, however many commands";
    // Every command of the group was waited for.
    int status;
    EXPECT_LT(os_wait_any_child(&status), 0);
  }
}

TEST_F(RunCommandsTest, UserPipeWordIsAnOrdinaryArgument) {
  // "test | = |" is true; split at its "|" words it would fail or stop.
  EXPECT_EQ(run({"/usr/bin/test", "'|'", "=", "'|'"}), 0);
  EXPECT_EQ(run({"/usr/bin/test", "'|'", "=", "'|'", "|", "/bin/true"}), 0);
}

TEST_F(RunCommandsTest, PipelineConnectsEveryCommand) {
  std::string out = in_root("out");
  int before[2];
  ASSERT_TRUE(os_make_pipe(before));
  os_close(before[0]);
  os_close(before[1]);

  // cat in the middle ends only when every write end of its input is closed.
  EXPECT_EQ(run({"/bin/echo", "hello pipe", "|", "tr", "a-z", "A-Z", "|", "/bin/cat", "|",
                 "/bin/dd", "of=" + out, "status=none"}),
            0);
  EXPECT_EQ(contents(out), "HELLO PIPE\n");

  // The driver kept no pipe end.
  int after[2];
  ASSERT_TRUE(os_make_pipe(after));
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  os_close(after[0]);
  os_close(after[1]);
}

TEST_F(RunCommandsTest, VerboseEchoShowsThePathFoundAlongTheExecPrefixes) {
  std::string prefix = use_bin_prefix_with_say();

  const struct {
    std::vector<std::string> line;
    std::string echo;
    std::string output;
  } cases[] = {
      {{"say", "x", "y"}, " " + prefix + "say x y\n", "x y\n"},
      {{"say", "a", "|", "cat", "|", "tr", "a", "b"},
       " " + prefix + "say a |\n cat |\n tr a b\n", "b\n"},
  };
  for (const auto &c : cases) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int32_t result = run(c.line);
    std::string echo = ::testing::internal::GetCapturedStderr();
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    // cat and tr come from PATH: a line naming each file comes first.
    ASSERT_GE(echo.size(), c.echo.size()) << echo;
    EXPECT_EQ(echo.substr(echo.size() - c.echo.size()), c.echo);
    std::string notes = echo.substr(0, echo.size() - c.echo.size());
    std::string expected_notes;
    for (const char *program : {"cat", "tr"}) {
      if (c.line.size() > 1 && std::find(c.line.begin(), c.line.end(), program) != c.line.end()) {
        expected_notes += std::string("kiv: `") + program + "' is " +
                          os_find_program_on_path(program) +
                          ", found along PATH, not along the exec prefixes\n";
      }
    }
    EXPECT_EQ(notes, expected_notes);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(words[0], "say") << "the buffer keeps the name as written";
  }
}

// A program is looked for once per run: a better candidate that appears later
// in the run is not seen until the lookups are forgotten.
TEST_F(RunCommandsTest, EachProgramIsLookedUpOncePerRun) {
  std::string prefix = use_bin_prefix_with_say();
  auto echo_of = [&](const std::vector<std::string> &line) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(line), 0);
    ::testing::internal::GetCapturedStdout();
    return ::testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(echo_of({"say", "1"}), " " + prefix + "say 1\n");
  fs::create_symlink("/bin/echo", root / "bin" / "say.exe");
  EXPECT_EQ(echo_of({"say", "2"}), " " + prefix + "say 2\n");
  forget_remembered_lookups();
  EXPECT_EQ(echo_of({"say", "3"}), " " + prefix + "say.exe 3\n");
}

TEST_F(RunCommandsTest, ProgramThatCannotBeStartedStopsTheDriver) {
  const struct {
    std::vector<std::string> line;
    const char *message;
  } cases[] = {
      {{"nosuch", "x"}, "kiv: installation problem, cannot exec `nosuch': No such file or directory"},
      {{"/bin/true", "|", "/no/such/prog"},
       "kiv: installation problem, cannot exec `/no/such/prog': No such file or directory"},
  };
  for (const auto &c : cases) {
    fill(c.line);
    EXPECT_EXIT(run_commands(), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(RunCommandsTest, CommandKilledBySignalStopsTheDriver) {
  // "yes" writes until its reader is gone and then dies of SIGPIPE; it gets
  // there only if the driver dropped its own copy of the pipe's read end.
  fill({"yes", "|", "/bin/dd", "bs=1", "count=1", "of=/dev/null", "status=none"});
  EXPECT_EXIT(
      {
        os_default_signal(os_signal_number(FATAL_SIGPIPE));
        run_commands();
      },
      ::testing::ExitedWithCode(1),
      "^kiv: Internal compiler error: program yes got fatal signal 13\n$");
}

TEST_F(RunCommandsTest, PipeWithoutPipeSupportStopsBeforeAnythingStarts) {
  std::string made = in_root("made");
  pipe_supported = false;
  fill({"/usr/bin/touch", made, "|", "/bin/true"});
  EXPECT_EXIT(run_commands(), ::testing::ExitedWithCode(1), "^kiv: -pipe not supported\n$");
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(RunCommandsTest, PipelineWithAnEmptyCommandStopsTheDriver) {
  const std::vector<std::string> lines[] = {
      {"|", "/bin/true"},
      {"/bin/true", "|", "|", "/bin/true"},
      {"/bin/true", "|"},
  };
  for (const auto &line : lines) {
    fill(line);
    EXPECT_EXIT(run_commands(), ::testing::ExitedWithCode(1),
                "^kiv: empty command in a pipeline\n$");
  }
}

// ---- Failures of the system, made on purpose ------------------------------

// The descriptors the test process has open (capturing the standard streams
// moves descriptors around, so only their number tells a leak).
std::size_t open_descriptors() {
  std::size_t n = 0;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Reaps what a stopped group left running (the driver would have ended).
void reap_started_programs() {
  int status;
  while (os_wait_any_child(&status) >= 0) {
  }
}

// A system call that fails while a group starts or is waited for stops the
// driver with the system's reason, keeps no descriptor, and leaves nothing in
// the temporary directory, in whichever position of the pipeline it fails.
TEST_F(RunCommandsTest, FailingSystemCallStopsTheDriverAndLeavesNothing) {
  const std::vector<std::string> pipeline = {"/bin/echo", "x", "|", "/bin/cat", "|", "/bin/cat"};
  const struct {
    const char *what;
    SystemCall call;
    int nth;
    int error;
    std::string message;
  } cases[] = {
      {"first pipe", CALL_PIPE, 1, EMFILE, "kiv: pipe: Too many open files\n"},
      {"middle pipe", CALL_PIPE, 2, EMFILE, "kiv: pipe: Too many open files\n"},
      {"first start", CALL_START, 1, EAGAIN,
       "kiv: installation problem, cannot exec `/bin/echo': Resource temporarily unavailable\n"},
      {"middle start", CALL_START, 2, EAGAIN,
       "kiv: installation problem, cannot exec `/bin/cat': Resource temporarily unavailable\n"},
      {"last start", CALL_START, 3, EAGAIN,
       "kiv: installation problem, cannot exec `/bin/cat': Resource temporarily unavailable\n"},
      {"middle program not run", CALL_EXEC, 2, EACCES,
       "kiv: installation problem, cannot exec `/bin/cat': Permission denied\n"},
      {"wait", CALL_WAITID, 1, ECHILD, "kiv: wait: No child processes\n"},
  };
  fs::create_directories(root / "tmp");
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  CleanupHook saved_cleanup = cleanup_before_exit;
  cleanup_before_exit = {[](void *) { remove_temp_files(); }};
  unwind_fatal_errors();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t before = open_descriptors();
    reserve_temp_name();  // a temporary file of the run
    fill(pipeline);
    fail_system_call(c.call, c.nth, c.error);
    int status = -1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      run_commands();
    } catch (const FatalStop &fatal) {
      status = fatal.status;
    }
    std::string message = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    reset_system_calls();
    reap_started_programs();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(open_descriptors(), before) << "a descriptor was kept";
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "a temporary file was left";
  }
  fatal_exit_hook = nullptr;
  cleanup_before_exit = saved_cleanup;
  unsetenv("TMPDIR");
}

// A wait cut short by a signal is repeated, as often as it takes: the result
// and the exit statuses are those of the programs.
TEST_F(RunCommandsTest, InterruptedWaitsAreRepeated) {
  const struct {
    std::vector<std::string> line;
    SystemCall call;
    int times;
    int32_t expected;
  } cases[] = {
      {{"/bin/true"}, CALL_WAITID, 3, 0},
      {{"/bin/false"}, CALL_WAITID, 3, -1},
      {{"/bin/false"}, CALL_WAITPID, 2, -1},
      {{"/bin/false", "|", "/bin/cat", "|", "/bin/cat"}, CALL_WAITID, 5, -1},
      {{"/bin/echo", "x", "|", "/bin/cat", "|", "/bin/cat"}, CALL_WAITPID, 4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line[0] + " " + std::to_string(c.call));
    ::testing::internal::CaptureStdout();
    fail_system_call(c.call, 1, EINTR, c.times);
    int32_t result = run(c.line);
    int made = system_calls_made(c.call);
    reset_system_calls();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.expected);
    EXPECT_GT(made, c.times) << "the wait was given up";
    int status;
    EXPECT_LT(os_wait_any_child(&status), 0) << "a program was not waited for";
  }
}

}  // namespace
