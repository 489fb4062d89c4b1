#include "platform/fault_injection.h"

#include <errno.h>

#include "platform/os_internal.h"

namespace {

struct FailurePlan {
  int made = 0;   // calls since the plan was set
  int first = 0;  // the first failing call, from 1 (0: none fails)
  int last = 0;   // the last failing call
  int error = 0;
};
struct FailurePlans {
  // Indexed by SystemCall; the enumerator after the last call gives the size, so a call added
  // before it gets a slot.
  FailurePlan of[SYSTEM_CALL_COUNT];
};
FailurePlans plans;

// Counts the call; true, with the error code set, when it is to fail. A start
// runs CALL_EXEC in the new process, which shares this memory (vfork), so its
// count is the driver's too.
bool fails(SystemCall call) {
  FailurePlan &plan = plans.of[call];
  int n = ++plan.made;
  // Both ends are inclusive. A zeroed plan never fails, because n is at least 1 and `last` is 0.
  if (n >= plan.first && n <= plan.last) {
    errno = plan.error;
    return true;
  }
  return false;
}

int planned_open(const char *path, int flags, mode_t mode) {
  // Forwards through the real table: `system_calls.open` points back here while a plan is set, and
  // would recurse without end.
  return fails(CALL_OPEN) ? -1 : real_system_calls.open(path, flags, mode);
}
ssize_t planned_read(int fd, void *buffer, std::size_t size) {
  return fails(CALL_READ) ? -1 : real_system_calls.read(fd, buffer, size);
}
ssize_t planned_write(int fd, const void *buffer, std::size_t size) {
  return fails(CALL_WRITE) ? -1 : real_system_calls.write(fd, buffer, size);
}
int planned_poll(struct pollfd *watched, nfds_t count, int timeout_ms) {
  return fails(CALL_POLL) ? -1 : real_system_calls.poll(watched, count, timeout_ms);
}
int planned_unlink(const char *path) {
  return fails(CALL_UNLINK) ? -1 : real_system_calls.unlink(path);
}
int planned_pipe2(int fds[2], int flags) {
  return fails(CALL_PIPE) ? -1 : real_system_calls.pipe2(fds, flags);
}
pid_t planned_start(StartedProcessFn run, void *plan) {
  // On a planned failure `run` is never called and no process is made.
  return fails(CALL_START) ? -1 : real_system_calls.start(run, plan);
}
int planned_execve(const char *path, char *const argv[], char *const envp[]) {
  return fails(CALL_EXEC) ? -1 : real_system_calls.execve(path, argv, envp);
}
pid_t planned_waitpid(pid_t pid, int *status, int options) {
  return fails(CALL_WAITPID) ? -1 : real_system_calls.waitpid(pid, status, options);
}
int planned_waitid(idtype_t type, id_t id, siginfo_t *info, int options) {
  return fails(CALL_WAITID) ? -1 : real_system_calls.waitid(type, id, info, options);
}
DIR *planned_opendir(const char *path) {
  // opendir reports failure by null, not -1.
  return fails(CALL_OPENDIR) ? nullptr : real_system_calls.opendir(path);
}

}  // namespace

void fail_system_call(SystemCall call, int nth, int error, int times) {
  // With nth 2 and times 3, `last` is 4: calls 2 to 4 fail, and the first and fifth go through.
  plans.of[call] = FailurePlan{0, nth, nth + times - 1, error};
  switch (call) {
    case CALL_OPEN:
      system_calls.open = planned_open;
      break;
    case CALL_READ:
      system_calls.read = planned_read;
      break;
    case CALL_WRITE:
      system_calls.write = planned_write;
      break;
    case CALL_POLL:
      system_calls.poll = planned_poll;
      break;
    case CALL_UNLINK:
      system_calls.unlink = planned_unlink;
      break;
    case CALL_PIPE:
      system_calls.pipe2 = planned_pipe2;
      break;
    case CALL_START:
      system_calls.start = planned_start;
      break;
    case CALL_EXEC:
      system_calls.execve = planned_execve;
      break;
    case CALL_WAITPID:
      system_calls.waitpid = planned_waitpid;
      break;
    case CALL_WAITID:
      system_calls.waitid = planned_waitid;
      break;
    case CALL_OPENDIR:
      system_calls.opendir = planned_opendir;
      break;
    case SYSTEM_CALL_COUNT:
      break;
  }
}

// Includes the calls that were made to fail.
int system_calls_made(SystemCall call) { return plans.of[call].made; }

void reset_system_calls() {
  system_calls = real_system_calls;
  plans = {};
}
