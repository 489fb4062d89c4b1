#include "cmdline/target_options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "paths/prefix_list.h"
#include "platform/directory_lists.h"
#include "platform/os.h"
#include "platform/path_join.h"
#include "platform/path_rules.h"
#include "specs/spec_chain.h"
#include "specs/version_number.h"
#include "support/diagnostics.h"
#include "support/text.h"

namespace {

struct TargetOptionsState {
  const char *version = DRIVER_VERSION;
  const char *machine = DRIVER_MACHINE;
  const char *exec_prefix_from_env = nullptr;
  int b_prefix_used_flag = 0;
  const char *driver_directory = nullptr;  // this module's own copy
};
constinit TargetOptionsState target;

}  // namespace

const char *&target_version = target.version;
const char *&target_machine = target.machine;
const char *&exec_prefix_from_env = target.exec_prefix_from_env;
int &b_prefix_used_flag = target.b_prefix_used_flag;
const char *&driver_directory = target.driver_directory;

void reset_target_options_state() {
  std::free(const_cast<char *>(target.driver_directory));
  target = TargetOptionsState{};
}

namespace {

// Inserts each element of a prefix variable (platform/directory_lists.h) at
// the end of the list. An element names a directory and gets the driver's
// separator unless it already ends with one; an empty element stands for the
// current directory.
void add_path_elements(PrefixList *list, const char *value) {
  // One scratch text for all elements; insert_prefix keeps a copy of its own.
  PathBuffer element;
  for_each_list_element(value, PREFIX_VARIABLE_LIST, [&](const char *start, std::size_t n) {
    path_truncate(&element, 0);
    path_append_directory(&element, start, n, PATH_SEPARATOR);
    insert_prefix(list, element.text, nullptr, false, nullptr);
    return false;
  });
}

// Whether the prefix's last directory is a build stage's: "stage", one digit
// and a separator, the whole prefix or after a separator. *parent_length is
// then the length of the part before it.
bool names_stage_directory(std::string_view prefix, std::size_t *parent_length) {
  constexpr std::string_view stage = "stage";
  constexpr std::size_t stage_directory_length = stage.size() + 2;  // the digit, the separator
  if (prefix.size() < stage_directory_length) {
    return false;
  }
  std::size_t parent = prefix.size() - stage_directory_length;
  std::string_view last = prefix.substr(parent);
  if ((parent == 0 || is_path_separator(prefix[parent - 1])) && last.starts_with(stage) &&
      is_digit(last[stage.size()]) && is_path_separator(last[stage.size() + 1])) {
    *parent_length = parent;
    return true;
  }
  return false;
}

}  // namespace

void add_environment_prefixes() {
  const char *exec_prefix = os_getenv("KIV_EXEC_PREFIX");
  exec_prefix_from_env =
      exec_prefix ? copy_substring(exec_prefix, std::strlen(exec_prefix)).release() : nullptr;
  if (exec_prefix_from_env) {
    insert_prefix(&exec_prefixes, exec_prefix_from_env, "KIV", false, nullptr);
    insert_prefix(&startfile_prefixes, exec_prefix_from_env, "KIV", false, nullptr);
  }

  if (const char *compiler_path = os_getenv("COMPILER_PATH")) {
    add_path_elements(&exec_prefixes, compiler_path);
  }

  // Host libraries are of no use to a cross compiler.
  const char *library_path = os_getenv("LIBRARY_PATH");
  if (library_path && spec_cross_compile && spec_cross_compile[0] == '0') {
    add_path_elements(&startfile_prefixes, library_path);
  }
}

void apply_prefix_option(const char *prefix) {
  if (!prefix) {
    stop_with_error("argument to `-B' is missing");
  }

  insert_prefix(&exec_prefixes, prefix, nullptr, true, &b_prefix_used_flag);
  insert_prefix(&startfile_prefixes, prefix, nullptr, true, &b_prefix_used_flag);
  PathBuffer own_include = path_join({prefix, "include"});
  insert_prefix(&include_prefixes, own_include.text, nullptr, true, nullptr);

  // A prefix naming a build stage directory ("stage1/") also gives the
  // include directory beside the stages, searched before the stage's own.
  if (std::size_t parent_length; names_stage_directory(prefix, &parent_length)) {
    PathBuffer stage_include;
    path_append(&stage_include, prefix, parent_length);
    path_append(&stage_include, "include");
    insert_prefix(&include_prefixes, stage_include.text, nullptr, true, nullptr);
  }
}

void apply_target_option(char letter, const char *value) {
  bool machine = letter == 'b';
  if (!value) {
    stop_with_error(machine ? "argument to `-b' is missing" : "argument to `-V' is missing");
  }
  if (machine) {
    target_machine = value;
  } else {
    target_version = value;
    run_version = value;
    check_version_format(value);
  }
}

void check_version_format(const char *version) {
  if (!version_is_well_formed(parse_version(version))) {
    stop_with_error("invalid version number format");
  }
}

void add_driver_directory_prefix() {
  // Room for any path the system reports, not only the target's 260 bytes:
  // a driver installed deeper still finds the programs beside it.
  char path[OS_PATH_ROOM];
  if (!os_executable_path(path, sizeof path)) {
    return;
  }
  // The paths this platform layer reports are in single-byte or UTF-8
  // encodings, where no byte of a multi-byte character equals a separator,
  // so a byte-wise scan finds the same directory part as a character-wise one.
  std::size_t directory_length = path_directory_length(path);
  if (directory_length == 0) {
    return;
  }
  path[directory_length] = '\0';
  std::free(const_cast<char *>(driver_directory));
  driver_directory = copy_substring(path, directory_length).release();
  insert_prefix(&exec_prefixes, path, nullptr, true, nullptr);
}
