#include "platform/os.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Names handed out by os_reserve_unique_name, counted over the whole process.
unsigned long unique_name_counter = 0;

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

bool os_reserve_unique_name(char *name_template) {
  std::size_t n = std::strlen(name_template);
  if (n < 6 || std::strcmp(name_template + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return false;
  }
  char *x = name_template + n - 6;
  unsigned long pid_digits = static_cast<unsigned long>(os_process_id()) % 100000;
  // Candidate k: a letter for k mod 26, then five digits that start at the
  // process number's last five and step by a number prime to 100000 for each
  // round of letters, so the first 2.6 million candidates of a process differ.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    unsigned long k = unique_name_counter++;
    unsigned long digits = (pid_digits + (k / 26) * 100003UL) % 100000;
    x[0] = static_cast<char>('a' + k % 26);
    for (int i = 5; i >= 1; --i) {
      x[i] = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    NativePath native(name_template);
    int fd = open(native.text, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  volatile int exec_error;
};

// The new process, sharing the driver's memory until it runs its program
// (vfork): it only makes system calls and writes nothing but exec_error. It
// wires descriptors 0 and 1 and runs the program, which begins with the
// driver's caught signals at their default action, its ignored ones still
// ignored, and the driver's signal mask (the one the driver was started
// with: it blocks nothing itself outside its handlers), as if the driver had
// not stood between its parent and the program. A signal that comes before
// the program runs ends the process (dispatch_signal). This is what
// posix_spawn does, less its reset of every one of the 64 signal actions and
// the stack it maps per start, which cost more than all the rest.
[[noreturn]] __attribute__((noinline)) void run_started_program(StartPlan *plan) {
  if ((plan->in_fd != 0 && dup2(plan->in_fd, 0) < 0) ||
      (plan->out_fd != 1 && dup2(plan->out_fd, 1) < 0)) {
    plan->exec_error = errno;
    _exit(127);
  }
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

  StartPlan plan{native.text, const_cast<char *const *>(argv), in_fd, out_fd, 0};
  // The driver is suspended until the new process runs its program or ends;
  // signals for the driver wait until then.
  pid_t pid = vfork();
  if (pid == 0) {
    run_started_program(&plan);
  }
  int start_error = errno;
  if (pid < 0) {
    errno = start_error;
    return -1;
  }
  if (plan.exec_error != 0) {
    // The program could not be run: its process has ended already.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = plan.exec_error;
    return -1;
  }
  return static_cast<int>(pid);
}

int os_wait_any_child(int *status) {
  for (;;) {
    int raw = 0;
    pid_t pid = waitpid(-1, &raw, 0);
    if (pid < 0 && errno == EINTR) {
      continue;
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
