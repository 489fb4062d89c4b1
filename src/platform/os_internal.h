// What the files of the platform layer share and nobody outside it sees: the
// translation of a path into this system's form, the one reading of a name's
// status that every question about a name goes through, and the table of the
// system calls that a test can make fail.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"

// A path in this system's form: "\\" translated to "/" (unless the name is
// to reach the system as it stands). Short paths live in the struct itself;
// longer ones get a block of their own.
struct NativePath {
  char small[512];
  char *text;
  char *heap;

  explicit NativePath(const char *path, NameForm form = NAME_TRANSLATED) : heap(nullptr) {
    if (!PATHS_TRANSLATED || form == NAME_AS_IS) {
      text = const_cast<char *>(path);  // the system sees the path as it is
      return;
    }
    std::size_t n = std::strlen(path);
    text = n < sizeof small ? small : heap = static_cast<char *>(checked_alloc(n + 1));
    for (std::size_t i = 0; i <= n; ++i) {
      text[i] = native_path_char(path[i]);
    }
  }
  ~NativePath() { std::free(heap); }
  NativePath(const NativePath &) = delete;
  NativePath &operator=(const NativePath &) = delete;
};

// Whose status a question reads: the file a symbolic link leads to, or the
// name itself (a link is then a link, not what it points at).
enum StatusOf { STATUS_OF_TARGET, STATUS_OF_NAME_ITSELF };

// Reads the status of a translated name; false, with the error code set, when
// there is none to read.
inline bool read_status(const NativePath &name, StatusOf which, struct stat *st) {
  return (which == STATUS_OF_TARGET ? stat(name.text, st) : lstat(name.text, st)) == 0;
}

// The system calls whose failures the driver must handle, called through one
// table so that a test can make any of them fail on purpose
// (fault_injection.h). The table holds the system's own calls unless a test
// has replaced an entry; every other system call of the layer is made
// directly. The calls of the fatal signal handler stay direct too.
using StartedProcessFn = void (*)(void *plan);  // never returns
struct SystemCalls {
  int (*open)(const char *path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void *buffer, std::size_t size);
  ssize_t (*write)(int fd, const void *buffer, std::size_t size);
  int (*poll)(struct pollfd *watched, nfds_t count, int timeout_ms);
  int (*unlink)(const char *path);
  int (*pipe2)(int fds[2], int flags);
  // A new process sharing the driver's memory (vfork) that runs
  // `run(plan)`; the driver goes on once it has run its program or ended.
  pid_t (*start)(StartedProcessFn run, void *plan);
  int (*execve)(const char *path, char *const argv[], char *const envp[]);
  pid_t (*waitpid)(pid_t pid, int *status, int options);
  int (*waitid)(idtype_t type, id_t id, siginfo_t *info, int options);
  DIR *(*opendir)(const char *path);
};
extern SystemCalls system_calls;
// The system's own calls, as the table holds them at start.
extern const SystemCalls real_system_calls;

// The wait for a program's end or a descriptor at once (processes.cpp), for
// the jobserver: SIGCHLD writes a byte to a pipe of the driver's own, so
// that a wait on another descriptor also ends when a program ends.
//
// Installs the SIGCHLD action and makes its pipe; false, with nothing
// changed, when the pipe cannot be made.
bool watch_child_ends();
// SIGCHLD back to its default action and the pipe closed (nothing when not
// watching).
void stop_watching_child_ends();
// Waits until a started program ends and returns its process id, with its
// status as os_wait_any_child gives it; or until `fd` has something to read
// and returns 0; or returns CHILD_WAIT_HANGUP when every writer of `fd` is
// gone (nothing waited for then). -1, with the error code set, when the
// wait broke. watch_child_ends must have succeeded.
constexpr int CHILD_WAIT_HANGUP = -2;
int wait_child_or_readable(int fd, int *status);
