// Fuzz target: the environment variables that steer the searches ("PATH",
// "VYXPATH", "COMPILER_PATH", "LIBRARY_PATH", "TMPDIR") and the paths joined
// from them. The input is lines:
//   PATH=v, VYXPATH=v, COMPILER_PATH=v, LIBRARY_PATH=v, TMPDIR=v
//             set that variable (the last such line wins); a variable that
//             no line names is not set at all;
//   -Bprefix  a -B option (also "-B" alone, a fatal error);
//   any other line: a name to look up (the first four; "cpp" and "crt0.o"
//             when there are none).
// Each name is looked up along both prefix lists, as a library file and in
// the linker's directories; the lists are joined as for the children's
// environment; the program search over "VYXPATH" and "PATH" runs for the
// name behind a prefix that no program has (so nothing is ever started);
// and a temporary base name is picked from "TMPDIR". A name is reserved as a
// file only when that file would be in the private directory (the current
// one), so that nothing is created anywhere else; it is deleted again.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline/target_options.h"
#include "driver/state.h"
#include "exec/temp_files.h"
#include "fuzz_support.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "platform/path_join.h"

namespace {

const char *const variables[] = {"PATH", "VYXPATH", "COMPILER_PATH", "LIBRARY_PATH", "TMPDIR"};
constexpr int variable_count = sizeof variables / sizeof variables[0];
constexpr std::size_t max_names = 4;

std::string sandbox;

// The variable a line sets, or -1.
int variable_of(const std::string &line) {
  for (int i = 0; i < variable_count; ++i) {
    std::size_t n = std::strlen(variables[i]);
    if (line.size() > n && line.compare(0, n, variables[i]) == 0 && line[n] == '=') {
      return i;
    }
  }
  return -1;
}

// A relative TMPDIR value without ".." can only name the private directory
// itself or something missing (the directory holds no subdirectory), so a
// reserved name lands there; an absolute one could be anywhere.
bool stays_in_sandbox(const char *tmpdir) {
  if (!tmpdir) {
    return true;  // the fallback "." comes first and is the private directory
  }
  return tmpdir[0] != '/' && tmpdir[0] != '\\' && !std::strstr(tmpdir, "..");
}

void look_up(const char *name) {
  search_prefixes(&exec_prefixes, name, SEARCH_EXECUTE);
  search_prefixes(&startfile_prefixes, name, SEARCH_READ);
  (void)locate_lib_file(name, multilib_subdir);  // lent: kept by the lookup
  // The linker's directories, as "%D" asks for them.
  for (PrefixEntry *entry = startfile_prefixes.head; entry; entry = entry->next) {
    const char *prefix = entry->prefix_text;
    if (multilib_subdir) {  // as "%D" asks only with a multilib directory
      PathBuffer with_machine = path_join({prefix, machine_version_dir});
      (void)is_usable_directory(with_machine.text, multilib_subdir, true);
      (void)is_usable_directory(prefix, multilib_subdir, true);
    }
    (void)is_usable_directory(prefix, machine_version_dir, true);
    (void)is_usable_directory(prefix, "", true);
    (void)is_usable_directory(prefix, name, true);
  }

  // The platform's program search, for a name no directory holds: a name
  // with a directory part would be used as it stands, so only plain
  // characters go behind the prefix.
  std::string absent = "kiv-fuzz-absent-";
  for (const char *p = name; *p; ++p) {
    char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    absent += plain ? c : '_';
  }
  const char *argv[] = {absent.c_str(), nullptr};
  int pid = os_start_program(absent.c_str(), argv, 0, 1, true);
  if (pid >= 0) {
    int status;
    os_wait_any_child(&status);
    __builtin_trap();  // something was found and started: the target's premise is wrong
  }
}

// The machine directories and the multilib choice every run looks up with,
// as start-up sets them (the reset between inputs forgets them).
const char *machine_version_text = nullptr;
const char *machine_text = nullptr;

void set_up_lookups() {
  machine_version_dir = machine_version_text;
  machine_dir = machine_text;
  multilib_subdir = "st";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  sandbox = fuzz_setup();
  // Only "TMPDIR" is fuzzed; the other two would be consulted when it is
  // not usable, and they name directories outside the private one.
  unsetenv("TMP");
  unsetenv("TEMP");
  machine_version_text = path_release(path_join({target_machine, "\\", target_version, "\\"}));
  machine_text = path_release(path_join({target_machine, "\\"}));
  set_up_lookups();
  reset_env_arena();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    lines.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  // A zero byte ends a variable's value or a name, as it would in the product.
  for (std::string &line : lines) {
    line.resize(std::strlen(line.c_str()));
  }

  bool set[variable_count] = {};
  std::vector<std::string> options;
  std::vector<std::string> names;
  for (const std::string &line : lines) {
    int variable = variable_of(line);
    if (variable >= 0) {
      setenv(variables[variable], line.c_str() + std::strlen(variables[variable]) + 1, 1);
      set[variable] = true;
    } else if (line.compare(0, 2, "-B") == 0) {
      options.push_back(line);
    } else if (names.size() < max_names) {
      names.push_back(line);
    }
  }
  for (int i = 0; i < variable_count; ++i) {
    if (!set[i]) {
      unsetenv(variables[i]);
    }
  }
  if (names.empty()) {
    names = {"cpp", "crt0.o"};
  }

  try {
    add_environment_prefixes();
    for (const std::string &option : options) {
      // "-B" alone is the bare option as the last word.
      apply_prefix_option(option.size() > 2 ? option.c_str() + 2 : nullptr);
    }
    for (const std::string &name : names) {
      look_up(name.c_str());
    }
    (void)join_prefix_paths(&exec_prefixes, "COMPILER_PATH=");
    (void)join_prefix_paths(&startfile_prefixes, "");

    const char *tmpdir = os_getenv("TMPDIR");
    choose_temp_base();
    if (stays_in_sandbox(tmpdir)) {
      reserve_temp_name();
    }
  } catch (const FatalStop &) {
  }
  setenv("TMPDIR", sandbox.c_str(), 1);
  reset_env_arena();
  reset_between_inputs();
  set_up_lookups();
  check_no_litter();
  return 0;
}
