#include "platform/os.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "path_style.h"

namespace {

struct OsTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kiv-os-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string write(const char *leaf, const std::string &content) {
    std::string path = dir + "/" + leaf;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(OsTest, TextModeTurnsCrLfIntoLf) {
  const struct {
    const char *raw;
    const char *text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n", "a\rb\n"},  // a lone CR stays
      {"end\r", "end\r"},
      {"", ""},
      {"\r\n\r\n", "\n\n"},
  };
  for (const auto &c : cases) {
    std::string path = write("t", c.raw);
    char *text = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(os_read_text_file(path.c_str(), &text, &length), TEXT_READ_OK);
    EXPECT_EQ(std::string(text, length), c.text);
    EXPECT_EQ(text[length], '\0');
  }
  char *text;
  std::size_t length;
  EXPECT_EQ(os_read_text_file((dir + "/missing").c_str(), &text, &length), TEXT_OPEN_FAILED);
}

TEST_F(OsTest, PathsWithBackslashesReachTheFileSystem) {
  VYX_STYLE_ONLY("paths are translated before the system sees them");
  write("f", "x");
  std::string windows_style = dir + "\\f";
  EXPECT_TRUE(os_can_read(windows_style.c_str()));
  FileStatus status;
  ASSERT_TRUE(os_file_status(windows_style.c_str(), &status));
  EXPECT_TRUE(status.is_regular);
  EXPECT_TRUE(os_delete_file(windows_style.c_str()));
  EXPECT_FALSE(os_name_exists((dir + "/f").c_str()));
}

#if defined(KIV_PATH_STYLE_POSIX)
// Untranslated, "d\\f" names no file of d, and a backslash is part of a leaf.
TEST_F(OsTest, BackslashesReachTheFileSystemAsTheyAre) {
  write("f", "x");
  EXPECT_FALSE(os_can_read((dir + "\\f").c_str()));
  std::string leaf_with_backslash = write("g\\h", "y");
  EXPECT_TRUE(os_can_read(leaf_with_backslash.c_str()));
  FileStatus status;
  ASSERT_TRUE(os_file_status(leaf_with_backslash.c_str(), &status));
  EXPECT_TRUE(status.is_regular);
  EXPECT_TRUE(os_delete_file(leaf_with_backslash.c_str()));
  EXPECT_FALSE(os_name_exists(leaf_with_backslash.c_str()));
  EXPECT_TRUE(os_name_exists((dir + "/f").c_str()));
}
#endif

TEST_F(OsTest, OnlyWritableDirectoriesHoldTemporaryFiles) {
  std::string executable = write("tool", "#!");
  chmod(executable.c_str(), 0700);
  std::string read_only = dir + "/ro";
  mkdir(read_only.c_str(), 0500);
  EXPECT_TRUE(os_can_use_directory(dir.c_str()));
  EXPECT_FALSE(os_can_use_directory(executable.c_str()));
  EXPECT_FALSE(os_can_use_directory((dir + "/missing").c_str()));
  if (geteuid() != 0) {  // root may write anywhere
    EXPECT_FALSE(os_can_use_directory(read_only.c_str()));
  }
  // A working directory removed under a process still passes the access
  // check; nothing can be created in it. (In a child process of its own.)
  std::string gone = dir + "/gone";
  mkdir(gone.c_str(), 0700);
  EXPECT_EXIT(std::exit(chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0 &&
                                !os_can_use_directory(".")
                            ? 0
                            : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(OsTest, UniqueNamesAreReservedAndNeverRepeat) {
  std::set<std::string> names;
  for (int i = 0; i < 60; ++i) {  // more than one round of letters
    std::string name = dir + styled_separator + "ccXXXXXX";
    ASSERT_TRUE(os_reserve_unique_name(name.data()));
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  // A name someone planted first is skipped, not reused.
  std::string planted_dir = dir + "/p";
  mkdir(planted_dir.c_str(), 0700);
  std::string name = planted_dir + "/ccXXXXXX";
  ASSERT_TRUE(os_reserve_unique_name(name.data()));
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The first candidate of a call has the target platform's form, a letter
// and the process number's last five digits, which anybody can compute;
// every later one is drawn from the system's random source. With all 26
// such names planted, every name still comes out new, in letters and
// digits, and nothing planted is touched.
TEST_F(OsTest, LaterCandidatesAreRandomLettersAndDigits) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(getpid() % 100000));
  std::string victim = write("victim", "precious\n");
  std::set<std::string> planted;
  std::string shared = dir + "/shared";
  mkdir(shared.c_str(), 0700);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string leaf = std::string("cc") + letter + digits;
    std::string name = shared + "/" + leaf;
    if (letter % 2) {
      ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    }
    planted.insert(leaf);
  }
  std::set<std::string> names;
  bool other_first_character = false;
  for (int i = 0; i < 60; ++i) {
    std::string name = shared + styled_separator + "ccXXXXXX";
    ASSERT_TRUE(os_reserve_unique_name(name.data())) << std::strerror(errno);
    std::string leaf = name.substr(shared.size() + 1);
    ASSERT_EQ(leaf.size(), 8u);
    EXPECT_EQ(leaf.substr(0, 2), "cc");
    for (char c : leaf.substr(2)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << leaf;
    EXPECT_EQ(planted.count(leaf), 0u) << leaf;
    EXPECT_NE(leaf.substr(3), digits) << leaf << " is a predictable name";
    EXPECT_TRUE(names.insert(leaf).second) << leaf;
    other_first_character = other_first_character || !(leaf[2] >= 'a' && leaf[2] <= 'z');
    struct stat st;
    ASSERT_EQ(lstat((shared + "/" + leaf).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // 60 lower-case letters in a row out of 62 characters: about one chance in 10^22.
  EXPECT_TRUE(other_first_character);
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "precious\n");
  for (const std::string &leaf : planted) {
    struct stat st;
    ASSERT_EQ(lstat((shared + "/" + leaf).c_str(), &st), 0) << leaf;
    EXPECT_TRUE(S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) << leaf;
  }
}

// Blocking the four fatal signals and putting the mask back: exactly the mask
// of before comes back (what was blocked stays blocked), and a fatal signal
// that came meanwhile is delivered at the restore.
volatile sig_atomic_t blocked_signal_seen = 0;

TEST_F(OsTest, FatalSignalsWaitWhileBlockedAndTheMaskComesBackExactly) {
  sigset_t before, inside, after, usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigaddset(&usr1, SIGHUP);  // one fatal signal blocked already
  sigset_t original;
  sigprocmask(SIG_BLOCK, &usr1, &original);
  sigprocmask(SIG_SETMASK, nullptr, &before);

  struct sigaction action {}, previous {};
  action.sa_handler = [](int number) { blocked_signal_seen = number; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previous);
  blocked_signal_seen = 0;

  SavedSignalMask saved;
  os_block_fatal_signals(&saved);
  sigprocmask(SIG_SETMASK, nullptr, &inside);
  for (int number : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGUSR1}) {
    EXPECT_TRUE(sigismember(&inside, number)) << number;
  }
  kill(getpid(), SIGTERM);
  EXPECT_EQ(blocked_signal_seen, 0);
  os_restore_signal_mask(&saved);
  EXPECT_EQ(blocked_signal_seen, SIGTERM);
  sigprocmask(SIG_SETMASK, nullptr, &after);
  for (int number = 1; number < NSIG; ++number) {
    EXPECT_EQ(sigismember(&after, number), sigismember(&before, number)) << number;
  }

  sigaction(SIGTERM, &previous, nullptr);
  sigprocmask(SIG_SETMASK, &original, nullptr);
}

// The handler's step: every started program not yet waited for gets the
// signal and is waited for (reaped), and is forgotten.
TEST_F(OsTest, StartedProgramsAreStoppedAndReaped) {
  const char *sleeper[] = {"/bin/sleep", "30", nullptr};
  int first = os_start_program("/bin/sleep", sleeper, 0, 1, false);
  int second = os_start_program("/bin/sleep", sleeper, 0, 1, false);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // One that ended and was waited for is no longer signalled.
  const char *quick[] = {"/bin/true", nullptr};
  int done = os_start_program("/bin/true", quick, 0, 1, false);
  ASSERT_GT(done, 0);
  int status = -1;
  siginfo_t info {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(done), &info, WEXITED | WNOWAIT), 0);
  // Any child will do for os_wait_any_child; make sure it picks the ended one.
  EXPECT_EQ(os_wait_any_child(&status), done);
  EXPECT_EQ(status, 0);

  auto started = std::chrono::steady_clock::now();
  os_stop_started_programs(SIGTERM);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  for (int pid : {first, second}) {
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
    EXPECT_EQ(errno, ECHILD);
  }
  EXPECT_LT(os_wait_any_child(&status), 0) << "no child left";
  // Nothing left to stop: returns at once.
  started = std::chrono::steady_clock::now();
  os_stop_started_programs(SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
}

TEST_F(OsTest, ProgramsStartWithWiredDescriptorsAndPathSearch) {
  // A program found through the search: "prog.exe" is tried before "prog".
  std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0700);
  std::string exe = bin + "/prog.exe";
  ASSERT_EQ(symlink("/bin/cat", exe.c_str()), 0);
  setenv("VYXPATH", bin.c_str(), 1);

  int in_pipe[2], out_pipe[2];
  ASSERT_TRUE(os_make_pipe(in_pipe));
  ASSERT_TRUE(os_make_pipe(out_pipe));
  const char *argv[] = {"prog", nullptr};
  int pid = os_start_program("prog", argv, in_pipe[0], out_pipe[1], true);
  ASSERT_GT(pid, 0);
  os_close(in_pipe[0]);
  os_close(out_pipe[1]);
  ASSERT_EQ(::write(in_pipe[1], "hello", 5), 5);
  os_close(in_pipe[1]);
  char buffer[16] = {};
  ssize_t got = read(out_pipe[0], buffer, sizeof buffer - 1);
  os_close(out_pipe[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "hello");
  int status = -1;
  EXPECT_EQ(os_wait_any_child(&status), pid);
  EXPECT_EQ(status, 0);

  const char *missing[] = {"nosuchprogram", nullptr};
  EXPECT_EQ(os_start_program("nosuchprogram", missing, 0, 1, true), -1);
  unsetenv("VYXPATH");
}

// What a started program prints on standard output ("failed" when it cannot
// be started or does not exit with 0). argv[0] is the program as given.
std::string output_of_start(const char *program, std::vector<const char *> arguments,
                            bool search_path) {
  int out_pipe[2];
  if (!os_make_pipe(out_pipe)) return "no pipe";
  arguments.insert(arguments.begin(), program);
  arguments.push_back(nullptr);
  int pid = os_start_program(program, arguments.data(), 0, out_pipe[1], search_path);
  os_close(out_pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  os_close(out_pipe[0]);
  int status = -1;
  if (pid < 0 || os_wait_any_child(&status) != pid || status != 0) return "failed";
  return text;
}

// A program found along the search is remembered by name for as long as
// "VYXPATH" and "PATH" keep their values: a better candidate that appears
// later is seen only once either value changes.
TEST_F(OsTest, ProgramsFoundAlongTheSearchAreRemembered) {
  std::string bin = dir + "/bin";
  mkdir(bin.c_str(), 0700);
  ASSERT_EQ(symlink("/bin/echo", (bin + "/tool").c_str()), 0);
  setenv("VYXPATH", bin.c_str(), 1);
  EXPECT_EQ(output_of_start("tool", {"one"}, true), "one\n");
  ASSERT_EQ(symlink("/bin/cat", (bin + "/tool.exe").c_str()), 0);
  std::string file = write("two", "from cat\n");
  EXPECT_EQ(output_of_start("tool", {file.c_str()}, true), file + "\n");
  setenv("VYXPATH", (bin + "/").c_str(), 1);
  EXPECT_EQ(output_of_start("tool", {file.c_str()}, true), "from cat\n");
  unsetenv("VYXPATH");
}

// The signal state a started program begins with, read from its own
// /proc/self/status: the driver's caught signals are back to their default
// action, ignored ones stay ignored, and what the driver's parent blocked
// stays blocked.
TEST_F(OsTest, ProgramsStartWithoutTheDriversHandlersButWithItsMask) {
  auto handler = [](int) {};
  os_install_signal_handler(SIGTERM, handler);
  os_install_signal_handler(SIGINT, handler);
  ASSERT_FALSE(os_ignore_signal(SIGHUP));
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGPIPE);  // a fatal signal, which the start blocks and unblocks for itself
  sigprocmask(SIG_BLOCK, &blocked, &previous);

  std::string status_text = output_of_start("/bin/cat", {"/proc/self/status"}, false);

  sigprocmask(SIG_SETMASK, &previous, nullptr);
  os_default_signal(SIGTERM);
  os_default_signal(SIGINT);
  os_default_signal(SIGHUP);

  auto field = [&](const char *name) {
    std::size_t at = status_text.find(std::string("\n") + name + ":\t");
    if (at == std::string::npos) return std::string("missing");
    at += std::strlen(name) + 3;
    return status_text.substr(at, status_text.find('\n', at) - at);
  };
  ASSERT_NE(status_text, "failed");  // started, and exited with 0
  // Bit N-1 of each mask stands for signal N.
  auto has = [&](const char *name, int signal_number) {
    unsigned long long mask = std::stoull(field(name), nullptr, 16);
    return (mask >> (signal_number - 1) & 1) != 0;
  };
  EXPECT_TRUE(has("SigBlk", SIGUSR1));
  EXPECT_TRUE(has("SigBlk", SIGPIPE));
  EXPECT_FALSE(has("SigBlk", SIGTERM));
  EXPECT_FALSE(has("SigBlk", SIGINT));
  EXPECT_TRUE(has("SigIgn", SIGHUP));
  EXPECT_FALSE(has("SigIgn", SIGTERM));
  EXPECT_FALSE(has("SigIgn", SIGINT));
}

volatile sig_atomic_t handled_signal = 0;

// A started program shares the driver's memory, handlers included, until it
// runs its program: a caught signal that reaches any process but the driver
// ends that process by the signal's default action instead of running the
// driver's handler. (A forked child stands in for the new process here.)
TEST_F(OsTest, OnlyTheDriverRunsItsSignalHandlers) {
  handled_signal = 0;
  os_install_signal_handler(SIGTERM, [](int number) { handled_signal = number; });
  kill(getpid(), SIGTERM);
  EXPECT_EQ(handled_signal, SIGTERM);

  handled_signal = 0;
  pid_t child = fork();
  if (child == 0) {
    kill(getpid(), SIGTERM);
    _exit(handled_signal == SIGTERM ? 3 : 4);  // reached only when the signal did not end it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  os_default_signal(SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGTERM);
}

// Descriptors 0 to 2 closed at start are opened on /dev/null, so that no
// pipe end or file the driver opens later lands on them; open ones stay, an
// O_PATH descriptor (which poll reports like a closed one) included.
// Run in a child process of its own, which exits with 0 when all holds.
bool closed_descriptors_reopened() {
  struct stat null_status, out_before, st;
  stat("/dev/null", &null_status);
  int path_only = open("/", O_PATH);
  if (path_only < 0 || dup2(path_only, 1) != 1) return false;
  close(path_only);
  fstat(1, &out_before);
  close(0);
  close(2);
  os_ensure_standard_descriptors();
  bool ok = true;
  for (int fd : {0, 2}) {
    ok = ok && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_status.st_rdev;
  }
  ok = ok && (fcntl(0, F_GETFL) & O_ACCMODE) == O_RDONLY;
  ok = ok && (fcntl(2, F_GETFL) & O_ACCMODE) == O_WRONLY;
  return ok && fstat(1, &st) == 0 && st.st_ino == out_before.st_ino &&
         st.st_dev == out_before.st_dev;
}

TEST_F(OsTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  EXPECT_EXIT(std::exit(closed_descriptors_reopened() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// A copy made by fork has a number of its own: the fixtures that keep a
// directory per test process (and remove it only in the process that made
// it) rely on it.
TEST(OsProcessId, IsTheCallersAlsoAfterFork) {
  int parent = os_process_id();
  EXPECT_EQ(parent, static_cast<int>(getpid()));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(os_process_id() == static_cast<int>(getpid()) && os_process_id() != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw its parent's number";
}
