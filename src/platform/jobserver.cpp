// make's job slots: the jobserver's descriptors, the tokens held (in a
// table the fatal signal handler can give back), and the wait for either a
// program's end or a free token (the wait itself is processes.cpp's).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/os_internal.h"

namespace {

// A jobserver pipe has room for every token make hands out many times over;
// one that is full has been filled by some other writer, and a token that
// does not fit is not missed by anybody: the pipe already holds thousands
// more than the build can use. So giving a token back never blocks. Inside
// the fatal signal handler a token that cannot be written at once is
// dropped. Otherwise the write waits for room (a reader may be emptying the
// pipe at that moment), but for at most one second over the whole run: once
// that is used up, a token that does not fit at once is dropped, so that a
// pipe that stays full costs the build one second, not one per input.
constexpr int FULL_PIPE_WAIT_MS = 1000;
constexpr int MAX_TOKENS = 1024;

struct Jobserver {
  // The descriptors the driver reads tokens from and writes them back to,
  // both non-blocking and its own; -1 while no jobserver is open.
  int token_read_fd = -1;
  int token_write_fd = -1;
  int full_pipe_wait_left_ms = FULL_PIPE_WAIT_MS;
  // The tokens held, as read (make may tell tokens apart by their byte), for
  // the handler too: changed only with the fatal signals blocked.
  unsigned char held_tokens[MAX_TOKENS] = {};
  volatile sig_atomic_t held_token_count = 0;
};
Jobserver jobserver;

bool is_fifo(int fd, struct stat *st) { return fstat(fd, st) == 0 && S_ISFIFO(st->st_mode); }

// Whether the descriptor is open in a mode other than `refused`: O_WRONLY
// for an end to read from, O_RDONLY for one to write to.
bool open_for(int fd, int refused) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != refused;
}

bool finish_open(int read_fd, int write_fd) {
  if (!watch_child_ends()) {
    close(read_fd);
    if (write_fd != read_fd) {
      close(write_fd);
    }
    return false;
  }
  jobserver.token_read_fd = read_fd;
  jobserver.token_write_fd = write_fd;
  return true;
}

long milliseconds_since(const struct timespec &start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Writes one token back without blocking; with may_wait, waits for room
// while the run's budget lasts. A token that is not written is dropped.
// Async-signal-safe without may_wait (write only).
void write_token(unsigned char byte, bool may_wait) {
  // Without may_wait it may be the handler's call, which stays direct.
  auto write_byte = may_wait ? system_calls.write : write;
  for (;;) {
    ssize_t n = write_byte(jobserver.token_write_fd, &byte, 1);
    if (n == 1 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      return;  // written, or the pipe is gone: nobody is left to take it
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (!may_wait || jobserver.full_pipe_wait_left_ms <= 0) {
      return;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    struct pollfd room = {jobserver.token_write_fd, POLLOUT, 0};
    int ready = system_calls.poll(&room, 1, jobserver.full_pipe_wait_left_ms);
    long waited = milliseconds_since(start);
    jobserver.full_pipe_wait_left_ms -= waited > 0 ? static_cast<int>(waited) : 0;
    if (ready == 0) {
      jobserver.full_pipe_wait_left_ms = 0;
    } else if (ready < 0 && errno != EINTR) {
      return;
    } else if (ready > 0 && (room.revents & (POLLERR | POLLNVAL))) {
      return;
    }
  }
}

}  // namespace

bool os_jobserver_open_descriptors(int read_fd, int write_fd) {
  // The standard descriptors are the driver's own input and output, never
  // make's pipe: taking one (a number make's closed pipe left behind and
  // the descriptor reused, or a value put there on purpose) would read the
  // driver's own output as tokens and write it back out of order.
  if (jobserver.token_read_fd >= 0 || read_fd <= STDERR_FILENO || write_fd <= STDERR_FILENO) {
    return false;
  }
  struct stat read_status;
  struct stat write_status;
  // Both ends of one pipe share its inode; anything else is not make's.
  if (!is_fifo(read_fd, &read_status) || !is_fifo(write_fd, &write_status) ||
      read_status.st_dev != write_status.st_dev || read_status.st_ino != write_status.st_ino) {
    return false;
  }
  // Each end as make opened it: tokens are read from an end open for
  // reading and written to one open for writing. The driver's reopened
  // descriptors below could read and write either way, whatever make gave.
  if (!open_for(read_fd, O_WRONLY) || !open_for(write_fd, O_RDONLY)) {
    return false;
  }
  // The read end is shared with make and its other clients: making it
  // non-blocking would change it for them. A file description of the
  // driver's own, reopened through /proc, can be.
  char own[64];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", read_fd);
  int fd = system_calls.open(own, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  // The write end likewise: a copy of make's descriptor would share its
  // blocking mode, a reopened one is the driver's own.
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", write_fd);
  int write_own = system_calls.open(own, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (write_own < 0) {
    close(fd);
    return false;
  }
  return finish_open(fd, write_own);
}

bool os_jobserver_open_fifo(const char *path) {
  if (jobserver.token_read_fd >= 0) {
    return false;
  }
  // Opening is not harmless for every kind of file (a terminal, a tape or
  // a watchdog device acts on it): only a FIFO is opened, never as the
  // controlling terminal. The path is make's, in this system's own form.
  struct stat named;
  if (stat(path, &named) != 0 || !S_ISFIFO(named.st_mode)) {
    return false;
  }
  int fd = system_calls.open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  // What was opened is the FIFO looked at, not something put at the name
  // in between.
  struct stat opened;
  if (!is_fifo(fd, &opened) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    close(fd);
    return false;
  }
  return finish_open(fd, fd);
}

bool os_jobserver_is_open() { return jobserver.token_read_fd >= 0; }

bool os_jobserver_take_token() {
  if (jobserver.token_read_fd < 0 || jobserver.held_token_count >= MAX_TOKENS) {
    return false;
  }
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  unsigned char byte = 0;
  ssize_t n;
  while ((n = system_calls.read(jobserver.token_read_fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  bool taken = n == 1;
  if (taken) {
    jobserver.held_tokens[jobserver.held_token_count] = byte;
    jobserver.held_token_count = jobserver.held_token_count + 1;
  }
  os_restore_signal_mask(&mask);
  return taken;
}

void os_jobserver_give_back_token() {
  if (jobserver.held_token_count == 0) {
    return;
  }
  SavedSignalMask mask;
  os_block_fatal_signals(&mask);
  int last = jobserver.held_token_count - 1;
  write_token(jobserver.held_tokens[last], true);
  jobserver.held_token_count = last;
  os_restore_signal_mask(&mask);
}

int os_jobserver_tokens_held() { return jobserver.held_token_count; }

void os_jobserver_give_back_all_tokens() {
  // Only write: async-signal-safe. Each token is counted off after its
  // write, so one written is never written again; one that does not fit at
  // once is dropped (a handler never waits for room).
  while (jobserver.held_token_count > 0) {
    int last = jobserver.held_token_count - 1;
    write_token(jobserver.held_tokens[last], false);
    jobserver.held_token_count = last;
  }
}

int os_wait_child_or_token(int *status) {
  if (jobserver.token_read_fd < 0) {
    return os_wait_any_child(status);
  }
  int ended = wait_child_or_readable(jobserver.token_read_fd, status);
  if (ended == CHILD_WAIT_HANGUP) {
    // make is gone (its end closed): no token will come. The tokens held
    // still go back where they can; no more are asked for.
    jobserver.token_read_fd = -1;
    return os_wait_any_child(status);
  }
  return ended;
}

void os_reset_jobserver_state() {
  os_jobserver_give_back_all_tokens();
  // A FIFO opened by its path is one descriptor for both directions.
  if (jobserver.token_write_fd >= 0 && jobserver.token_write_fd != jobserver.token_read_fd) {
    close(jobserver.token_write_fd);
  }
  if (jobserver.token_read_fd >= 0) {
    close(jobserver.token_read_fd);
  }
  jobserver = {};
  stop_watching_child_ends();
}
