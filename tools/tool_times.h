// KIV_TOOL_TIMES=FILE: every call of a stand-in tool appends one line to
// FILE when it exits (returning from main or through exit), in one O_APPEND
// write: "NAME START END PID", the times in nanoseconds of CLOCK_MONOTONIC,
// from just after the call's log record to its exit. A tool that dies by a
// signal writes no line. The benchmark and the tests count from it how many
// tools ran at the same moment.
#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tool_times {

inline std::string &line_head() {
  static std::string head;
  return head;
}

inline long long now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

inline void write_end() {
  const char *path = std::getenv("KIV_TOOL_TIMES");
  if (!path || !*path) return;
  char tail[64];
  std::snprintf(tail, sizeof tail, " %lld %d\n", now_ns(), static_cast<int>(getpid()));
  std::string line = line_head() + tail;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

// Called once, at the start of the call.
inline void start(const std::string &tool_name) {
  const char *path = std::getenv("KIV_TOOL_TIMES");
  if (!path || !*path) return;
  line_head() = tool_name + " " + std::to_string(now_ns());
  std::atexit(write_end);
}

}  // namespace tool_times
