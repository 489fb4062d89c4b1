// The table of the system calls a test can make fail, filled with the
// system's own, and the error code every function of the layer leaves.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include "platform/os.h"
#include "platform/os_internal.h"

namespace {

int open_file(const char *path, int flags, mode_t mode) { return open(path, flags, mode); }

pid_t start_process(StartedProcessFn run, void *plan) {
  // The new process runs inside this frame and never returns from it:
  // returning would pull the frame from under the suspended driver.
  pid_t pid = vfork();
  if (pid == 0) {
    run(plan);
  }
  return pid;
}

constexpr SystemCalls SYSTEM_OWN_CALLS = {
    open_file, read, write, poll, unlink, pipe2, start_process, execve, waitpid, waitid, opendir,
};

}  // namespace

// Constant-initialized, so both are filled before any code of the driver runs.
constinit const SystemCalls real_system_calls = SYSTEM_OWN_CALLS;
constinit SystemCalls system_calls = SYSTEM_OWN_CALLS;

int os_last_error() { return errno; }
void os_set_last_error(int code) { errno = code; }
