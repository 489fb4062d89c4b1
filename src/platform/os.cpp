#include "platform/os.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/path_join.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"

extern char **environ;

namespace {

// A path in this system's form: "\\" translated to "/". Short paths live in
// the struct itself; longer ones get a block of their own.
struct NativePath {
  char small[512];
  char *text;
  char *heap;

  explicit NativePath(const char *path) : heap(nullptr) {
    std::size_t n = std::strlen(path);
    text = n < sizeof small ? small : heap = static_cast<char *>(checked_alloc(n + 1));
    for (std::size_t i = 0; i <= n; ++i) {
      text[i] = path[i] == '\\' ? '/' : path[i];
    }
  }
  ~NativePath() { std::free(heap); }
  NativePath(const NativePath &) = delete;
  NativePath &operator=(const NativePath &) = delete;
};

// The letters of the target platform's first candidates ("a" + this count)
// that os_reserve_unique_name has tried, over the whole process.
int process_number_letters_tried = 0;

// The programs started and not yet waited for, by process id (0: a free
// slot), for the fatal signal handler. Filled by os_start_program and
// cleared by os_wait_any_child while the fatal signals are blocked or in one
// store; read (and cleared) by os_stop_started_programs inside the handler.
constexpr int STARTED_PROGRAM_SLOTS = 1024;
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads the table");
std::atomic<pid_t> started_programs[STARTED_PROGRAM_SLOTS];

// How long the fatal signal handler waits, in all, for the started programs
// to end after it has passed the signal on to them. A program that ends by
// the signal's default action (the stand-in and real tools alike) is gone
// within milliseconds, and the wait ends as soon as the last one is; the
// bound only matters for one that catches the signal, which gets time to
// remove its own partial output and exit, or ignores it, which must not hold
// kiv forever. Two seconds is short enough that an interrupt at a terminal
// still feels immediate and that kiv stays well inside the grace period of a
// job controller that escalates to SIGKILL (timeout -k, systemd's and
// docker's stop), which would leave every temporary file in place.
constexpr long STOP_WAIT_NS = 2000000000L;
constexpr long STOP_POLL_NS = 2000000L;

// The driver's own handlers, by signal number, and the process they belong
// to. Every caught signal goes through dispatch_signal first: a started
// program shares the driver's memory, and so its handlers, until it runs its
// program, and a signal that reaches it in that moment must end it the way
// the signal's default action would, not run the driver's handler.
SignalHandlerFn driver_handlers[NSIG];
pid_t driver_process = 0;

void dispatch_signal(int signal_number) {
  if (getpid() != driver_process) {
    os_default_signal(signal_number);
    os_raise_signal(signal_number);
    _exit(128 + signal_number);
  }
  driver_handlers[signal_number](signal_number);
}

}  // namespace

int os_last_error() { return errno; }
void os_set_last_error(int code) { errno = code; }

bool os_can_read(const char *path) {
  NativePath native(path);
  return access(native.text, R_OK) == 0;
}

bool os_can_execute(const char *path) {
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) != 0) {
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = EACCES;
    return false;
  }
  return access(native.text, X_OK) == 0;
}

bool os_can_use_directory(const char *path) {
  NativePath native(path);
  // An executable regular file passes the access check too; only a directory
  // can hold temporary files.
  struct stat st;
  if (stat(native.text, &st) != 0) {
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // A directory that has been removed (the working directory, typically)
  // still passes the access check, but nothing can be created in it.
  if (st.st_nlink == 0) {
    errno = ENOENT;
    return false;
  }
  return access(native.text, R_OK | W_OK | X_OK) == 0;
}

bool os_name_exists(const char *path) {
  NativePath native(path);
  struct stat st;
  return lstat(native.text, &st) == 0;
}

bool os_file_status(const char *path, FileStatus *status) {
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) != 0) {
    return false;
  }
  status->size = static_cast<uint64_t>(st.st_size);
  status->is_regular = S_ISREG(st.st_mode);
  status->is_directory = S_ISDIR(st.st_mode);
  return true;
}

TextReadResult os_read_text_file(const char *path, char **text, std::size_t *length) {
  return os_read_text_file_with(path, checked_realloc, text, length);
}

bool os_delete_file(const char *path) {
  NativePath native(path);
  return unlink(native.text) == 0;
}

namespace {

// Fills the buffer from the system's random source: getrandom, or
// /dev/urandom where that call is missing or its pool is not ready yet.
// False, with the error code set, when neither gives the bytes.
bool fill_random(unsigned char *buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(buffer + filled, size - filled, GRND_NONBLOCK);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (filled == size) {
    return true;
  }
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  while (filled < size) {
    ssize_t got = read(fd, buffer + filled, size - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      int saved = got < 0 ? errno : EIO;
      close(fd);
      errno = saved;
      return false;
    }
  }
  close(fd);
  return true;
}

// Six letters and digits, each of the 62 equally likely (bytes from 248 up
// are dropped, so that none is favoured).
bool random_name_characters(char *x) {
  static const char alphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr unsigned ALPHABET_SIZE = sizeof alphabet - 1;
  constexpr unsigned USABLE = 256 / ALPHABET_SIZE * ALPHABET_SIZE;
  int placed = 0;
  while (placed < 6) {
    unsigned char bytes[16];
    if (!fill_random(bytes, sizeof bytes)) {
      return false;
    }
    for (unsigned char byte : bytes) {
      if (byte < USABLE && placed < 6) {
        x[placed++] = alphabet[byte % ALPHABET_SIZE];
      }
    }
  }
  return true;
}

}  // namespace

bool os_reserve_unique_name(char *name_template) {
  std::size_t n = std::strlen(name_template);
  if (n < 6 || std::strcmp(name_template + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return false;
  }
  char *x = name_template + n - 6;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (attempt == 0 && process_number_letters_tried < 26) {
      // The target platform's form: a letter, then the process number's
      // last five digits. Anybody can compute these, so only the first
      // candidate of a call has this form, and each letter is tried once.
      unsigned long digits = static_cast<unsigned long>(os_process_id()) % 100000;
      x[0] = static_cast<char>('a' + process_number_letters_tried++);
      for (int i = 5; i >= 1; --i) {
        x[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
      }
    } else if (!random_name_characters(x)) {
      return false;
    }
    NativePath native(name_template);
    int fd;
    do {
      fd = open(native.text, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

bool os_list_directory(const char *directory, DirectoryVisitor visit, void *context) {
  NativePath native(*directory ? directory : ".");
  DIR *dir = opendir(native.text);
  if (!dir) {
    return false;
  }
  while (struct dirent *entry = readdir(dir)) {
    if (!visit(entry->d_name, context)) {
      break;
    }
  }
  closedir(dir);
  return true;
}

bool os_keeps_name_case(const char *directory) {
  NativePath native(*directory ? directory : ".");
  struct statfs fs;
  if (statfs(native.text, &fs) != 0) {
    return true;
  }
  constexpr long FAT_MAGIC = 0x4d44;    // FAT and VFAT
  constexpr long ISO9660_MAGIC = 0x9660;
  return fs.f_type != FAT_MAGIC && fs.f_type != ISO9660_MAGIC;
}

const char *os_getenv(const char *name) { return std::getenv(name); }

void os_put_env(char *assignment) { putenv(assignment); }

bool os_executable_path(char *buffer, std::size_t size) {
  if (size == 0) {
    return false;
  }
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= size - 1) {
    return false;
  }
  buffer[n] = '\0';
  return true;
}

int os_process_id() {
  // Asked of the system each time: a copy made by fork (a test's death test,
  // say) has a number of its own, and a remembered one would be its parent's.
  return static_cast<int>(getpid());
}

int os_signal_number(FatalSignal which) {
  switch (which) {
    case FATAL_SIGINT: return SIGINT;
    case FATAL_SIGHUP: return SIGHUP;
    case FATAL_SIGTERM: return SIGTERM;
    case FATAL_SIGPIPE: return SIGPIPE;
  }
  return SIGTERM;
}

bool os_ignore_signal(int signal_number) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, &previous);
  return previous.sa_handler == SIG_IGN;
}

void os_install_signal_handler(int signal_number, SignalHandlerFn handler) {
  driver_process = getpid();
  driver_handlers[signal_number] = handler;
  struct sigaction action {};
  action.sa_handler = dispatch_signal;
  sigemptyset(&action.sa_mask);
  // Block the other fatal signals while the handler deletes files.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGPIPE);
  sigaction(signal_number, &action, nullptr);
}

void os_default_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void os_raise_signal(int signal_number) {
  // The signal is blocked while its handler runs: unblock it so that the
  // default action ends the process now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  kill(getpid(), signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void os_delete_file_in_handler(const char *path) {
  // Only async-signal-safe calls, and no allocation: translate into a
  // fixed buffer; a longer name is deleted as it stands.
  char native[4096];
  std::size_t i = 0;
  for (; path[i] && i + 1 < sizeof native; ++i) {
    native[i] = path[i] == '\\' ? '/' : path[i];
  }
  native[i] = '\0';
  const char *name = path[i] ? path : native;
  struct stat st;
  if (lstat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    unlink(name);
  }
}

static_assert(sizeof(sigset_t) <= sizeof(SavedSignalMask::opaque) &&
                  alignof(sigset_t) <= alignof(SavedSignalMask),
              "a saved signal mask holds a sigset_t");

void os_block_fatal_signals(SavedSignalMask *saved) {
  sigset_t fatal;
  sigemptyset(&fatal);
  sigaddset(&fatal, SIGINT);
  sigaddset(&fatal, SIGHUP);
  sigaddset(&fatal, SIGTERM);
  sigaddset(&fatal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &fatal, reinterpret_cast<sigset_t *>(saved->opaque));
}

void os_restore_signal_mask(const SavedSignalMask *saved) {
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(saved->opaque), nullptr);
}

void os_stop_started_programs(int signal_number) {
  // Only async-signal-safe calls: kill, waitpid, clock_gettime, nanosleep.
  int saved_errno = errno;
  bool any = false;
  for (std::atomic<pid_t> &slot : started_programs) {
    pid_t pid = slot.load(std::memory_order_relaxed);
    if (pid > 0) {
      // Not reaped yet (os_wait_any_child forgets a program before it reaps
      // it), so this number still names that program, or its zombie.
      kill(pid, signal_number);
      any = true;
    }
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (any) {
    any = false;
    for (std::atomic<pid_t> &slot : started_programs) {
      pid_t pid = slot.load(std::memory_order_relaxed);
      if (pid <= 0) {
        continue;
      }
      int status = 0;
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid || (got < 0 && errno != EINTR)) {
        slot.store(0, std::memory_order_relaxed);  // ended (or not ours to wait for)
      } else {
        any = true;
      }
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
    if (!any || elapsed >= STOP_WAIT_NS) {
      break;
    }
    struct timespec pause = {0, STOP_POLL_NS};
    nanosleep(&pause, nullptr);
  }
  errno = saved_errno;
}

bool os_make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

void os_close(int fd) { close(fd); }

namespace {

bool has_extension(const char *name) {
  return std::strchr(name + path_directory_length(name), '.') != nullptr;
}

// Tries dir/name+".exe" and dir/name along one ";"- or ":"-separated list
// of directories; an empty element is the current directory ("./name").
// One candidate buffer serves the whole list.
char *search_path_list(const char *list, const char *name, bool add_exe) {
  if (!list) {
    return nullptr;
  }
  std::size_t name_length = std::strlen(name);
  PathBuffer candidate;
  const char *p = list;
  for (;;) {
    const char *end = p;
    while (*end && *end != ';' && *end != ':') {
      ++end;
    }
    path_truncate(&candidate, 0);
    path_append_directory(&candidate, p, static_cast<std::size_t>(end - p), '/');
    path_append(&candidate, name, name_length);
    if (add_exe) {
      std::size_t without_exe = candidate.length;
      path_append(&candidate, ".exe");
      if (os_can_execute(candidate.text)) {
        return path_release(&candidate);
      }
      path_truncate(&candidate, without_exe);
    }
    if (os_can_execute(candidate.text)) {
      return path_release(&candidate);
    }
    if (!*end) {
      path_free(&candidate);
      return nullptr;
    }
    p = end + 1;
  }
}

// What a new process needs between its start and its program; exec_error is
// where it leaves the reason when the program cannot be run.
struct StartPlan {
  const char *program;
  char *const *argv;
  int in_fd;
  int out_fd;
  const SavedSignalMask *mask;  // the driver's mask before the start blocked the fatal signals
  volatile int exec_error;
};

// The new process, sharing the driver's memory until it runs its program
// (vfork): it only makes system calls and writes nothing but exec_error. It
// wires descriptors 0 and 1 and runs the program, which begins with the
// driver's caught signals at their default action, its ignored ones still
// ignored, and the driver's signal mask (the one the driver was started
// with: it blocks nothing itself outside its handlers and the short spans
// of os_block_fatal_signals, and the start's own span ends here, just before
// the program runs), as if the driver had not stood between its parent and
// the program. A signal that comes before the program runs ends the process
// (dispatch_signal). This is what posix_spawn does, less its reset of every
// one of the 64 signal actions and the stack it maps per start, which cost
// more than all the rest.
[[noreturn]] __attribute__((noinline)) void run_started_program(StartPlan *plan) {
  if ((plan->in_fd != 0 && dup2(plan->in_fd, 0) < 0) ||
      (plan->out_fd != 1 && dup2(plan->out_fd, 1) < 0)) {
    plan->exec_error = errno;
    _exit(127);
  }
  os_restore_signal_mask(plan->mask);
  execve(plan->program, plan->argv, environ);
  plan->exec_error = errno;
  _exit(127);
}

// A driver started with SIGCHLD ignored (its parent's setting, which
// survives exec) would have its children reaped by the system as they end:
// every wait would fail and no exit status could be seen. Before the first
// start the signal goes back to its default action, for the driver and so
// for the programs it starts.
void wait_for_children_allowed() {
  static bool checked = false;
  if (checked) {
    return;
  }
  checked = true;
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    os_default_signal(SIGCHLD);
  }
}

// Programs found along "VYXPATH" and "PATH", by name, for the values the
// two variables had then: a driver that runs the same tools for every input
// searches the directories once. A change of either value forgets them all.
struct PathSearches {
  std::string vyxpath;
  std::string path;
  bool vyxpath_set = false;
  bool path_set = false;
  std::unordered_map<std::string, std::string> found;
};
PathSearches path_searches;

bool same_value(const char *value, bool was_set, const std::string &was) {
  return value ? was_set && was == value : !was_set;
}

// The path of a program found along the two variables, or null.
const char *search_program_path(const char *name) {
  const char *vyxpath = os_getenv("VYXPATH");
  const char *path = os_getenv("PATH");
  PathSearches &searches = path_searches;
  if (!same_value(vyxpath, searches.vyxpath_set, searches.vyxpath) ||
      !same_value(path, searches.path_set, searches.path)) {
    searches.found.clear();
    searches.vyxpath_set = vyxpath != nullptr;
    searches.vyxpath = vyxpath ? vyxpath : "";
    searches.path_set = path != nullptr;
    searches.path = path ? path : "";
  }
  auto known = searches.found.find(name);
  if (known != searches.found.end()) {
    return known->second.c_str();
  }
  bool add_exe = !has_extension(name);
  char *found = search_path_list(vyxpath, name, add_exe);
  if (!found) {
    found = search_path_list(path, name, add_exe);
  }
  if (!found) {
    return nullptr;
  }
  known = searches.found.emplace(name, found).first;
  std::free(found);
  return known->second.c_str();
}

}  // namespace

int os_start_program(const char *path, const char *const *argv, int in_fd, int out_fd,
                     bool search_path) {
  const char *program = path;
  if (search_path && !has_directory_part(path)) {
    program = search_program_path(path);
    if (!program) {
      errno = ENOENT;
      return -1;
    }
  }
  NativePath native(program);
  wait_for_children_allowed();

  // From before the new process exists until its number is in the table, a
  // fatal signal waits: its handler must find every program it has to stop.
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  std::atomic<pid_t> *slot = nullptr;
  for (std::atomic<pid_t> &candidate : started_programs) {
    if (candidate.load(std::memory_order_relaxed) == 0) {
      slot = &candidate;
      break;
    }
  }
  if (!slot) {
    os_restore_signal_mask(&mask);
    errno = EAGAIN;  // as fork says when too many processes run
    return -1;
  }

  StartPlan plan{native.text, const_cast<char *const *>(argv), in_fd, out_fd, &mask, 0};
  // The driver is suspended until the new process runs its program or ends;
  // signals for the driver wait until then.
  pid_t pid = vfork();
  if (pid == 0) {
    run_started_program(&plan);
  }
  int start_error = errno;
  if (pid < 0) {
    os_restore_signal_mask(&mask);
    errno = start_error;
    return -1;
  }
  if (plan.exec_error != 0) {
    // The program could not be run: its process has ended already.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    os_restore_signal_mask(&mask);
    errno = plan.exec_error;
    return -1;
  }
  slot->store(pid, std::memory_order_relaxed);
  os_restore_signal_mask(&mask);
  return static_cast<int>(pid);
}

int os_wait_any_child(int *status) {
  for (;;) {
    // First learn which child ended without reaping it: until it is reaped
    // its number cannot go to another process, so the handler, which may
    // run at any moment, either still finds it in the table (and signals a
    // zombie, which is harmless) or no longer does.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      *status = 0;
      return -1;
    }
    pid_t ended = info.si_pid;
    for (std::atomic<pid_t> &slot : started_programs) {
      if (slot.load(std::memory_order_relaxed) == ended) {
        slot.store(0, std::memory_order_relaxed);
      }
    }
    int raw = 0;
    pid_t pid;
    while ((pid = waitpid(ended, &raw, 0)) < 0 && errno == EINTR) {
    }
    *status = raw;
    return static_cast<int>(pid);
  }
}

TextReadResult os_read_text_file_with(const char *path, TextReallocFn reallocate, char **text,
                                      std::size_t *length) {
  NativePath native(path);
  int fd = open(native.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return TEXT_OPEN_FAILED;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return TEXT_STATUS_FAILED;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return TEXT_OPEN_FAILED;
  }
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  char *buffer = static_cast<char *>(reallocate(nullptr, capacity));
  std::size_t filled = 0;
  for (;;) {
    if (filled + 1 >= capacity) {
      // The file grew since its status was read, or it has no size (a pipe).
      capacity = capacity * 2 + 4096;
      buffer = static_cast<char *>(reallocate(buffer, capacity));
    }
    ssize_t got = read(fd, buffer + filled, capacity - 1 - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      int saved = errno;
      close(fd);
      std::free(buffer);
      errno = saved;
      return TEXT_READ_FAILED;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  close(fd);

  // Text mode: every CR LF pair reaches the caller as a single LF.
  std::size_t out = 0;
  for (std::size_t in = 0; in < filled; ++in) {
    if (buffer[in] == '\r' && in + 1 < filled && buffer[in + 1] == '\n') {
      continue;
    }
    buffer[out++] = buffer[in];
  }
  buffer[out] = '\0';
  *text = buffer;
  *length = out;
  return TEXT_READ_OK;
}

void os_unset_env(const char *name) { unsetenv(name); }

namespace {
bool output_closed_at_start = false;
}  // namespace

bool os_standard_output_was_closed() { return output_closed_at_start; }

void os_ensure_standard_descriptors() {
  // One poll tells which of the three may be closed (POLLNVAL), without
  // waiting; as a descriptor opened with O_PATH reports POLLNVAL as well, each
  // one it names is asked once more. Should poll fail, all three are.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((!polled || (standard[fd].revents & POLLNVAL)) && fcntl(fd, F_GETFD) == -1 &&
        errno == EBADF) {
      if (fd == 1) {
        output_closed_at_start = true;
      }
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

bool os_is_regular_file_itself(const char *path) {
  NativePath native(path);
  struct stat st;
  return lstat(native.text, &st) == 0 && S_ISREG(st.st_mode);
}

bool os_file_identity(const char *path, FileIdentity *identity) {
  NativePath native(path);
  struct stat st;
  if (stat(native.text, &st) != 0) {
    return false;
  }
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}
