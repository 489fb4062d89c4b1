/*
 * Gives fuzz targets a private working directory and puts the driver back to its start-up state
 * between inputs. fuzz_setup has to run first: it makes that directory current, so the relative
 * names given to write_sandbox_file land there, and it stores the path check_no_litter scans.
 * After an input, reset_between_inputs must come before check_no_litter, or temporary files still
 * due for deletion would count as litter.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/state.h"
#include "exec/temp_files.h"
#include "in_process.h"
#include "interp/expand.h"
#include "specs/spec_chain.h"
#include "support/arena.h"

namespace {

std::string sandbox;

// What start-up sets up for a run, as far as the targets need it (every
// module put back first).
void prepare_run() {
  start_in_process_run(Builtins::specs_and_rules);
}

}  // namespace

const char *fuzz_setup() {
  if (!sandbox.empty()) {
    return sandbox.c_str();
  }
  const char *base = std::getenv("KIV_FUZZ_SANDBOX");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kiv-fuzz-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer.
  std::string buffer = pattern;
  if (!mkdtemp(buffer.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  sandbox = buffer;
  if (chdir(sandbox.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  setenv("TMPDIR", sandbox.c_str(), 1);
  unsetenv("KIVOPT");
  unsetenv("KIV_EXEC_PREFIX");
  prepare_run();
  return sandbox.c_str();
}

void write_sandbox_file(const char *name, const uint8_t *data, std::size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror(name);
    std::abort();
  }
  // write may accept fewer bytes than asked, so the loop resumes at done; with size 0 it is
  // skipped and the file stays empty.
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror(name);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

void reset_between_inputs() {
  // Runs while the modules still hold this input's state, which prepare_run then resets.
  remove_temp_files();
  prepare_run();
}

void reset_env_arena() {
  arena_release_all(&env_arena);
  arena_init(&env_arena, 0, 0, checked_alloc, std::free);
}

void check_no_litter() {
  DIR *dir = opendir(sandbox.c_str());
  if (!dir) {
    std::abort();
  }
  while (dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    // Files such as "=specs" may stay between inputs, since write_sandbox_file truncates them on
    // reuse.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || name[0] == '=') {
      continue;  // the targets' own files begin with "="
    }
    std::fprintf(stderr, "kiv fuzz: file left behind: %s/%s\n", sandbox.c_str(), name);
    std::abort();
  }
  closedir(dir);
}
