// A fixture for the spec interpreter's tests: starts from the driver state as
// the process starts with it, sets the switch table, the inputs and the other
// driver state directly, records the command lines that would run instead of
// starting programs, and gives temporary names a fresh directory of their own.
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

inline int32_t record_line(void *) {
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

// One directory per test process for the reserved temporary names; TMPDIR
// names it again on every call (other tests set TMPDIR too).
inline const std::filesystem::path &temp_dir() {
  static char *assignment = nullptr;
  static std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("kiv-interp-" + std::to_string(os_process_id()));
    std::filesystem::create_directories(path);
    std::string text = "TMPDIR=" + path.string();
    assignment = copy_substring(text.c_str(), text.size()).release();
    // Death tests end forked copies of this process; only the first removes it.
    static const int owner = os_process_id();
    static const char *owned_dir = copy_substring(path.c_str(), path.string().size()).release();
    std::atexit([] {
      if (os_process_id() == owner) {
        std::error_code ignored;
        std::filesystem::remove_all(owned_dir, ignored);
      }
    });
    return path;
  }();
  os_put_env(assignment);
  return dir;
}

class InterpTest : public ::testing::Test {
 protected:
  // Every module starts from its start values (reset_driver_state), then
  // gets what start-up would give the interpreter.
  void SetUp() override {
    reset_driver_state();
    arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
    temp_dir();
    create_arg_buffer();  // every test starts from a new 10-entry buffer
    recorded_lines.clear();
    runner_status = 0;
    command_line_runner = {record_line};
    machine_version_dir = machine_version.c_str();
    set_inputs({default_input.c_str()});
    select_input(0);
  }

  void TearDown() override {
    remove_temp_files();
    reset_driver_state();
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
    index_command_line();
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
    current_input.output_names = outputs.data();
    index_command_line();
    forget_input_identities();
  }

  // The per-input variables, as the compilation loop sets them.
  static void select_input(int32_t index) {
    const char *name = input_list[index].file_name;
    current_input.name = name;
    current_input.name_length = static_cast<int32_t>(std::strlen(name));
    current_input.index = index;
    const char *leaf = name;
    for (const char *p = name; *p; ++p) {
      if (*p == '/' || (!posix_style && *p == '\\')) {
        leaf = p + 1;
      }
    }
    current_input.leaf = leaf;
    const char *dot = std::strrchr(leaf, '.');
    if (dot && dot != leaf) {
      current_input.stem_length = static_cast<int32_t>(dot - leaf);
      current_input.extension = dot + 1;
    } else {
      current_input.stem_length = static_cast<int32_t>(std::strlen(leaf));
      current_input.extension = "";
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
};

}  // namespace interp_test
