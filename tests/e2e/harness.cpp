/*
 * Runs a program, or a series of pipelines, in a fresh temporary directory tree and turns what
 * happened into a result that tests can compare. Case files are laid out first and a closed
 * environment is built. The children are then forked into a process group of their own, and their
 * pipes are pumped until both output streams end. The children are reaped next, and the tool log
 * and directories must be read before the tree is deleted. Paths that differ between runs become
 * fixed markers, so expectations can be written as plain text. Trouble in the harness itself
 * throws, while a mismatch is recorded as a test failure and checking goes on.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tool_log.h"

namespace e2e {

const std::string kiv_binary = KIV_BINARY;
const std::string toolchain_dir = KIV_TOOLCHAIN_DIR;

namespace {

namespace fs = std::filesystem;

// Anything that runs longer than this is killed: a hung case must not hang the suite.
constexpr int run_limit_ms = 30000;

// Reads errno, so it belongs straight after the call that failed. It throws instead of recording a
// test failure, so a half-prepared run is never checked.
[[noreturn]] void harness_failure(const std::string &what) {
  throw std::runtime_error("e2e harness: " + what + ": " + std::strerror(errno));
}

// Holds paths only and has no destructor: the directories stay until remove_sandbox is called.
struct Sandbox {
  std::string root;  // D
  std::string work;
  std::string tmp;
  // PATH points here and the harness puts nothing in it, so a lookup through PATH finds no program
  // by accident.
  std::string nopath;
  std::string log;
};

Sandbox make_sandbox(const std::vector<CaseFile> &files) {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kiv-e2e-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) harness_failure("mkdtemp " + pattern);
  Sandbox box;
  box.root = buffer.data();
  box.work = box.root + "/work";
  box.tmp = box.root + "/tmp";
  box.nopath = box.root + "/nopath";
  box.log = box.root + "/tool.log";
  for (const std::string &dir : {box.work, box.tmp, box.nopath}) fs::create_directories(dir);
  for (const CaseFile &file : files) {
    fs::path path = fs::path(box.work) / file.path;
    // A case file may name a subdirectory, which has to exist before the stream can open the file.
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary);
    stream << file.content;
    // Closing flushes the buffer, so the check that follows also sees errors that only appear on
    // the final write.
    stream.close();
    if (!stream) harness_failure("writing " + path.string());
    if (file.executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
  }
  return box;
}

void remove_sandbox(const Sandbox &box) {
  // The variable only has to exist; even an empty value keeps the tree for inspection.
  if (std::getenv("KIV_E2E_KEEP")) return;
  // The error_code overload keeps a failed cleanup from throwing away a finished result.
  std::error_code ignored;
  fs::remove_all(box.root, ignored);
}

// The environment of a run: empty, then the harness's own variables, then the case's.
// An extra entry without "=" removes the variable.
std::vector<std::string> build_environment(const Sandbox &box, const std::vector<std::string> &extra,
                                           bool compiler_path) {
  std::vector<std::string> env = {"PATH=" + box.nopath, "TMPDIR=" + box.tmp, "KIV_TOOL_LOG=" + box.log};
  // kiv keeps what it builds until it ends, by design; in a sanitizer build
  // that is no leak worth a report. The test's own sanitizer settings win.
  const char *asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "detect_leaks=0"));
  if (const char *ubsan = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  // Added before the case's own entries, so a case can still replace or remove it.
  if (compiler_path) env.push_back("COMPILER_PATH=" + toolchain_dir);
  for (const std::string &assignment : extra) {
    std::size_t eq = assignment.find('=');
    // Without "=", eq is npos and substr yields the whole entry, which is then the name to remove.
    std::string name = assignment.substr(0, eq);
    // Dropping the old entry first keeps each name from the case unique. The "=" is part of the
    // comparison, so "PATH" removes "PATH=..." but leaves "PATHX=..." alone. "TMPDIR=/x" replaces
    // the harness's value, while plain "TMPDIR" only erases it.
    std::erase_if(env, [&](const std::string &e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (eq != std::string::npos) env.push_back(assignment);
  }
  return env;
}

// Close-on-exec keeps pipe ends from leaking into other programs, where a stray write end would
// hold back end of file.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) harness_failure("pipe");
}

// Feeds `input` to in_fd (closed at the end; -1 for none) and reads out_fd
// and err_fd to their end, calling `tick` at least every few milliseconds.
void collect(int in_fd, const std::string &input, int out_fd, int err_fd, std::string *out, std::string *err,
             const std::function<void()> &tick) {
  std::size_t written = 0;
  if (in_fd >= 0 && input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  // A blocking write larger than the room in the pipe could stall here while the child is itself
  // stalled on a full output pipe, and neither would move again.
  if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);
  // Only the two outputs decide when to stop; input the child never read is dropped at the end.
  // Any process still holding a write end keeps the loop going, so tick has to end such processes.
  while (out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    // A slot is the stream's index in fds for this round, or -1 once it is closed, because the
    // array is packed anew each time.
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out_fd >= 0) fds[out_slot = n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[err_slot = n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[in_slot = n++] = {in_fd, POLLOUT, 0};
    // The 5 ms timeout lets tick run even when the child is silent. An interrupted poll skips the
    // reads and still reaches tick.
    int ready = poll(fds, n, 5);
    if (ready < 0 && errno != EINTR) harness_failure("poll");
    // Does one read per round, so a busy stream cannot starve the other. End of file or a real
    // error closes the descriptor and marks it -1; an interrupted read is retried next round.
    auto drain = [](int *fd, std::string *text) {
      char buffer[65536];
      ssize_t got = read(*fd, buffer, sizeof buffer);
      if (got > 0) {
        text->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(*fd);
        *fd = -1;
      }
    };
    if (ready > 0) {
      // Tests for any event, not just POLLIN, because a hang-up without data must also lead to the
      // read that finds end of file.
      if (out_slot >= 0 && fds[out_slot].revents) drain(&out_fd, out);
      if (err_slot >= 0 && fds[err_slot].revents) drain(&err_fd, err);
      if (in_slot >= 0 && fds[in_slot].revents) {
        // An event without POLLOUT means the reading end is gone, so it is handled like a failed
        // write.
        ssize_t put = (fds[in_slot].revents & POLLOUT)
                          ? write(in_fd, input.data() + written, input.size() - written)
                          : -1;
        if (put > 0) written += static_cast<std::size_t>(put);
        // Closing after the last byte gives the child its end of file. A failed write ends the
        // feeding too.
        if (put < 0 || written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
      }
    }
    tick();
  }
  if (in_fd >= 0) close(in_fd);
}

// ---- The log -------------------------------------------------------------------

std::vector<ToolRecord> read_log(const std::string &log) {
  std::string malformed;
  // One malformed line rejects the whole log, so a test never compares a partial list of records.
  std::vector<tool_log::Record> lines = tool_log::read(log, &malformed);
  if (!malformed.empty()) throw std::runtime_error("e2e harness: malformed log line: " + malformed);
  std::vector<ToolRecord> records;
  for (tool_log::Record &line : lines) {
    ToolRecord record;
    // The tool's name always becomes argv[0], which is why later code reads argv[0] without
    // checking for an empty list.
    record.argv.push_back(line.name);
    record.argv.insert(record.argv.end(), line.args.begin(), line.args.end());
    record.path = line.path;
    record.io = line.io;
    record.env = line.env;
    records.push_back(record);
  }
  return records;
}

// ---- Normalisation ---------------------------------------------------------------

bool is_separator(char c) { return c == '/' || (!posix_style && c == '\\'); }

// Length of `path` matched at text[pos], separators counted alike; 0 when it does not match.
std::size_t match_path(const std::string &text, std::size_t pos, const std::string &path) {
  // Needs pos to be no greater than text.size(), or the subtraction wraps around.
  if (path.empty() || text.size() - pos < path.size()) return 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char a = text[pos + i], b = path[i];
    if (a != b && !(is_separator(a) && is_separator(b))) return 0;
  }
  return path.size();
}

// Plain ASCII ranges keep the answer independent of the locale.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Replaces run-specific paths with $TMPn, $TMPDIR, $TC and $DIR. One instance must serve all texts
// of a run, since temp_names is what gives the same temporary file the same number everywhere.
struct Normaliser {
  std::string tmp, toolchain, work;
  std::vector<std::string> temp_names;  // in order of first appearance, with "/" separators

  std::string operator()(const std::string &text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      // With tmp "/s/tmp" and text "/s/tmp/ccAb12Xy.o", n is 6 and name is 7. The eight characters
      // "ccAb12Xy" become $TMP1, pos moves to 15 and ".o" is copied, giving "$TMP1.o". A later new
      // name becomes $TMP2.
      if (std::size_t n = match_path(text, pos, tmp)) {
        std::size_t name = pos + n + 1;
        // The length tests come first, so the character checks that follow stay inside the text.
        bool temp = pos + n < text.size() && is_separator(text[pos + n]) && name + 8 <= text.size() &&
                    text.compare(name, 2, "cc") == 0;
        for (std::size_t i = name + 2; temp && i < name + 8; ++i) temp = is_name_char(text[i]);
        if (temp) {
          std::string key = text.substr(name, 8);
          std::size_t index = 0;
          while (index < temp_names.size() && temp_names[index] != key) ++index;
          if (index == temp_names.size()) temp_names.push_back(key);
          out += "$TMP" + std::to_string(index + 1);
          pos = name + 8;
        } else {
          // Anything not followed by "cc" and six letters or digits keeps its own name after the
          // marker.
          out += "$TMPDIR";
          pos += n;
        }
      } else if (std::size_t n = match_path(text, pos, toolchain)) {
        out += "$TC";
        pos += n;
      } else if (std::size_t n = match_path(text, pos, work)) {
        out += "$DIR";
        pos += n;
      } else {
        out += text[pos++];
      }
    }
    return out;
  }
};

// Takes the normaliser by reference so that numbering carries on into the texts handled next.
// Within a record argv goes before env and path, and that order decides who gets the lower number.
void normalise_records(std::vector<ToolRecord> *records, Normaliser &normalise) {
  for (ToolRecord &record : *records) {
    for (std::string &word : record.argv) word = normalise(word);
    for (std::string &word : record.env) word = normalise(word);
    record.path = normalise(record.path);
  }
}

// Maps paths relative to the working directory, with "/" separators, to contents. A walking error
// ends the loop and returns what was read so far.
std::map<std::string, std::string> read_work_files(const std::string &work) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(work, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Directories are skipped, so an empty directory left by a run does not show in the result.
    if (!it->is_regular_file()) continue;
    std::ifstream stream(it->path(), std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    files[fs::relative(it->path(), work).generic_string()] = content.str();
  }
  return files;
}

// Sorted because directory order is unspecified; a directory that cannot be opened gives an empty
// list.
std::vector<std::string> list_directory(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto &entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Compares the name together with the tab after it, so "cc" does not match a line for "cc1". A log
// that does not exist yet simply gives false, which allows polling before any tool has started.
bool log_mentions(const std::string &log, const std::string &tool) {
  std::ifstream stream(log, std::ios::binary);
  std::string line;
  while (std::getline(stream, line)) {
    if (line.compare(0, tool.size() + 1, tool + "\t") == 0) return true;
  }
  return false;
}

// A signal death gives exit code -1, which no real exit status (0 to 255) can equal; a normal exit
// gives signal 0.
void decode_status(int status, int *exit_code, int *term_signal) {
  if (WIFSIGNALED(status)) {
    *exit_code = -1;
    *term_signal = WTERMSIG(status);
  } else {
    *exit_code = WEXITSTATUS(status);
    *term_signal = 0;
  }
}

// The reverse of the $TC marker in normalised output, so a case can spell a toolchain path alike
// in arguments and expectations: "-B$TC/x" becomes "-B", the toolchain directory, then "/x".
// Inserted text is not scanned again.
std::string expand_placeholders(const std::string &word) {
  std::string out;
  for (std::size_t pos = 0; pos < word.size();) {
    if (word.compare(pos, 3, "$TC") == 0) {
      out += toolchain_dir;
      pos += 3;
    } else {
      out += word[pos++];
    }
  }
  return out;
}

std::vector<std::string> expand_all(const std::vector<std::string> &words) {
  std::vector<std::string> out;
  for (const std::string &word : words) out.push_back(expand_placeholders(word));
  return out;
}

// Built before main runs. With the signal ignored, writing to a closed pipe returns an error
// instead, which collect takes as the end of input.
struct IgnoreSigpipe {
  IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} ignore_sigpipe;  // writing to a child that stopped reading must not end the test run

}  // namespace

// The pointers lead into `words`, which must outlive the result and stay unchanged. Call it before
// fork, since it allocates memory.
std::vector<char *> c_vector(std::vector<std::string> &words) {
  std::vector<char *> out;
  for (std::string &w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// In the child, between fork and exec: only async-signal-safe calls.
void prepare_child(int group, int in_fd, int out_fd, int err_fd, bool ignore_sigint,
                   bool ignore_sigchld, const char *dir, const std::vector<int> &kept) {
  // Group 0 makes the child leader of a new group; another value joins that existing group.
  setpgid(0, group);
  if (in_fd != 0) dup2(in_fd, 0);
  if (err_fd != 2) dup2(err_fd, 2);
  // A negative descriptor means the program starts with standard output really closed, so its
  // writes fail.
  if (out_fd < 0) close(1);
  else if (out_fd != 1) dup2(out_fd, 1);
  // Drops the child's leftover copies of pipe ends, which could otherwise delay end of file.
  // Descriptors in `kept` lose close-on-exec instead, so they reach the new program.
  for (int fd = 3; fd < 1024; ++fd) {
    if (std::find(kept.begin(), kept.end(), fd) == kept.end()) close(fd);
    else fcntl(fd, F_SETFD, 0);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, and the harness ignores SIGPIPE, so defaults are
  // restored first. The requested ignores must come after this loop or it would undo them.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);
  action.sa_handler = SIG_IGN;
  if (ignore_sigint) sigaction(SIGINT, &action, nullptr);
  if (ignore_sigchld) sigaction(SIGCHLD, &action, nullptr);
  // The signal mask also survives exec, so it is emptied for the same reason.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Status 126 marks a failed chdir, apart from the 127 that callers use for a failed exec.
  if (chdir(dir) != 0) _exit(126);
}

std::vector<std::vector<std::string>> RunResult::argvs() const {
  std::vector<std::vector<std::string>> out;
  for (const ToolRecord &record : records) out.push_back(record.argv);
  return out;
}

std::vector<std::string> RunResult::tool_names() const {
  std::vector<std::string> out;
  for (const ToolRecord &record : records) out.push_back(record.argv[0]);
  return out;
}

// Splits at runs of whitespace and knows no quoting, so a word containing a space cannot be
// written this way.
std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// What every kind of run hands back once it is over: the tools' log, the
// texts, the files of the working directory and what is left in TMPDIR, all
// normalised.
template <typename Result>
void collect_result(const Sandbox &box, Result *result) {
  // Temporary names are numbered from the log first, then standard output, then standard error.
  // File contents and leftover names are stored as read.
  Normaliser normalise{box.tmp, toolchain_dir, box.work, {}};
  result->records = read_log(box.log);
  normalise_records(&result->records, normalise);
  result->out = normalise(result->out);
  result->err = normalise(result->err);
  result->files = read_work_files(box.work);
  result->tmp_leftovers = list_directory(box.tmp);
}

RunResult run_kiv(const KivCase &c) {
  Sandbox box = make_sandbox(c.files);
  std::vector<std::string> env = build_environment(box, expand_all(c.env), c.reach == ToolReach::compiler_path);
  // argv[0] is set apart from the file that is executed, so a case can run the same binary under
  // another name.
  std::vector<std::string> argv = {c.argv0};
  if (c.reach == ToolReach::b_option) argv.push_back("-B" + toolchain_dir + "/");
  for (const std::string &word : c.args) argv.push_back(expand_placeholders(word));
  std::vector<char *> argv_c = c_vector(argv), env_c = c_vector(env);

  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if (!c.stdin_text.empty()) make_pipe(in_pipe);
  make_pipe(out_pipe);
  make_pipe(err_pipe);
  // Text for standard input goes through a pipe and wins over a named file; with neither, the
  // child reads /dev/null. A file name is relative to the working directory.
  std::string stdin_path = c.stdin_file.empty() ? std::string("/dev/null") : box.work + "/" + c.stdin_file;
  int null_fd = open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) harness_failure("open " + stdin_path);
  pid_t pid = fork();
  if (pid < 0) harness_failure("fork");
  if (pid == 0) {
    prepare_child(0, c.stdin_text.empty() ? null_fd : in_pipe[0], c.close_stdout ? -1 : out_pipe[1], err_pipe[1],
                  c.ignore_sigint, c.ignore_sigchld, box.work.c_str(), c.inherited_fds);
    execve((c.binary.empty() ? kiv_binary : c.binary).c_str(), argv_c.data(), env_c.data());
    // _exit skips exit handlers and stdio buffers copied from the test process, which exit would
    // run and flush a second time.
    _exit(127);
  }
  setpgid(pid, pid);  // also done by the child; whichever comes first
  close(null_fd);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  // The parent must give up its write ends, or collect would never see the end of either stream.
  close(out_pipe[1]);
  close(err_pipe[1]);

  RunResult result;
  bool signal_pending = c.send.signal != 0;
  bool group_killed = false;
  long deadline = now_ms() + run_limit_ms;
  collect(in_pipe[1], c.stdin_text, out_pipe[0], err_pipe[0], &result.out, &result.err, [&] {
    if (group_killed) return;
    // A sample taken once per tick: a file that comes and goes between two ticks is not counted.
    if (c.watch_tmpdir) result.tmp_peak_entries = std::max(result.tmp_peak_entries, list_directory(box.tmp).size());
    // Sent at most once: on the first tick when no tool is named, otherwise once the log shows a
    // line from that tool.
    if (signal_pending && (c.send.after_tool.empty() || log_mentions(box.log, c.send.after_tool))) {
      kill(c.send.whole_group ? -pid : pid, c.send.signal);
      signal_pending = false;
    }
    siginfo_t info;
    // With WNOHANG, waitid also returns 0 when nothing has ended, so a cleared si_pid is what
    // tells the two cases apart.
    info.si_pid = 0;
    // WNOWAIT leaves the ended child unreaped. Its pid therefore cannot be reused before the group
    // is killed, and waitpid can still fetch the status later.
    bool ended = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    if (ended || now_ms() > deadline) {
      // Tools that outlive kiv (it was killed while they ran) hold its output
      // pipes open; they belong to the group we made, so end them.
      if (!ended) result.err += "\n[e2e harness: killed after " + std::to_string(run_limit_ms) + " ms]\n";
      // If the leader has already ended, its status is unaffected and only the rest of the group
      // dies. After a timeout the result shows SIGKILL as the signal.
      kill(-pid, SIGKILL);
      group_killed = true;
    }
  });
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  decode_status(status, &result.exit_code, &result.term_signal);

  collect_result(box, &result);
  result.dir = box.work;
  remove_sandbox(box);
  // Works from names already gathered, so the sandbox can be gone by now. The failure is not fatal
  // and the caller still gets the result.
  if (c.expect_clean_tmpdir && !result.tmp_leftovers.empty()) {
    std::string names;
    for (const std::string &name : result.tmp_leftovers) names += " " + name;
    ADD_FAILURE() << "temporary files left in TMPDIR:" << names;
  }
  return result;
}

RunResult check_kiv(const KivCase &c, const KivExpect &expect) {
  RunResult result = run_kiv(c);
  // Each pair works on the text left by the pair before it. Only the two outputs and the argument
  // lists are rewritten, not env, path or file contents.
  for (const auto &[from, to] : expect.replace) {
    result.out = replace_all(result.out, from, to);
    result.err = replace_all(result.err, from, to);
    for (ToolRecord &record : result.records) {
      for (std::string &word : record.argv) word = replace_all(word, from, to);
    }
  }
  check_result(result, expect, c.files);
  return result;
}

Lines command_lines(const std::vector<std::string> &lines) {
  Lines out;
  for (const std::string &line : lines) out.push_back(split_words(line));
  return out;
}

// Expects both texts exactly and no tool run at all; the remaining fields keep their defaults.
KivExpect answer(std::string out, std::string err) {
  KivExpect expect;
  expect.out = std::move(out);
  expect.err = std::move(err);
  expect.records = no_tools;
  return expect;
}

// Expects exit code 1, nothing on standard output and one exact line: fatal("bad option") wants
// "kiv: bad option\n".
KivExpect fatal(std::string message) {
  KivExpect expect;
  expect.exit_code = 1;
  expect.out = "";
  expect.err = "kiv: " + message + "\n";
  expect.records = no_tools;
  return expect;
}

// Resumes after the inserted text, so a replacement containing `from` does not loop: "a" to "aa"
// turns "aba" into "aabaa". `from` must not be empty, because an empty string is found at every
// position.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

namespace {

// The size test comes first because std::equal reads as many words from argv as `start` has.
bool begins_with(const Words &argv, const Words &start) {
  return argv.size() >= start.size() && std::equal(start.begin(), start.end(), argv.begin());
}

// The search begins after argv[0], so a tool's own name does not count as a word it was given.
bool got_word(const ToolRecord &record, const std::string &tool, const std::string &word) {
  return record.argv[0] == tool &&
         std::find(record.argv.begin() + 1, record.argv.end(), word) != record.argv.end();
}

template <typename T>
std::vector<T> sorted(std::vector<T> items) {
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace

// Optional expectations that are not set are skipped; an empty string that is set still demands
// empty text. EXPECT macros do not stop the function, so one run reports all mismatches.
void check_result(const RunResult &result, const KivExpect &expect,
                  const std::vector<CaseFile> &inputs) {
  if (!expect.any_status) {
    // Follows decode_status: a run expected to die by a signal must show exit code -1.
    EXPECT_EQ(result.exit_code, expect.term_signal ? -1 : expect.exit_code)
        << "stderr: " << result.err;
    EXPECT_EQ(result.term_signal, expect.term_signal);
  }
  if (expect.out) {
    EXPECT_EQ(result.out, *expect.out);
  }
  if (expect.out_not_empty) {
    EXPECT_NE(result.out, "") << "nothing on standard output";
  }
  for (const std::string &text : expect.out_has) {
    EXPECT_NE(result.out.find(text), std::string::npos)
        << "stdout: " << result.out << "\nshould hold: " << text;
  }
  if (expect.err) {
    EXPECT_EQ(result.err, *expect.err);
  }
  if (expect.err_head) {
    // substr stops at the end of the text, so shorter output compares unequal and does not throw.
    EXPECT_EQ(result.err.substr(0, expect.err_head->size()), *expect.err_head);
  }
  if (expect.err_tail) {
    const std::string &tail = *expect.err_tail;
    // Without the size test first, the subtraction would wrap when the output is shorter than the
    // tail.
    bool ends = result.err.size() >= tail.size() &&
                result.err.compare(result.err.size() - tail.size(), tail.size(), tail) == 0;
    EXPECT_TRUE(ends) << "stderr: " << result.err << "\nshould end with: " << tail;
  }
  for (const std::string &text : expect.err_has) {
    EXPECT_NE(result.err.find(text), std::string::npos)
        << "stderr: " << result.err << "\nshould hold: " << text;
  }
  for (const std::string &text : expect.err_lacks) {
    EXPECT_EQ(result.err.find(text), std::string::npos)
        << "stderr: " << result.err << "\nshould not hold: " << text;
  }

  const Lines argvs = result.argvs();
  if (expect.records) {
    // Sorting both sides drops the order but not the count, so a command run twice must still be
    // listed twice.
    if (expect.any_order) {
      EXPECT_EQ(sorted(argvs), sorted(*expect.records));
    } else {
      EXPECT_EQ(argvs, *expect.records);
    }
  }
  if (expect.tools) {
    if (expect.any_order) {
      EXPECT_EQ(sorted(result.tool_names()), sorted(*expect.tools));
    } else {
      EXPECT_EQ(result.tool_names(), *expect.tools);
    }
  }
  // Here a record must match in full; `starts` below accepts further words after the given ones.
  for (const Words &record : expect.has_records) {
    EXPECT_NE(std::find(argvs.begin(), argvs.end(), record), argvs.end())
        << "no record " << testing::PrintToString(record) << "; records "
        << testing::PrintToString(argvs);
  }
  for (const Words &start : expect.starts) {
    bool seen = std::any_of(argvs.begin(), argvs.end(),
                            [&](const Words &argv) { return begins_with(argv, start); });
    EXPECT_TRUE(seen) << "no record begins with " << testing::PrintToString(start) << "; records "
                      << testing::PrintToString(argvs);
  }
  for (const auto &[tool, word] : expect.gets) expect_tool_got(result, tool, word);
  // This also passes when the tool did not run at all.
  for (const auto &[tool, word] : expect.not_gets) {
    for (const ToolRecord &record : result.records)
      EXPECT_FALSE(got_word(record, tool, word)) << tool << " got " << word;
  }
  // The count is exact, so 0 demands that the tool never ran.
  for (const auto &[tool, times] : expect.runs_of) {
    const Words names = result.tool_names();
    EXPECT_EQ(static_cast<std::size_t>(std::count(names.begin(), names.end(), tool)), times)
        << tool << " runs";
  }

  for (const auto &[name, content] : expect.files) {
    auto found = result.files.find(name);
    // An entry without content means the file must not exist, which differs from an entry with
    // empty content.
    if (!content) {
      EXPECT_EQ(found, result.files.end()) << name << " should not exist";
    } else if (found == result.files.end()) {
      ADD_FAILURE() << name << " does not exist";
    } else {
      EXPECT_EQ(found->second, *content) << name;
    }
  }
  for (const std::string &name : expect.made)
    EXPECT_EQ(result.files.count(name), 1u) << name << " not made";
  for (const std::string &name : expect.absent)
    EXPECT_EQ(result.files.count(name), 0u) << name << " left";
  if (expect.work_files) {
    Words left;
    for (const auto &file : result.files) left.push_back(file.first);
    // The names come out of a map already in order, so only the expected list needs sorting.
    EXPECT_EQ(left, sorted(*expect.work_files)) << "the files of the working directory";
  }
  if (expect.outputs) {
    // Inputs count as wanted without being listed: input a.c with outputs {a.o} means exactly a.c
    // and a.o. Each input must also be unchanged unless it is in `removed`. One that the run
    // overwrites on purpose belongs in both `removed` and `outputs`.
    std::set<std::string> wanted(expect.outputs->begin(), expect.outputs->end());
    for (const CaseFile &input : inputs) {
      if (std::find(expect.removed.begin(), expect.removed.end(), input.path) !=
          expect.removed.end())
        continue;
      wanted.insert(input.path);
      // Input paths must be spelled like the keys of the result: "a.c" is found, "./a.c" is not.
      auto found = result.files.find(input.path);
      if (found == result.files.end()) {
        ADD_FAILURE() << "input " << input.path << " is gone";
      } else {
        EXPECT_EQ(found->second, input.content) << "input " << input.path << " changed";
      }
    }
    std::set<std::string> actual;
    for (const auto &file : result.files) actual.insert(file.first);
    EXPECT_EQ(actual, wanted) << "the files of the working directory";
  }
}

// Runs the lines one after another in the same sandbox, so a later line can use files made by an
// earlier one. Outputs are appended across lines into one result.
PipelineResult run_pipeline(const PipelineCase &c) {
  Sandbox box = make_sandbox(c.files);
  std::vector<std::string> env = build_environment(box, expand_all(c.env), false);
  std::vector<char *> env_c = c_vector(env);
  PipelineResult result;
  // One limit covers all lines together. A line still running after it has passed is killed on its
  // next tick.
  long deadline = now_ms() + run_limit_ms;
  bool first_line = true;

  for (const std::vector<std::string> &line : c.lines) {
    // Starts with one empty command so that back() is valid; {"a", "|", "b"} becomes {"a"} and
    // {"b"}.
    std::vector<std::vector<std::string>> commands(1);
    for (const std::string &word : line) {
      if (word == "|") commands.emplace_back();
      else commands.back().push_back(expand_placeholders(word));
    }
    std::size_t n = commands.size();
    // Only the first line receives the case's input text; later lines read /dev/null.
    std::string input = first_line ? c.stdin_text : std::string();
    first_line = false;

    int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
    if (!input.empty()) make_pipe(in_pipe);
    make_pipe(out_pipe);
    make_pipe(err_pipe);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int next_input = input.empty() ? null_fd : in_pipe[0];
    std::vector<pid_t> pids;
    pid_t group = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<std::string> &argv = commands[i];
      // A "|" at either end of a line, or two in a row, leaves an empty command, and argv[0] is
      // read next.
      if (argv.empty()) throw std::runtime_error("e2e harness: empty command in a pipeline");
      // execve does not search PATH, so a bare name is taken from the toolchain directory. A
      // relative name with "/" resolves in the working directory, because the child changes there
      // first.
      std::string path = argv[0].find('/') == std::string::npos ? toolchain_dir + "/" + argv[0] : argv[0];
      std::vector<char *> argv_c = c_vector(argv);
      int link[2] = {-1, -1};
      if (i + 1 < n) make_pipe(link);
      int out_fd = i + 1 < n ? link[1] : out_pipe[1];
      pid_t pid = fork();
      if (pid < 0) harness_failure("fork");
      if (pid == 0) {
        prepare_child(group, next_input, out_fd, err_pipe[1], false, false, box.work.c_str());
        execve(path.c_str(), argv_c.data(), env_c.data());
        _exit(127);
      }
      // The first child leads the group and the others join it, so one kill reaches the whole
      // pipeline. No child is reaped before all are started, which keeps the group valid.
      if (group == 0) group = pid;
      setpgid(pid, group);
      pids.push_back(pid);
      // Only links between commands are closed here; /dev/null and the input pipe are closed after
      // the loop. A read end kept open would hide from the writer that its reader has gone.
      if (next_input != null_fd && next_input != in_pipe[0]) close(next_input);
      if (i + 1 < n) {
        // If the parent kept this write end, the next command would never see the end of its
        // input.
        close(link[1]);
        next_input = link[0];
      }
    }
    close(null_fd);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    bool killed = false;
    collect(in_pipe[1], input, out_pipe[0], err_pipe[0], &result.out, &result.err, [&] {
      if (!killed && now_ms() > deadline) {
        result.err += "\n[e2e harness: killed after " + std::to_string(run_limit_ms) + " ms]\n";
        kill(-group, SIGKILL);
        killed = true;
      }
    });
    for (pid_t pid : pids) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      int code, sig;
      decode_status(status, &code, &sig);
      // Codes form one flat list in command order: a line of two commands followed by a line of
      // one gives three entries.
      result.exit_codes.push_back(code);
      result.term_signals.push_back(sig);
    }
  }

  collect_result(box, &result);
  remove_sandbox(box);
  return result;
}

// ---- Small file and clock helpers for the tests -----------------------------

ScratchDir::ScratchDir(const std::string &tag) {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
  // mkdtemp fills in the name inside `pattern`. An empty dir records failure, and the destructor
  // relies on that to leave the file system alone.
  dir = mkdtemp(pattern.data()) ? pattern : std::string();
  if (dir.empty()) ADD_FAILURE() << "mkdtemp failed";
}

ScratchDir::~ScratchDir() {
  if (dir.empty()) return;
  std::error_code ignored;
  // Restores the owner's rights on the top directory in case a test took them away, since entries
  // cannot be removed from a directory without them.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir, ignored);
}

ScratchPlace::ScratchPlace(const std::string &tag) : place(tag) {
  root = place.dir;
  work = root + "/work";
  tmp = root + "/tmp";
  nopath = root + "/nopath";
  victim = root + "/victim";
  log = root + "/tool.log";
  for (const std::string &dir : {work, tmp, nopath}) std::filesystem::create_directories(dir);
  // The fixed text lets a test tell whether this file was changed.
  write_file(victim, "precious\n");
}

ScratchPlace::~ScratchPlace() = default;  // `place` removes it all

// One matching run of the tool is enough, even if its other runs lack the word.
void expect_tool_got(const RunResult &result, const std::string &tool, const std::string &word) {
  bool seen = false;
  for (const ToolRecord &record : result.records) {
    seen = seen || (record.argv[0] == tool &&
                    std::find(record.argv.begin() + 1, record.argv.end(), word) != record.argv.end());
  }
  EXPECT_TRUE(seen) << tool << " did not get " << word << "; records "
                    << testing::PrintToString(result.argvs());
}

// Uses the monotonic clock, so setting the system time cannot shift a deadline; only differences
// mean anything. 12 s and 345678901 ns give 12345.
long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// A file that cannot be opened gives empty text, the same as an empty file.
std::string read_whole(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void write_file(const std::string &path, const std::string &text) {
  // The temporary stream is closed at the end of the statement, so the text is handed over before
  // the function returns. Existing content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// Returns bare names in sorted order, and an empty list when the directory cannot be opened.
std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto &entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
