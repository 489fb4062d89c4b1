// What the environment asks of the parallel compilation, read from the
// variables' texts alone: how many inputs KIV_JOBS lets compile at once, and
// which jobserver of make's MAKEFLAGS names. Pure functions: no environment
// lookup, no message, no descriptor touched; whether a named jobserver can
// be used is for the platform layer to find out when it opens it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Far more than any machine's CPUs: a bound on the programs running at once.
constexpr int32_t MAX_PARALLEL_INPUTS = 256;

// KIV_JOBS's value: empty or "1" is 1; N is N; "0" and "auto" are
// `cpu_count`; every count is at most MAX_PARALLEL_INPUTS. Anything else
// (a sign, a word, trailing characters) is refused, and counts as 1.
struct JobsSetting {
  int32_t jobs;
  bool refused;
};
JobsSetting parse_jobs_value(std::string_view value, int32_t cpu_count);

// The jobserver MAKEFLAGS names: "--jobserver-auth=R,W" (two descriptors),
// "--jobserver-auth=fifo:PATH" (a FIFO by its path), or the older
// "--jobserver-fds=R,W", each a word of make's options. The words are
// separated by blanks (spaces, tabs) as make writes them: a backslash takes
// the next character as it is ("\ " is a blank inside a word, "\\" a
// backslash). make's options end at a word "--": the command-line
// variables after it (`make X=...`) are values, never options. The last
// "--jobserver-auth=" given counts; "--jobserver-fds=" only without one. A
// value of neither form names a jobserver that cannot be used.
enum JobserverForm {
  JOBSERVER_NOT_NAMED,
  JOBSERVER_DESCRIPTORS,
  JOBSERVER_FIFO,
  JOBSERVER_MALFORMED
};
struct JobserverRequest {
  JobserverForm form = JOBSERVER_NOT_NAMED;
  int read_fd = -1;  // JOBSERVER_DESCRIPTORS
  int write_fd = -1;
  std::string fifo_path;  // JOBSERVER_FIFO: the path, its backslashes undone
};
JobserverRequest parse_makeflags(std::string_view flags);
