// Start-up, through the whole driver run in-process on the stand-in tool
// chain: where the specs come from and in which order they are read, the
// words that come from KIVOPT and response files, the report of options no
// spec names, and the fatal signals: caught unless the parent ignored them,
// and then every program stopped and every temporary file deleted before
// the driver ends by the same signal.
#include "driver/startup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_in_child.h"
#include "exec/temp_files.h"
#include "path_style.h"
#include "platform/os.h"

namespace {

using namespace driver_in_child;

using Names = std::vector<std::string>;

// The files of every case: a main specs file in sp/ (found along -Bsp/),
// user specs files in the working directory and in found/ (along
// -Bfound/), a response file.
const std::vector<std::pair<std::string, std::string>> inputs = {
    {"x.c", "int x;\n"},
    {"d.d/x.q", "q\n"},
    {"sp/specs", "*link_command:\n%{!c:ld %o }\n\n.q:\ncpp MAIN \n\n"},
    {"a.specs", ".q:\ncpp A \n\n"},
    {"found/b.specs", ".q:\ncpp B \n\n"},
    {"words.rsp", "-c\nx.c\n"},
};

std::set<std::string> input_files() {
  std::set<std::string> files;
  for (const auto &[name, text] : inputs) {
    files.insert(name);
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      files.insert(parent.string());
    }
  }
  return files;
}

void write_inputs(const Scratch &scratch) {
  for (const auto &[name, text] : inputs) {
    scratch.write(name, text);
  }
}

// The arguments of the last line of the tools' log.
Names last_arguments(const ChildRun &run) {
  if (run.tool_lines.empty()) {
    return {};
  }
  Names fields;
  std::string line = run.tool_lines.back();
  for (std::size_t at = 0;;) {
    std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
    if (tab == std::string::npos) {
      break;
    }
    at = tab + 1;
  }
  std::size_t first = 4 + std::stoul(fields.at(3));
  return Names(fields.begin() + static_cast<std::ptrdiff_t>(first), fields.end());
}

struct StartupCase {
  const char *name;
  Names args;  // after the tool chain's -B
  Environment env;
  int exit_code;
  std::string err;  // in the vyx form (path_style.h)
  Names tools;
  std::set<std::string> outputs;
  Names last_tool_args = {};  // unchecked when empty
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, ReadsTheSpecsAndTheWordsBeforeTheRun) {
  const StartupCase &c = GetParam();
  Scratch scratch;
  write_inputs(scratch);
  Names args = {toolchain_option()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ChildRun run = run_driver(scratch, args, c.env);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.err, styled(c.err));
  EXPECT_EQ(run.tools, c.tools);
  std::set<std::string> files = input_files();
  files.insert(c.outputs.begin(), c.outputs.end());
  EXPECT_EQ(run.files, files);
  EXPECT_EQ(run.temp_files, std::set<std::string>{});
  if (!c.last_tool_args.empty()) {
    EXPECT_EQ(last_arguments(run), c.last_tool_args);
  }
}

const Names c_p_a = {"cpp", "cproper", "as"};
const Environment cpp_quits = {{"KIV_TOOL_QUIT", "cpp:0"}};

const StartupCase startup_cases[] = {
    // ---- The specs ----
    {"BuiltInSpecsWithoutAMainFile", {"-v"}, {}, 0, "Using builtin specs.\nkiv version 2.8.1\n",
     {}, {}},
    {"MainSpecsFileAlongThePrefixes", {"-Bsp/", "-v"}, {}, 0,
     "Reading specs from sp\\specs\nkiv version 2.8.1\n", {}, {}},
    {"TheMainSpecsFileGivesTheRules", {"-Bsp/", "-c", "d.d/x.q"}, cpp_quits, 0, "", {"cpp"}, {},
     {"MAIN"}},
    // User files after the main one, in command-line order, each found
    // along the prefixes first.
    {"UserSpecsFilesInOrder", {"-Bfound/", "-v", "-specs=a.specs", "-specs=b.specs"}, {}, 0,
     "Using builtin specs.\nReading specs from a.specs\nReading specs from found\\b.specs\n"
     "kiv version 2.8.1\n",
     {}, {}},
    {"TheLastUserSpecsFileWins", {"-Bfound/", "-specs=b.specs", "-specs=a.specs", "-c", "d.d/x.q"},
     cpp_quits, 0, "", {"cpp"}, {}, {"A"}},
    {"TheLastUserSpecsFileWinsTheOtherWay",
     {"-Bfound/", "-specs=a.specs", "-specs=b.specs", "-c", "d.d/x.q"}, cpp_quits, 0, "", {"cpp"},
     {}, {"B"}},
    {"UserSpecsFilesOverTheMainOne", {"-Bsp/", "-specs=a.specs", "-c", "d.d/x.q"}, cpp_quits, 0,
     "", {"cpp"}, {}, {"A"}},

    // ---- The words ----
    {"OptionsFromKIVOPT", {"x.c"}, {{"KIVOPT", "-c"}}, 0, "", c_p_a, {"x.o"}},
    {"WordsFromAResponseFile", {"@words.rsp"}, {}, 0, "", c_p_a, {"x.o"}},
    // Reported once the specs are read, and no failure: the run goes on.
    {"OptionsNoSpecNames", {"x.c", "-qq", "-Zfoo", "-o", "prog"}, {}, 0,
     "kiv: unrecognized option `-qq'\nkiv: unrecognized option `-Zfoo'\n",
     {"cpp", "cproper", "as", "ld"}, {"prog"}},
};

INSTANTIATE_TEST_SUITE_P(Startup, StartupTest, ::testing::ValuesIn(startup_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A driver started with standard input closed gives its programs the null
// device there, never a closed descriptor that a pipe end or a file the
// program opens would take; the pipeline's own ends go where they belong.
TEST(StartupDescriptors, ProgramsNeverStartWithAClosedStandardInput) {
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "-pipe" : "files");
    Scratch scratch;
    write_inputs(scratch);
    Names args = {toolchain_option(), "-c", "x.c"};
    if (piped) {
      args.push_back("-pipe");
    }
    ChildRun run = run_driver(scratch, args, {}, [] { close(0); });
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    // The log's third field: what standard input and output are.
    Names streams;
    for (const std::string &line : run.tool_lines) {
      std::size_t first = line.find('\t');
      std::size_t second = line.find('\t', first + 1);
      streams.push_back(line.substr(second + 1, 2));
    }
    std::sort(streams.begin(), streams.end());
    const Names expected = piped ? Names{"cp", "pf", "pp"} : Names{"cf", "cf", "cf"};
    EXPECT_EQ(streams, expected);
    EXPECT_TRUE(run.files.count("x.o"));
  }
}

// ---- Fatal signals -------------------------------------------------------------

struct SignalCase {
  const char *name;
  int signal_number;
  bool ignored_by_the_parent;
};

class SignalDuringARunTest : public ::testing::TestWithParam<SignalCase> {};

// kiv -c x.c while cpp sleeps; a process of the driver's sends it the signal
// meanwhile. Caught, it stops cpp, deletes the temporary files and ends the
// driver by that signal; ignored by the parent, it changes nothing.
TEST_P(SignalDuringARunTest, StopsEverythingOrChangesNothing) {
  const SignalCase &c = GetParam();
  Scratch scratch;
  write_inputs(scratch);
  fs::path times = scratch.root / "times";
  Environment env = {{"KIV_TOOL_SLEEP", "cpp:600"}, {"KIV_TOOL_TIMES", times.string()}};
  ChildRun run = run_driver(
      scratch, {toolchain_option(), "-c", "x.c"}, env,
      [&] {
        if (c.ignored_by_the_parent) {
          signal(c.signal_number, SIG_IGN);
        }
        if (fork() == 0) {
          usleep(200 * 1000);
          kill(getppid(), c.signal_number);
          _exit(0);
        }
      },
      900);
  std::set<std::string> files = input_files();
  if (c.ignored_by_the_parent) {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0);
    files.insert("x.o");
  } else {
    EXPECT_EQ(run.signal, c.signal_number);
    EXPECT_EQ(read_file(times), "") << "cpp went on after the driver ended";
  }
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.files, files);
  EXPECT_EQ(run.temp_files, std::set<std::string>{}) << "a temporary file was left";
}

const SignalCase signal_cases[] = {
    {"Interrupt", SIGINT, false},
    {"Hangup", SIGHUP, false},
    {"Terminate", SIGTERM, false},
    {"BrokenPipe", SIGPIPE, false},
    {"InterruptIgnored", SIGINT, true},
    {"HangupIgnored", SIGHUP, true},
};

INSTANTIATE_TEST_SUITE_P(Startup, SignalDuringARunTest, ::testing::ValuesIn(signal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The handler alone: the files of both temporary-file lists go, no other
// file does, a program still running is stopped, and the process ends by the
// signal it was given.
TEST(FatalSignalHandler, DeletesBothListsStopsProgramsAndEndsBySignal) {
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    Scratch scratch;
    const fs::path always = scratch.tmp / "always";
    const fs::path on_failure = scratch.tmp / "on-failure";
    const fs::path kept = scratch.work / "kept";
    const fs::path pid_file = scratch.root / "pid";
    for (const fs::path &file : {always, on_failure, kept}) {
      std::ofstream(file) << "x";
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      reset_driver_state();
      note_temp_file(always.c_str(), DELETE_ALWAYS);
      note_temp_file(on_failure.c_str(), DELETE_ON_FAILURE);
      const char *argv[] = {"sleep", "30", nullptr};
      int pid = os_start_program("/bin/sleep", argv, 0, 1, false);
      std::ofstream(pid_file) << pid;
      fatal_signal_handler(signal_number);
      _exit(99);  // the handler never returns
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_FALSE(fs::exists(always));
    EXPECT_FALSE(fs::exists(on_failure));
    EXPECT_TRUE(fs::exists(kept));
    pid_t program = static_cast<pid_t>(std::stol("0" + read_file(pid_file)));
    ASSERT_GT(program, 0);
    std::string stat = read_file("/proc/" + std::to_string(program) + "/stat");
    std::size_t close = stat.rfind(')');
    char state = close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
    EXPECT_TRUE(state == 'X' || state == 'Z') << "the program still runs: " << stat;
    if (state != 'X' && state != 'Z') {
      kill(program, SIGKILL);
    }
  }
}

}  // namespace
