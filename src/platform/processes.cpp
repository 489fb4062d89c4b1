// Programs: pipes, the start of a program and the wait for it (also beside
// a descriptor, for the jobserver), and the table of the programs started
// and not yet waited for. The search along
// "VYXPATH" and "PATH" is program_search.cpp's.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"
#include "platform/os_internal.h"
#include "platform/path_rules.h"

extern char **environ;

namespace {

// The programs started and not yet waited for, by process id (0: a free
// slot), for the fatal signal handler. Filled by os_start_program and
// cleared by os_wait_any_child while the fatal signals are blocked or in one
// store; read (and cleared) by os_stop_started_programs inside the handler.
// No reset forgets them: they are processes that are still there.
constexpr int STARTED_PROGRAM_SLOTS = 1024;
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads the table");
struct StartedPrograms {
  std::atomic<pid_t> slots[STARTED_PROGRAM_SLOTS] = {};
  // The slots in use, counted wherever a slot is filled or emptied. (A
  // signal handler's stop that cuts into os_wait_any_child's count can
  // leave it one off; the process ends after such a stop.)
  int count = 0;
};
StartedPrograms started_programs;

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

// The bound in use: STOP_WAIT_NS, or the milliseconds in KIV_TEST_STOP_WAIT_MS.
// That variable exists for kiv's own tests only (so that a case whose
// program ignores the signal need not sit out two seconds) and is no
// documented interface. It is read once, before main, since the handler
// that uses it may not call getenv.
const long stop_wait_ns = [] {
  const char *text = std::getenv("KIV_TEST_STOP_WAIT_MS");
  if (!text || !*text) {
    return STOP_WAIT_NS;
  }
  long ms = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || ms > STOP_WAIT_NS / 1000000L) {
      return STOP_WAIT_NS;
    }
    ms = ms * 10 + (*c - '0');
  }
  return std::min(ms * 1000000L, STOP_WAIT_NS);  // only ever shorter
}();
constexpr long STOP_POLL_NS = 2000000L;

// How long the handler then waits for the programs it had to kill. SIGKILL
// ends a process as soon as it next leaves the kernel, so this is only ever
// used up by one stuck in an uninterruptible wait (a dead network file
// system); such a process runs no more of its own code, and kiv goes on
// without it rather than hang.
constexpr long KILL_WAIT_NS = 1000000000L;

// Sends the signal to every program in the table. Last slot first: the
// commands of a pipeline take ascending slots as they start, so each reader
// is stopped before the writer feeding it, and none sees its input end early
// and reports it (a writer whose reader is gone ends by SIGPIPE, silently).
// Returns whether there was any.
bool signal_started_programs(int signal_number) {
  bool any = false;
  for (int i = STARTED_PROGRAM_SLOTS - 1; i >= 0; --i) {
    pid_t pid = started_programs.slots[i].load(std::memory_order_relaxed);
    if (pid > 0) {
      // Not reaped yet (os_wait_any_child forgets a program before it reaps
      // it), so this number still names that program, or its zombie.
      kill(pid, signal_number);
      any = true;
    }
  }
  return any;
}

// Reaps the programs in the table as they end, until none is left (true) or
// bound_ns have passed (false).
bool reap_started_programs(long bound_ns) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    bool any = false;
    for (std::atomic<pid_t> &slot : started_programs.slots) {
      pid_t pid = slot.load(std::memory_order_relaxed);
      if (pid <= 0) {
        continue;
      }
      int status = 0;
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid || (got < 0 && errno != EINTR)) {
        slot.store(0, std::memory_order_relaxed);  // ended (or not ours to wait for)
        --started_programs.count;
      } else {
        any = true;
      }
    }
    if (!any) {
      return true;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
    if (elapsed >= bound_ns) {
      return false;
    }
    struct timespec pause = {0, STOP_POLL_NS};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int os_process_id() {
  // Asked of the system each time: a copy made by fork (a test's death test,
  // say) has a number of its own, and a remembered one would be its parent's.
  return static_cast<int>(getpid());
}

void os_stop_started_programs(int signal_number) {
  // Only async-signal-safe calls: kill, waitpid, clock_gettime, nanosleep.
  int saved_errno = errno;
  if (signal_started_programs(signal_number) && !reap_started_programs(stop_wait_ns)) {
    // What ignores or outlasts the signal would go on writing after the
    // clean-up (into names that are free again): it is killed.
    signal_started_programs(SIGKILL);
    reap_started_programs(KILL_WAIT_NS);
  }
  errno = saved_errno;
}

bool os_make_pipe(int fds[2]) { return system_calls.pipe2(fds, O_CLOEXEC) == 0; }

void os_close(int fd) { close(fd); }

namespace {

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
[[noreturn]] __attribute__((noinline)) void run_started_program(void *started) {
  StartPlan *plan = static_cast<StartPlan *>(started);
  if ((plan->in_fd != 0 && dup2(plan->in_fd, 0) < 0) ||
      (plan->out_fd != 1 && dup2(plan->out_fd, 1) < 0)) {
    plan->exec_error = errno;
    _exit(127);
  }
  os_restore_signal_mask(plan->mask);
  system_calls.execve(plan->program, plan->argv, environ);
  plan->exec_error = errno;
  _exit(127);
}

// A driver started with SIGCHLD ignored (its parent's setting, which
// survives exec) would have its children reaped by the system as they end:
// every wait would fail and no exit status could be seen. Before the first
// start the signal goes back to its default action, for the driver and so
// for the programs it starts.
struct ChildWaits {
  bool checked = false;  // SIGCHLD's disposition looked at
};
ChildWaits child_waits;

// Written to by the SIGCHLD handler, so that a wait on another descriptor
// (a poll) also ends when a program ends; -1 while nothing watches. Opened
// and closed with the jobserver, whose reset closes it.
struct ChildEndWatch {
  int ended_pipe[2] = {-1, -1};
};
ChildEndWatch child_end_watch;

void wait_for_children_allowed() {
  if (child_waits.checked) {
    return;
  }
  child_waits.checked = true;
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    os_default_signal(SIGCHLD);
  }
}

}  // namespace

int os_start_program(const char *path, const char *const *argv, int in_fd, int out_fd,
                     bool search_path) {
  const char *program = path;
  if (search_path && !has_directory_part(path)) {
    program = os_find_program_on_path(path);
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
  for (std::atomic<pid_t> &candidate : started_programs.slots) {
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
  pid_t pid = system_calls.start(run_started_program, &plan);
  int start_error = errno;
  if (pid < 0) {
    os_restore_signal_mask(&mask);
    errno = start_error;
    return -1;
  }
  if (plan.exec_error != 0) {
    // The program could not be run: its process has ended already.
    int status = 0;
    while (system_calls.waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    os_restore_signal_mask(&mask);
    errno = plan.exec_error;
    return -1;
  }
  slot->store(pid, std::memory_order_relaxed);
  ++started_programs.count;
  os_restore_signal_mask(&mask);
  return static_cast<int>(pid);
}

int os_free_program_slots() { return STARTED_PROGRAM_SLOTS - started_programs.count; }

int os_wait_any_child(int *status) {
  for (;;) {
    // First learn which child ended without reaping it: until it is reaped
    // its number cannot go to another process, so the handler, which may
    // run at any moment, either still finds it in the table (and signals a
    // zombie, which is harmless) or no longer does.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (system_calls.waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      *status = 0;
      return -1;
    }
    pid_t ended = info.si_pid;
    for (std::atomic<pid_t> &slot : started_programs.slots) {
      if (slot.load(std::memory_order_relaxed) == ended) {
        slot.store(0, std::memory_order_relaxed);
        --started_programs.count;
      }
    }
    int raw = 0;
    pid_t pid;
    while ((pid = system_calls.waitpid(ended, &raw, 0)) < 0 && errno == EINTR) {
    }
    *status = raw;
    return static_cast<int>(pid);
  }
}

namespace {

void note_child_ended(int) {
  int saved = errno;
  char byte = 0;
  ssize_t ignored = write(child_end_watch.ended_pipe[1], &byte, 1);  // a handler's call: direct
  (void)ignored;  // a full pipe already tells the waiter
  errno = saved;
}

}  // namespace

bool watch_child_ends() {
  if (system_calls.pipe2(child_end_watch.ended_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    child_end_watch = {};
    return false;
  }
  struct sigaction action {};
  action.sa_handler = note_child_ended;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
  return true;
}

void stop_watching_child_ends() {
  if (child_end_watch.ended_pipe[0] < 0) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
  close(child_end_watch.ended_pipe[0]);
  close(child_end_watch.ended_pipe[1]);
  child_end_watch = {};
}

int wait_child_or_readable(int fd, int *status) {
  for (;;) {
    // Emptied before the look at the programs: a program that ends after
    // the look writes a byte the poll then sees.
    char drain[64];
    while (system_calls.read(child_end_watch.ended_pipe[0], drain, sizeof drain) > 0) {
    }
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (system_calls.waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      // With no program started the wait is for the descriptor alone; any
      // other failure leaves no way to learn of a program's end, and the
      // poll below could wait for ever.
      if (errno != ECHILD) {
        *status = 0;
        return -1;
      }
    } else if (info.si_pid != 0) {
      return os_wait_any_child(status);
    }
    struct pollfd watched[2] = {{fd, POLLIN, 0}, {child_end_watch.ended_pipe[0], POLLIN, 0}};
    int ready = system_calls.poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      *status = 0;
      return -1;
    }
    if (watched[0].revents & POLLIN) {
      return 0;
    }
    if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return CHILD_WAIT_HANGUP;
    }
  }
}

void os_reset_child_wait_state() { child_waits = {}; }
