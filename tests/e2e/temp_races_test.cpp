// Temporary names and signals under pressure: names planted in advance at
// every name kiv used to try, a TMPDIR where no name can be created, fatal
// signals that come while kiv reserves names, and a signal to kiv alone while
// one of its programs runs.
//
// These runs need what the harness does not give: kiv's process id before
// it starts (to plant at its names), signals at chosen moments, and a look
// at kiv's process group the moment kiv has ended (the harness ends the
// group then). So kiv is started here directly, from a process that becomes
// kiv (it keeps its id), with standard output and error going to files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

void sleep_ms(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void sleep_us(long us) {
  struct timespec wait = {us / 1000000, (us % 1000000) * 1000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// A directory of the test's own (harness.h), with D/out and D/err for kiv's
// standard output and error.
struct Place : ScratchPlace {
  std::string out = root + "/out";
  std::string err = root + "/err";
  Place() : ScratchPlace("kiv-races") {}
};

bool log_names(const std::string &log, const std::string &tool) {
  std::istringstream lines(read_whole(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(tool + "\t", 0) == 0) return true;
  }
  return false;
}

// Starts kiv in `place` with the arguments and the environment (the place's
// own variables, then `extra`), in a process group of its own. `before_exec`
// runs in the new process, which becomes kiv and keeps its id, just before
// kiv starts.
pid_t start_kiv(const Place &place, const std::vector<std::string> &args, const std::vector<std::string> &extra,
                const std::function<void(pid_t)> &before_exec = nullptr, bool with_log = true) {
  std::vector<std::string> argv = {"kiv"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"PATH=" + place.nopath, "TMPDIR=" + place.tmp, "COMPILER_PATH=" + toolchain_dir};
  if (with_log) env.push_back("KIV_TOOL_LOG=" + place.log);
  const char *asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "detect_leaks=0"));
  if (const char *ubsan = std::getenv("UBSAN_OPTIONS")) env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char *> argv_c = c_vector(argv), env_c = c_vector(env);

  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(place.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(place.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    prepare_child(0, null_fd, out_fd, err_fd, false, false, place.work.c_str());
    if (before_exec) before_exec(getpid());
    execve(kiv_binary.c_str(), argv_c.data(), env_c.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

struct Ending {
  bool ended = false;  // false: still running after the time given (then killed)
  int exit_code = -1;
  int term_signal = 0;
  long at_ms = 0;  // now_ms() when the end was seen
};

// Waits (polling every 200 microseconds) for kiv to end and reaps it; after
// `limit_ms`, kills its whole group.
Ending wait_for_kiv(pid_t pid, long limit_ms) {
  Ending ending;
  long deadline = now_ms() + limit_ms;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (now_ms() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return ending;
    }
    sleep_us(200);
  }
  ending.ended = true;
  ending.at_ms = now_ms();
  if (WIFSIGNALED(status)) {
    ending.term_signal = WTERMSIG(status);
  } else {
    ending.exit_code = WEXITSTATUS(status);
  }
  return ending;
}

// Waits for a log record of the tool; false when kiv ended first or it took
// longer than `limit_ms`.
bool wait_for_tool(const Place &place, pid_t pid, const std::string &tool, long limit_ms) {
  long deadline = now_ms() + limit_ms;
  while (!log_names(place.log, tool)) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    if (now_ms() > deadline) return false;
    sleep_us(500);
  }
  return true;
}

// After kiv itself has been reaped: whether any process of its group is
// left, that is a program it started that outlived it (kiv reaps what it
// waits for, so a program that ended while kiv lived is no member either).
bool group_has_members(pid_t group) { return kill(-group, 0) == 0; }

// Programs that outlive kiv come to this process (instead of the system's
// first process, which may reap them only now and then), so that
// let_group_end can reap them and tell when they are gone.
struct AdoptOrphans {
  AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L); }
  ~AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0L, 0L, 0L, 0L); }
};

// Waits up to `limit_ms` for what is left of kiv's group (after kiv has been
// reaped) to end by itself, then kills the rest; reaps them all.
void let_group_end(pid_t group, long limit_ms) {
  long deadline = now_ms() + limit_ms;
  int status;
  for (;;) {
    while (waitpid(-group, &status, WNOHANG) > 0) {
    }
    if (!group_has_members(group) || now_ms() >= deadline) break;
    sleep_ms(2);
  }
  kill(-group, SIGKILL);
  while (waitpid(-group, &status, 0) > 0 || errno == EINTR) {
  }
}

// A row's run in `place`: its files written to the working directory, kiv
// started with its arguments and environment; with a signal planned, sent
// to kiv alone once that tool has logged. What came of it, as the harness
// reports a run (the working directory's files, what is left in TMPDIR), for
// check_result; `outlived` tells whether a program kiv started outlived it.
struct PlaceRun {
  bool started = false;  // the planned signal's tool ran
  long sent_ms = 0;      // now_ms() once the signal was sent (or kiv started, without one)
  Ending ending;
  bool outlived = false;
  RunResult result;
};

PlaceRun run_in_place(const Place &place, const KivCase &run, long let_end_ms) {
  PlaceRun out;
  for (const CaseFile &file : run.files) write_file(place.work + "/" + file.path, file.content);
  pid_t pid = start_kiv(place, run.args, run.env);
  out.started = !run.send.signal || wait_for_tool(place, pid, run.send.after_tool, 10000);
  if (run.send.signal && out.started) kill(pid, run.send.signal);  // kiv alone, not its group
  out.sent_ms = now_ms();
  out.ending = wait_for_kiv(pid, 10000);
  out.outlived = group_has_members(pid);
  // Whatever outlived kiv gets the time to do what it would do.
  let_group_end(pid, let_end_ms);
  out.result.exit_code = out.ending.exit_code;
  out.result.term_signal = out.ending.term_signal;
  out.result.out = read_whole(place.out);
  out.result.err = read_whole(place.err);
  for (const std::string &name : names_in(place.work))
    out.result.files[name] = read_whole(place.work + "/" + name);
  out.result.tmp_leftovers = names_in(place.tmp);
  return out;
}

// ---- Names planted at every name kiv used to try -------------------------------------

// The names an earlier kiv tried, in order, for a process number: a letter for
// k mod 26, then five digits that start at the process number's last five and
// step by 3 (100003 mod 100000) for each round of letters; it tried 10,000 of
// them and then used the last one without having reserved it. Anybody who
// knows the process number can plant all of them first.
std::string old_candidate(pid_t pid, int k) {
  unsigned long digits = (static_cast<unsigned long>(pid) % 100000 + (static_cast<unsigned long>(k) / 26) * 100003UL) % 100000;
  char leaf[16];
  std::snprintf(leaf, sizeof leaf, "cc%c%05lu", static_cast<char>('a' + k % 26), digits);
  return leaf;
}

constexpr int kOldCandidates = 10000;

// Every third a named pipe (a write would hang), the others links to the
// victim; the last one, the name the earlier kiv then wrote through, is a link.
bool planted_fifo(int k) { return k % 3 == 1 && k != kOldCandidates - 1; }

void plant_old_candidates(const Place &place, pid_t pid) {
  for (int k = 0; k < kOldCandidates; ++k) {
    std::string name = place.tmp + "/" + old_candidate(pid, k);
    if (planted_fifo(k)) {
      mkfifo(name.c_str(), 0600);
    } else {
      symlink(place.victim.c_str(), name.c_str());
    }
  }
}

TEST(TempRaces, EveryPredictableNamePlantedIsSkippedUntouched) {
  AdoptOrphans adopt;
  Place place;
  write_file(place.work + "/x.c", "int x;\n");
  pid_t pid = start_kiv(place, {"-c", "x.c"}, {},
                        [&](pid_t self) { plant_old_candidates(place, self); });
  Ending ending = wait_for_kiv(pid, 20000);
  let_group_end(pid, 0);
  ASSERT_TRUE(ending.ended) << "kiv hangs (a planted named pipe?)";
  EXPECT_EQ(ending.exit_code, 0) << read_whole(place.err);
  EXPECT_EQ(read_whole(place.err), "");
  EXPECT_EQ(read_whole(place.victim), "precious\n");
  EXPECT_EQ(names_in(place.work), (std::vector<std::string>{"x.c", "x.o"}));
  // Every planted name is there as it was planted, and nothing else is.
  std::set<std::string> planted;
  int wrong = 0;
  for (int k = 0; k < kOldCandidates; ++k) {
    std::string leaf = old_candidate(pid, k);
    planted.insert(leaf);
    struct stat st;
    std::string name = place.tmp + "/" + leaf;
    bool right = lstat(name.c_str(), &st) == 0 && (planted_fifo(k) ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    if (!right && ++wrong <= 5) ADD_FAILURE() << name << " is not what was planted";
  }
  std::string extra;
  for (const std::string &leaf : names_in(place.tmp)) {
    if (!planted.count(leaf)) extra += " " + leaf;
  }
  EXPECT_EQ(extra, "") << "kiv left files of its own in TMPDIR";
  // The temporary names kiv used instead: in TMPDIR, letters and digits after "cc".
  std::istringstream lines(read_whole(place.log));
  int temporaries = 0;
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t at = line.find(place.tmp); at != std::string::npos; at = line.find(place.tmp, at + 1)) {
      // The driver's separator, as the log writes it ("\\" doubled).
      const std::string separator = posix_style ? "/" : "\\\\";
      EXPECT_EQ(line.compare(at + place.tmp.size(), separator.size(), separator), 0) << line;
      std::string leaf = line.substr(at + place.tmp.size() + separator.size(), 8);
      ++temporaries;
      EXPECT_EQ(leaf.substr(0, 2), "cc") << line;
      EXPECT_TRUE(std::all_of(leaf.begin() + 2, leaf.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
          << leaf;
      EXPECT_EQ(planted.count(leaf), 0u) << leaf << " is a planted name";
    }
  }
  EXPECT_GE(temporaries, 2);
}

// ---- No name can be created at all ----------------------------------------------------

// A directory that passes every check but in which no file can be created:
// its path is so long that no name inside it fits the system's limit on a
// path (root may write anywhere, so a read-only directory would not do).
struct LongDirectory {
  std::string root, path;
  LongDirectory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kiv-long-XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root = pattern;
    path = root;
    long limit = pathconf(root.c_str(), _PC_PATH_MAX);
    if (limit <= 0) limit = 4096;
    // The directory's own path fits (with its terminating zero byte); the
    // path of a name inside it does not.
    std::size_t want = static_cast<std::size_t>(limit) - 4;
    while (path.size() < want) {
      std::size_t room = std::min<std::size_t>(200, want - path.size() - 1);
      if (room == 0) break;
      path += "/" + std::string(room, 'd');
      if (mkdir(path.c_str(), 0700) != 0) ADD_FAILURE() << "mkdir: " << std::strerror(errno);
    }
  }
  ~LongDirectory() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

TEST(TempRaces, NoReservableNameIsFatal) {
  LongDirectory dir;
  ASSERT_EQ(access(dir.path.c_str(), R_OK | W_OK | X_OK), 0);
  KivCase run;
  run.args = {"-c", "x.c"};
  run.files = {{"x.c", "int x;\n"}};
  run.env = {"TMPDIR=" + dir.path};
  RunResult result = check_kiv(run, fatal("cannot create a temporary file in `" + dir.path +
                                          "': " + std::strerror(ENAMETOOLONG)));
  EXPECT_EQ(result.files.count("x.o"), 0u);
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(dir.path, error)) << "a file was left in the directory";
}

// ---- Fatal signals while names are reserved ---------------------------------------------

// One command line with 900 fresh temporary names (each reserved by
// creating it), so that the first half of a run is mostly spent reserving
// names (and the second mostly deleting them): a signal that comes between
// a reservation and its record on the list of files to delete would leave
// that file behind.
const std::string kManyNamesSpecs = [] {
  std::string line = ".zz:\nas";
  for (int i = 0; i < 900; ++i) line += " %u";
  return line + "\n";
}();

TEST(TempRaces, SignalsToTheGroupWhileNamesAreReservedLeaveNothing) {
  AdoptOrphans adopt;
  const std::vector<std::string> args = {"-specs=many.specs", "-c", "a.zz"};
  const std::vector<std::string> env = {"KIV_TOOL_QUIT=as:0"};  // logs nothing (no log), reads nothing
  auto prepare = [&](const Place &place) {
    write_file(place.work + "/many.specs", kManyNamesSpecs);
    write_file(place.work + "/a.zz", "x\n");
  };
  // How long an undisturbed run takes here (sanitizer builds are slower).
  long duration_us;
  {
    Place place;
    prepare(place);
    long started = now_ms();
    pid_t pid = start_kiv(place, args, env, nullptr, false);
    Ending ending = wait_for_kiv(pid, 20000);
    let_group_end(pid, 0);
    ASSERT_TRUE(ending.ended);
    ASSERT_EQ(ending.exit_code, 0) << read_whole(place.err);
    ASSERT_TRUE(names_in(place.tmp).empty());
    duration_us = std::max(1L, ending.at_ms - started) * 1000;
  }
  // Signals at moments spread over the first half of such a run, for at
  // most two seconds.
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> moment(0, duration_us / 2);
  int runs = 0, ended_by_signal = 0, leaking_runs = 0;
  std::size_t leaked = 0;
  long stop_at = now_ms() + 2000;
  while (runs < 200 && now_ms() < stop_at) {
    Place place;
    prepare(place);
    pid_t pid = start_kiv(place, args, env, nullptr, false);
    sleep_us(moment(random));
    kill(-pid, SIGTERM);
    Ending ending = wait_for_kiv(pid, 10000);
    let_group_end(pid, 0);
    ASSERT_TRUE(ending.ended) << "kiv hangs";
    ++runs;
    if (ending.term_signal == SIGTERM) ++ended_by_signal;
    std::size_t left = names_in(place.tmp).size();
    if (left) {
      ++leaking_runs;
      leaked += left;
    }
  }
  EXPECT_EQ(leaking_runs, 0) << leaked << " files left in TMPDIR by " << leaking_runs << " of " << runs
                             << " runs";
  EXPECT_GE(ended_by_signal * 2, runs) << "most signals should come while kiv runs";
  EXPECT_GE(runs, 10);
}

// ---- A signal to kiv alone while its programs run ----------------------------------------

// The signal, sent to kiv alone once the tool that sleeps runs; afterwards
// nothing on standard error, x.c, and y.o as it was when it is not yet the
// output of a command when the signal comes.
KivRow alone(const char *name, Words args, std::string sleeper, int signal,
             bool stale_output_kept) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = {{"x.c", "int x;\n"}, {"y.o", "old\n"}},
                        .env = {"KIV_TOOL_SLEEP=" + sleeper + ":600"},
                        .send = {signal, sleeper, false}},
                .expect = {.term_signal = signal, .err = "", .work_files = Words{"x.c"}}};
  if (stale_output_kept) {
    row.expect.work_files = Words{"x.c", "y.o"};
    row.expect.files = {{"y.o", "old\n"}};
  }
  return row;
}

const KivRow alone_cases[] = {
    // The preprocessor would write its output into the temporary name kiv
    // has deleted (a name free again for anybody).
    alone("Preprocessor", {"-c", "x.c", "-o", "y.o"}, "cpp", SIGTERM, true),
    // Three programs at once; the assembler would write y.o, which kiv has
    // deleted as the failed compilation's output.
    alone("Pipeline", {"-pipe", "-c", "x.c", "-o", "y.o"}, "cproper", SIGTERM, false),
    alone("Hangup", {"-c", "x.c", "-o", "y.o"}, "cproper", SIGHUP, true),
    alone("Interrupt", {"-pipe", "-c", "x.c", "-o", "y.o"}, "cpp", SIGINT, false),
    alone("Assembler", {"-c", "x.c", "-o", "y.o"}, "as", SIGTERM, false),
};

class SignalToKivAloneTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(SignalToKivAloneTest, StopsTheProgramsItStarted) {
  AdoptOrphans adopt;
  const KivRow &row = GetParam();
  Place place;
  PlaceRun run = run_in_place(place, row.run, 600 + 1000);
  ASSERT_TRUE(run.started) << run.result.err;
  ASSERT_TRUE(run.ending.ended);
  EXPECT_FALSE(run.outlived) << "a program kiv started outlived it";
  check_result(run.result, row.expect, row.run.files);
  EXPECT_EQ(run.result.tmp_leftovers, std::vector<std::string>{}) << "written after kiv ended";
}

E2E_CASES(TempRaces, SignalToKivAloneTest, alone_cases);

// A program that ignores the signal holds kiv for a bounded time only: kiv
// waits for it, then deletes its files and ends by the signal all the same.
TEST(TempRaces, AProgramIgnoringTheSignalHoldsKivTwoSecondsAtMost) {
  AdoptOrphans adopt;
  Place place;
  write_file(place.work + "/x.c", "int x;\n");
  pid_t pid = start_kiv(place, {"-c", "x.c"}, {"KIV_TOOL_IGNORE=cproper:15", "KIV_TOOL_SLEEP=cproper:8000"});
  ASSERT_TRUE(wait_for_tool(place, pid, "cproper", 10000)) << read_whole(place.err);
  long sent = now_ms();
  kill(pid, SIGTERM);
  Ending ending = wait_for_kiv(pid, 10000);
  let_group_end(pid, 0);
  ASSERT_TRUE(ending.ended);
  EXPECT_EQ(ending.term_signal, SIGTERM);
  long waited = ending.at_ms - sent;
  EXPECT_GE(waited, 1900) << "kiv did not wait for the program";
  EXPECT_LE(waited, 4000) << "kiv waited too long";
  EXPECT_EQ(names_in(place.tmp), std::vector<std::string>{});
  EXPECT_EQ(names_in(place.work), (std::vector<std::string>{"x.c"}));
}

// A program that ignores the signal and would write its output once it has
// slept: when kiv's wait for it runs out, kiv kills it, so that nothing is
// written after kiv has deleted its files (a temporary name free again, the
// output of the failed compilation or link) and nothing of kiv outlives it.
// The same holds for the end after a fatal error while other programs run
// (there kiv stops them with SIGTERM): in a pipeline of the sequential loop,
// or of another input while inputs compile at once.
//
// The preprocessor writes its file while the assembler beside it runs.
const std::string kPipelineSpecs = ".zz:\ncpp %i %u.i | as %i -o %u.o\n";

// The sleeper ignores the signal and sleeps; the signal goes to kiv alone
// once the sleeper runs (none: a fatal error comes, with this message).
// kiv ends by the signal or with status 1, and leaves only the case's files.
KivRow ignored_signal(const char *name, Words args, std::string sleeper, int signal, Words env = {},
                      std::string err = "") {
  const long sleep_for = 3000;
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = {{"x.c", "int x;\n"},
                                  {"y.s", "nop\n"},
                                  {"x.zz", "int z;\n"},
                                  {"pipe.specs", kPipelineSpecs}},
                        .env = {"KIV_TOOL_IGNORE=" + sleeper + ":" +
                                    std::to_string(signal ? signal : SIGTERM),
                                "KIV_TOOL_SLEEP=" + sleeper + ":" + std::to_string(sleep_for),
                                // The wait for it shortened (the default's own test is above).
                                "KIV_TEST_STOP_WAIT_MS=100"}},
                .expect = {.exit_code = signal ? 0 : 1,
                           .term_signal = signal,
                           .err = std::move(err),
                           .work_files = Words{"pipe.specs", "x.c", "x.zz", "y.s"}}};
  row.run.env.insert(row.run.env.end(), env.begin(), env.end());
  if (signal) row.run.send = {signal, sleeper, false};
  return row;
}

const KivRow ignored_signal_cases[] = {
    // cproper would write the temporary assembler file.
    ignored_signal("CompilerIntoTemporaryName", {"-c", "x.c"}, "cproper", SIGTERM),
    // The assembler at the end of a pipeline would write x.o.
    ignored_signal("PipelineOutput", {"-pipe", "-c", "x.c"}, "as", SIGINT),
    // The linker would write x.exe; its temporary object is gone by then.
    ignored_signal("LinkOutput", {"x.c"}, "ld", SIGHUP, {"LIBRARY_PATH=" + toolchain_dir}),
    // y.s is assembled while x.c's preprocessor dies: a fatal error.
    ignored_signal("FatalErrorBeside", {"-c", "y.s", "x.c"}, "as", 0,
                   {"KIV_JOBS=2", "KIV_TOOL_SIGNAL=cpp:11"},
                   "kiv: Internal compiler error: program cpp got fatal signal 11\n"),
    ignored_signal("FatalErrorInPipeline", {"-specs=pipe.specs", "-c", "x.zz"}, "cpp", 0,
                   {"KIV_TOOL_SIGNAL=as:11"},
                   "kiv: Internal compiler error: program as got fatal signal 11\n"),
};

class IgnoredSignalTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(IgnoredSignalTest, ProgramIsKilledBeforeTheCleanUp) {
  AdoptOrphans adopt;
  const KivRow &row = GetParam();
  Place place;
  PlaceRun run = run_in_place(place, row.run, 3000 + 1000);
  ASSERT_TRUE(run.started) << run.result.err;
  ASSERT_TRUE(run.ending.ended);
  EXPECT_LT(run.ending.at_ms - run.sent_ms, 1500) << "the shortened wait was not used";
  EXPECT_FALSE(run.outlived) << "a program kiv started outlived it";
  check_result(run.result, row.expect, row.run.files);
  EXPECT_EQ(run.result.tmp_leftovers, std::vector<std::string>{}) << "written after kiv ended";
}

E2E_CASES(TempRaces, IgnoredSignalTest, ignored_signal_cases);

}  // namespace
}  // namespace e2e
