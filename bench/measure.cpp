// kiv_measure: runs commands repeatedly, interleaved, and prints per command
// the medians of its wall time, its own CPU time and its total CPU time, and
// its peak resident memory.
//
//   kiv_measure [--memory | --tmpdir DIR] --run LABEL RUNS PROGRAM ARGS... --end ...
//   kiv_measure --launcher-args LOG TEMPDIR
//
// How each figure is taken, for a child C:
// - wall: CLOCK_MONOTONIC from just before posix_spawn until waitid reports
//   C's exit (the child is started and reaped, nothing else is timed).
// - own CPU: waitid(..., WEXITED | WNOWAIT) leaves C a zombie, so its
//   /proc/C/schedstat is still there; its first field is the nanoseconds C
//   itself ran (user and system, scheduler-precise). It covers C's own thread
//   only: the times of the programs C started and waited for are not in it
//   (the rusage of wait4 is not usable for this, it adds them in).
// - total CPU: the rusage of wait4, C and all its reaped descendants.
// - peak memory: a zombie has no memory any more and the ru_maxrss of wait4
//   is the maximum over C and its descendants, so C is traced instead: with
//   PTRACE_O_TRACEEXIT it stops on its way out, while its memory still exists,
//   and VmHWM of /proc/C/status is C's own high-water mark. With --memory the
//   RUNS of each command are traced runs (the largest mark is printed) and
//   nothing is timed.
// - peak temporary files: with --tmpdir DIR, nothing is timed either; while
//   C runs, DIR is listed over and over (every 100 µs, each entry's size
//   from fstatat), and the most bytes and the most entries seen at once are
//   printed as "tmpdir LABEL BYTES ENTRIES" (the largest over the RUNS).
//   Sampling can only miss a peak, never make one up.
//
// Every child's standard output and error go to /dev/null; a child that does
// not exit with 0 makes the tool fail.
//
// --launcher-args turns a stand-in tool log into the argument words of
// kiv_launcher (NUL-separated): per logged call the number of words, the
// native path, then argv[0] and the arguments as the tool received them;
// then "--remove" and the arguments that name files in TEMPDIR (the
// temporary files), native and each once.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_log.h"

extern char **environ;

namespace {

struct Command {
  std::string label;
  int runs;
  std::vector<char *> argv;
  std::vector<int64_t> wall_ns, self_ns, total_ns, hwm_kib;
};

int null_fd = -1;

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "kiv_measure: %s\n", message.c_str());
  std::exit(2);
}

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void check_status(const Command &command, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(command.label + ": " + command.argv[0] + " did not exit with 0 (status " +
         std::to_string(status) + ")");
  }
}

void time_once(Command &command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  pid_t pid;
  int64_t start = now_ns();
  int rc = posix_spawn(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    fail(command.label + ": cannot start " + command.argv[0] + ": " + std::strerror(rc));
  }
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) fail("waitid: " + std::string(std::strerror(errno)));
  }
  int64_t end = now_ns();
  std::string schedstat = read_file("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t self = schedstat.empty() ? -1 : std::strtoll(schedstat.c_str(), nullptr, 10);
  int status;
  rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4: " + std::string(std::strerror(errno)));
  }
  check_status(command, status);
  int64_t total = (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) *
                      1000000000 +
                  (static_cast<int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
  command.wall_ns.push_back(end - start);
  command.self_ns.push_back(self);
  command.total_ns.push_back(total);
}

int64_t vm_hwm_kib(pid_t pid) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtoll(status.c_str() + at + 6, nullptr, 10);
}

void trace_once(Command &command) {
  pid_t pid = fork();
  if (pid < 0) fail("fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(command.argv[0], command.argv.data(), environ);
    _exit(127);
  }
  int64_t hwm = -1;
  int status;
  bool first_stop = true;
  for (;;) {
    if (waitpid(pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      fail("waitpid: " + std::string(std::strerror(errno)));
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal_number = WSTOPSIG(status);
    if (first_stop && signal_number == SIGTRAP) {
      // The stop after execve: from here on only the exit is of interest.
      first_stop = false;
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
      signal_number = 0;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      hwm = vm_hwm_kib(pid);
      signal_number = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(signal_number)));
  }
  check_status(command, status);
  if (hwm < 0) fail(command.label + ": no VmHWM at exit");
  command.hwm_kib.push_back(hwm);
}

// The bytes and the entries in the directory now.
void directory_usage(const char *dir, int64_t *bytes, int64_t *entries) {
  *bytes = 0;
  *entries = 0;
  DIR *stream = opendir(dir);
  if (!stream) fail(std::string("cannot list ") + dir + ": " + std::strerror(errno));
  while (dirent *entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      *bytes += st.st_size;
      ++*entries;
    }
  }
  closedir(stream);
}

void watch_once(Command &command, const char *dir, int64_t *peak_bytes, int64_t *peak_entries) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) fail(command.label + ": cannot start " + command.argv[0] + ": " + std::strerror(rc));
  for (;;) {
    int64_t bytes, entries;
    directory_usage(dir, &bytes, &entries);
    *peak_bytes = std::max(*peak_bytes, bytes);
    *peak_entries = std::max(*peak_entries, entries);
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid: " + std::string(std::strerror(errno)));
  }
  check_status(command, status);
}

int64_t median(std::vector<int64_t> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int launcher_args(const char *log_path, const std::string &temp_dir) {
  std::vector<std::string> temps;
  std::string malformed;
  std::vector<tool_log::Record> records = tool_log::read(log_path, &malformed);
  if (!malformed.empty()) fail("malformed log line");
  if (records.empty() && !std::ifstream(log_path)) fail(std::string("cannot read ") + log_path);
  for (const tool_log::Record &record : records) {
    std::vector<std::string> words;
    std::string path = record.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    words.push_back(record.path);
    words.insert(words.end(), record.args.begin(), record.args.end());
    std::string count = std::to_string(words.size() + 1);
    std::fwrite(count.c_str(), 1, count.size() + 1, stdout);
    std::fwrite(path.c_str(), 1, path.size() + 1, stdout);
    for (const std::string &word : words) {
      std::fwrite(word.c_str(), 1, word.size() + 1, stdout);
      std::string native = word;
      std::replace(native.begin(), native.end(), '\\', '/');
      if (native.compare(0, temp_dir.size() + 1, temp_dir + "/") == 0 &&
          std::find(temps.begin(), temps.end(), native) == temps.end()) {
        temps.push_back(native);
      }
    }
  }
  std::fwrite("--remove", 1, 9, stdout);
  for (const std::string &temp : temps) std::fwrite(temp.c_str(), 1, temp.size() + 1, stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--launcher-args") == 0) {
    return launcher_args(argv[2], argv[3]);
  }
  bool memory = false;
  const char *watched_dir = nullptr;
  std::vector<Command> commands;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--memory") == 0) {
      memory = true;
    } else if (std::strcmp(argv[i], "--tmpdir") == 0 && i + 1 < argc) {
      watched_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--run") == 0 && i + 3 < argc) {
      Command command;
      command.label = argv[i + 1];
      command.runs = std::atoi(argv[i + 2]);
      for (i += 3; i < argc && std::strcmp(argv[i], "--end") != 0; ++i) {
        command.argv.push_back(argv[i]);
      }
      if (command.argv.empty() || command.runs < 1) fail("bad --run " + command.label);
      command.argv.push_back(nullptr);
      commands.push_back(std::move(command));
    } else {
      fail(std::string("unknown argument ") + argv[i]);
    }
  }
  null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);

  if (watched_dir) {
    for (Command &command : commands) {
      int64_t peak_bytes = 0, peak_entries = 0;
      for (int k = 0; k < command.runs; ++k) watch_once(command, watched_dir, &peak_bytes, &peak_entries);
      std::printf("tmpdir %s %lld %lld\n", command.label.c_str(), static_cast<long long>(peak_bytes),
                  static_cast<long long>(peak_entries));
    }
    return 0;
  }

  if (memory) {
    for (Command &command : commands) {
      for (int k = 0; k < command.runs; ++k) trace_once(command);
    }
  }
  int most_runs = 0;
  for (Command &command : commands) {
    if (memory) break;
    most_runs = std::max(most_runs, command.runs);
    time_once(command);  // a warm-up run, not counted
    command.wall_ns.clear();
    command.self_ns.clear();
    command.total_ns.clear();
  }
  // Round robin, so that drift of the machine touches every command alike.
  for (int round = 0; round < most_runs; ++round) {
    for (Command &command : commands) {
      if (round < command.runs) time_once(command);
    }
  }
  for (const Command &command : commands) {
    std::printf("%s %lld %lld %lld %lld %zu\n", command.label.c_str(),
                static_cast<long long>(median(command.wall_ns)),
                static_cast<long long>(median(command.self_ns)),
                static_cast<long long>(median(command.total_ns)),
                static_cast<long long>(command.hwm_kib.empty()
                                           ? -1
                                           : *std::max_element(command.hwm_kib.begin(),
                                                               command.hwm_kib.end())),
                command.wall_ns.size());
  }
  return 0;
}
