#include "driver/job_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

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

constexpr std::string_view AUTH_OPTION = "--jobserver-auth=";
constexpr std::string_view FDS_OPTION = "--jobserver-fds=";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The word of MAKEFLAGS starting at *at, up to the first blank no backslash
// takes: its text as written is returned, its characters with the
// backslashes undone are put in `word`, and *at is moved past it.
std::string_view next_word(std::string_view flags, std::size_t *at, std::string *word) {
  word->clear();
  std::size_t start = *at;
  std::size_t i = start;
  while (i < flags.size() && !is_blank(flags[i])) {
    if (flags[i] == '\\' && i + 1 < flags.size()) {
      ++i;
    }
    word->push_back(flags[i]);
    ++i;
  }
  *at = i;
  return flags.substr(start, i - start);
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
  // One buffer for every word: no allocation per word or per character.
  std::string word;
  word.reserve(flags.size());
  std::string auth;
  std::string fds;
  bool auth_named = false;
  bool fds_named = false;
  for (std::size_t at = 0; at < flags.size();) {
    if (is_blank(flags[at])) {
      ++at;
      continue;
    }
    if (next_word(flags, &at, &word) == "--") {
      break;  // make's command-line variables follow
    }
    std::string_view text = word;
    if (text.starts_with(AUTH_OPTION)) {
      auth.assign(text.substr(AUTH_OPTION.size()));
      auth_named = true;
    } else if (text.starts_with(FDS_OPTION)) {
      fds.assign(text.substr(FDS_OPTION.size()));
      fds_named = true;
    }
  }
  JobserverRequest request;
  if (!auth_named && !fds_named) {
    return request;
  }
  std::string_view value = auth_named ? auth : fds;
  if (value.starts_with("fifo:")) {
    request.form = JOBSERVER_FIFO;
    request.fifo_path.assign(value.substr(5));
    return request;
  }
  std::size_t comma = value.find(',');
  if (comma != std::string_view::npos &&
      descriptor_number(value.substr(0, comma), &request.read_fd) &&
      descriptor_number(value.substr(comma + 1), &request.write_fd)) {
    request.form = JOBSERVER_DESCRIPTORS;
  } else {
    request.form = JOBSERVER_MALFORMED;
    request.read_fd = request.write_fd = -1;
  }
  return request;
}
