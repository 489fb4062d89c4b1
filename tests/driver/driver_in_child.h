// The whole driver, run in-process in a child of the test (fork), so that a
// test can plan system-call failures (platform/fault_injection.h) or call a
// module's functions before `driver_main`, and still see what a user sees:
// the exit status or the signal, standard output and standard error, the
// tools of the stand-in tool chain that ran (their log), and what is left in
// the working and the temporary directory.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/startup.h"
#include "driver/state.h"
#include "platform/fault_injection.h"
#include "path_style.h"
#include "platform/os.h"

namespace driver_in_child {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The option that gives the driver the stand-in tool chain.
inline std::string toolchain_option() { return std::string("-B") + KIV_TOOLCHAIN_DIR + "/"; }

// The text, written in the vyx form (path_style.h), with every "{T}"
// replaced by the tool chain's directory as the driver writes a prefix it
// found a program or a file under, in the form of the style under test.
inline std::string with_toolchain(const std::string &text) {
  std::string directory = std::string(KIV_TOOLCHAIN_DIR) + "/";
  for (char &c : directory) {
    if (c == '/') {
      c = '\\';
    }
  }
  std::string out = text;
  for (std::size_t at = out.find("{T}"); at != std::string::npos; at = out.find("{T}", at)) {
    out.replace(at, 3, directory);
    at += directory.size();
  }
  return styled(out);
}

// A directory of its own per test: `work` (the working directory of the
// run), `tmp` (its TMPDIR) and the tools' log beside them.
struct Scratch {
  fs::path root;
  fs::path work;
  fs::path tmp;
  fs::path log;

  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kiv-child-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      ADD_FAILURE() << "no scratch directory";
    }
    root = pattern;
    work = root / "work";
    tmp = root / "tmp";
    log = root / "tool.log";
    fs::create_directories(work);
    fs::create_directories(tmp);
  }
  ~Scratch() { fs::remove_all(root); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  void write(const std::string &name, const std::string &text) const {
    fs::path path = work / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

struct ChildRun {
  int exit_code = -1;  // -1 when the run ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
  std::vector<std::string> tools;  // the tools that ran, in the order they logged
  std::vector<std::string> tool_lines;  // their log lines, whole
  std::set<std::string> files;     // the working directory's, afterwards
  std::set<std::string> temp_files;  // TMPDIR's, afterwards
};

inline std::set<std::string> entries_of(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// The variables the driver and the stand-in tools read, unset in the child
// unless a case sets them.
constexpr const char *driver_variables[] = {
    "KIVOPT",         "KIVLOAD",       "KIV_EXEC_PREFIX", "KIV_JOBS",        "MAKEFLAGS",
    "COMPILER_PATH",  "LIBRARY_PATH",  "VYXPATH",         "KIV_TOOL_SLEEP",  "KIV_TOOL_SIGNAL",
    "KIV_TOOL_FAIL",  "KIV_TOOL_QUIT", "KIV_TOOL_IGNORE", "KIV_TOOL_LOG_ENV", "KIV_TOOL_TIMES"};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs "kiv ARGS..." in scratch.work with the environment given; `before`
// runs in the child just before driver_main (a plan of failing calls, a
// descriptor closed). The child starts from the state every module starts
// the process with. `settle_ms` is waited after the driver ended, before the
// directories are looked at: a program it left running would write by then.
inline ChildRun run_driver(const Scratch &scratch, const std::vector<std::string> &args,
                           const Environment &env = {},
                           const std::function<void()> &before = {}, int settle_ms = 0) {
  fs::path out_file = scratch.root / "stdout";
  fs::path err_file = scratch.root / "stderr";
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    reset_system_calls();
    reset_driver_state();
    if (chdir(scratch.work.c_str()) != 0) {
      _exit(99);
    }
    for (const char *name : driver_variables) {
      unsetenv(name);
    }
    setenv("TMPDIR", scratch.tmp.c_str(), 1);
    setenv("KIV_TOOL_LOG", scratch.log.c_str(), 1);
    for (const auto &[name, value] : env) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(98);
    }
    close(out);
    close(err);
    std::vector<const char *> argv = {"kiv"};
    for (const std::string &arg : args) {
      argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    if (before) {
      before();
    }
    driver_main(static_cast<int>(argv.size() - 1), argv.data());
  }
  ChildRun run;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  if (settle_ms > 0) {
    usleep(static_cast<useconds_t>(settle_ms) * 1000);
  }
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  std::istringstream log(read_file(scratch.log));
  for (std::string line; std::getline(log, line);) {
    run.tools.push_back(line.substr(0, line.find('\t')));
    run.tool_lines.push_back(line);
  }
  fs::remove(scratch.log);
  fs::remove(out_file);
  fs::remove(err_file);
  run.files = entries_of(scratch.work);
  run.temp_files = entries_of(scratch.tmp);
  return run;
}

}  // namespace driver_in_child
