/*
 * Turns two environment texts into settings. One parser reads a job count and clamps it; the other
 * picks a jobserver option, then reads its value as a FIFO path or two descriptors. The FIFO path
 * is a view into the caller's text, which must outlive it.
 */
#include "driver/job_settings.h"

#include <cstdint>

namespace {

int32_t at_most_bound(int64_t n) {
  return static_cast<int32_t>(n < MAX_PARALLEL_INPUTS ? n : MAX_PARALLEL_INPUTS);
}

// A descriptor number: one to nine decimal digits.
bool descriptor_number(std::string_view digits, int *out) {
  // Nine digits stay below 2^31, so n cannot overflow an int.
  if (digits.empty() || digits.size() > 9) {
    return false;
  }
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

}  // namespace

JobsSetting parse_jobs_value(std::string_view value, int32_t cpu_count) {
  if (value.empty()) {
    return {1, false};
  }
  if (value == "auto") {
    return {at_most_bound(cpu_count), false};
  }
  int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') {
      return {1, true};
    }
    // Past the bound the digits only need checking.
    if (n < MAX_PARALLEL_INPUTS) {
      // n is at most 255 before this step, so at most 2559 after it; "99999x" is still refused at
      // the x.
      n = n * 10 + (c - '0');
    }
  }
  return {at_most_bound(n == 0 ? cpu_count : n), false};
}

JobserverRequest parse_makeflags(std::string_view flags) {
  std::string_view value;
  bool named = false;
  for (std::string_view option : {"--jobserver-auth=", "--jobserver-fds="}) {
    // Runs on to the last match: "--jobserver-auth=3,4 --jobserver-auth=5,6" leaves "5,6" in
    // value.
    for (std::size_t at = flags.find(option); at != std::string_view::npos;
         at = flags.find(option, at + 1)) {
      if (at > 0 && flags[at - 1] != ' ') {
        continue;
      }
      std::string_view rest = flags.substr(at + option.size());
      value = rest.substr(0, rest.find(' '));
      named = true;
    }
    if (named) {
      break;
    }
  }
  JobserverRequest request;
  if (!named) {
    return request;
  }
  if (value.substr(0, 5) == "fifo:") {
    request.form = JOBSERVER_FIFO;
    request.fifo_path = value.substr(5);
    return request;
  }
  std::size_t comma = value.find(',');
  if (comma != std::string_view::npos &&
      descriptor_number(value.substr(0, comma), &request.read_fd) &&
      descriptor_number(value.substr(comma + 1), &request.write_fd)) {
    request.form = JOBSERVER_DESCRIPTORS;
  } else {
    request.form = JOBSERVER_MALFORMED;
    // With "3,x", read_fd is already 3 when the second number fails.
    request.read_fd = request.write_fd = -1;
  }
  return request;
}
