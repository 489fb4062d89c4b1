// A fixture for the spec interpreter's tests: sets the switch table, the
// inputs and the other driver state directly, records the command lines that
// would run instead of starting programs, and gives temporary names a fresh
// directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/state.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "multilib/multilib.h"
#include "path_style.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace interp_test {

using Words = std::vector<std::string>;
using Lines = std::vector<Words>;

struct SwitchText {
  const char *text;
  std::vector<const char *> args;
};

inline Lines recorded_lines;
inline int32_t runner_status = 0;

inline int32_t record_line() {
  Words line;
  // The separator the spec wrote is recorded as "|", a "|" from the user's
  // words (an ordinary argument) as "'|'".
  for (int32_t i = 0; i < arg_buffer.count; ++i) {
    const char *word = arg_buffer.items[i];
    line.emplace_back(!is_pipe_separator(word) && std::string_view(word) == "|" ? "'|'" : word);
  }
  EXPECT_EQ(arg_buffer.items[arg_buffer.count], nullptr);
  recorded_lines.push_back(line);
  return runner_status;
}

inline bool list_holds(const TempFileList &list, const std::string &name) {
  for (TempFileNode *node = list.head; node; node = node->next) {
    if (name == node->name) {
      return true;
    }
  }
  return false;
}

// One directory per test process for the reserved temporary names.
inline const std::filesystem::path &temp_dir() {
  static std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("kiv-interp-" + std::to_string(os_process_id()));
    std::filesystem::create_directories(path);
    std::string assignment = "TMPDIR=" + path.string();
    os_put_env(copy_substring(assignment.c_str(), assignment.size()));
    // Death tests end forked copies of this process; only the first removes it.
    static const int owner = os_process_id();
    static const char *owned_dir = copy_substring(path.c_str(), path.string().size());
    std::atexit([] {
      if (os_process_id() == owner) {
        std::error_code ignored;
        std::filesystem::remove_all(owned_dir, ignored);
      }
    });
    return path;
  }();
  return dir;
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spec_arena.current_chunk) {
      arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
    }
    temp_dir();
    std::free(arg_buffer.items);  // every test starts from a new 10-entry buffer
    create_arg_buffer();
    arena_discard_object(&spec_arena);
    arg_open = arg_temp = arg_is_output = arg_lookup = piped_input = 0;
    reset_expansion_nesting();
    recorded_lines.clear();
    runner_status = 0;
    command_line_runner = record_line;

    switch_table = nullptr;
    switch_count = 0;
    keep_temps = false;
    zomf_given = false;
    temp_name_slots = nullptr;
    x_options.clear();
    x_option_count = 0;
    asm_passthrough.clear();
    cpp_passthrough.clear();
    exec_prefix_from_env = nullptr;
    saved_startfile = startfile_prefixes.head;
    saved_include = include_prefixes.head;
    startfile_prefixes.head = nullptr;
    include_prefixes.head = nullptr;
    saved_multilib = multilib_subdir;
    multilib_subdir = nullptr;
    machine_version_dir = machine_version.c_str();
    saved_run_version = run_version;
    run_version = "2.8.1";
    saved_chain = spec_chain;
    spec_chain = nullptr;
    always_delete_list.head = nullptr;
    failure_delete_list.head = nullptr;
    set_inputs({default_input.c_str()});
    select_input(0);
  }

  void TearDown() override {
    remove_temp_files();
    failure_delete_list.head = nullptr;
    command_line_runner = run_commands;
    switch_table = nullptr;
    switch_count = 0;
    input_list = nullptr;
    input_count = 0;
    output_names = nullptr;
    keep_temps = false;
    zomf_given = false;
    startfile_prefixes.head = saved_startfile;
    include_prefixes.head = saved_include;
    multilib_subdir = saved_multilib;
    run_version = saved_run_version;
    spec_chain = saved_chain;
    reset_expansion_nesting();
  }

  const char *keep(const std::string &text) { return storage.emplace_back(text).c_str(); }

  void set_switches(std::initializer_list<SwitchText> list) {
    switches.assign(list.size() + 1, SwitchEntry{nullptr, nullptr, 0, 0});
    arg_lists.clear();
    std::size_t i = 0;
    for (const SwitchText &s : list) {
      switches[i].text = s.text;
      if (!s.args.empty()) {
        auto &args = arg_lists.emplace_back(s.args);
        args.push_back(nullptr);
        switches[i].arg_list = args.data();
      }
      ++i;
    }
    switch_table = switches.data();
    switch_count = static_cast<int32_t>(list.size());
    forget_remembered_lookups();
  }

  void set_inputs(std::initializer_list<const char *> names) {
    inputs.clear();
    outputs.clear();
    for (const char *name : names) {
      inputs.push_back(InputItem{name, nullptr});
      outputs.push_back(name);
    }
    inputs.push_back(InputItem{nullptr, nullptr});
    input_list = inputs.data();
    input_count = static_cast<int32_t>(names.size());
    output_names = outputs.data();
  }

  // The per-input variables, as the compilation loop sets them.
  static void select_input(int32_t index) {
    const char *name = input_list[index].file_name;
    input_name = name;
    input_name_length = static_cast<int32_t>(std::strlen(name));
    input_index = index;
    const char *leaf = name;
    for (const char *p = name; *p; ++p) {
      if (*p == '/' || (!posix_style && *p == '\\')) {
        leaf = p + 1;
      }
    }
    input_leaf = leaf;
    const char *dot = std::strrchr(leaf, '.');
    if (dot && dot != leaf) {
      input_stem_length = static_cast<int32_t>(dot - leaf);
      input_extension = dot + 1;
    } else {
      input_stem_length = static_cast<int32_t>(std::strlen(leaf));
      input_extension = "";
    }
  }

  // Expands spec text in place (it stays alive for the test).
  int32_t expand(const std::string &text) { return expand_spec(keep(text), SPEC_TEXT); }

  // The words of the buffer, with a word still in progress finished first.
  static Words words() {
    end_word();
    Words result;
    for (int32_t i = 0; i < arg_buffer.count; ++i) {
      result.emplace_back(arg_buffer.items[i]);
    }
    return result;
  }

  Words expand_words(const std::string &text) {
    EXPECT_EQ(expand(text), 0) << text;
    return words();
  }

  inline static const std::string machine_version = styled("i386-unknown-vyx\\2.8.1\\");
  // The input of every case unless it sets its own, with a directory part.
  inline static const std::string default_input = styled("src\\foo.c");

  std::deque<std::string> storage;
  std::vector<SwitchEntry> switches;
  std::deque<std::vector<const char *>> arg_lists;
  std::vector<InputItem> inputs;
  std::vector<const char *> outputs;
  PrefixEntry *saved_startfile = nullptr;
  PrefixEntry *saved_include = nullptr;
  const char *saved_multilib = nullptr;
  const char *saved_run_version = nullptr;
  SpecEntry *saved_chain = nullptr;
};

}  // namespace interp_test
