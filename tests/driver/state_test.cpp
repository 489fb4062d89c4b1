// reset_driver_state: every module's process-wide state, made dirty the way a
// run or a test leaves it, is back at its start value afterwards; the state
// a module keeps to itself is checked through what it does next.
#include "driver/state.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/arg_expansion.h"
#include "driver/builtin_rules.h"
#include "exec/arg_buffer.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

namespace fs = std::filesystem;

int32_t no_runner(void *) { return 0; }
void no_sink(void *, const char *, std::size_t) {}
void no_cleanup(void *) {}
void no_exit(int) { std::abort(); }
void *no_realloc(void *block, std::size_t size) { return std::realloc(block, size); }

// One piece of state: how a run leaves it, and whether it is back at its
// start value.
struct StatePiece {
  const char *name;
  std::function<void()> dirty;
  std::function<bool()> at_start;
};

class ResetDriverState : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_driver_state();
    dir = fs::temp_directory_path() / ("kiv-state-" + std::to_string(os_process_id()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    reset_driver_state();
    fs::remove_all(dir);
  }

  // A name reserved in the test's directory, deleted again at once.
  std::string reserve_and_delete() {
    std::string name = (dir / "ccXXXXXX").string();
    EXPECT_TRUE(os_reserve_unique_name(name.data()));
    fs::remove(name);
    return name;
  }

  fs::path dir;
};

TEST_F(ResetDriverState, PutsEveryModuleBackAtItsStartValue) {
  static InputItem inputs[] = {{"in.c", nullptr}, {nullptr, nullptr}};
  static const char *outputs[] = {"in.o"};
  static PrefixEntry entry{"dir/", nullptr, nullptr};
  int token_pipe[2] = {-1, -1};
  std::string first_reserved;
  std::string first_input_name;
  std::string second_input_name;
  std::string saved_path;
  bool path_was_set = false;

  const std::vector<StatePiece> pieces = {
      // platform
      {"jobserver",
       [&] {
         ASSERT_EQ(pipe(token_pipe), 0);
         ASSERT_EQ(write(token_pipe[1], "t", 1), 1);
         ASSERT_TRUE(os_jobserver_open_descriptors(token_pipe[0], token_pipe[1]));
         ASSERT_TRUE(os_jobserver_take_token());
         fcntl(token_pipe[0], F_SETFL, O_NONBLOCK);  // the check below never waits
       },
       [&] {
         // The token is back in make's pipe, and another jobserver may open.
         char token = 0;
         bool back = read(token_pipe[0], &token, 1) == 1 && token == 't';
         bool closed = !os_jobserver_is_open() && os_jobserver_tokens_held() == 0;
         struct sigaction child {};
         sigaction(SIGCHLD, nullptr, &child);
         return back && closed && child.sa_handler == SIG_DFL;
       }},
      {"unique names",
       [&] { first_reserved = reserve_and_delete(); },
       // The platform's first candidate (letter "a") is tried again.
       [&] { return reserve_and_delete() == first_reserved; }},
      {"closed standard output",
       [] {
         int saved = dup(1);
         close(1);
         os_ensure_standard_descriptors();
         dup2(saved, 1);
         close(saved);
         ASSERT_TRUE(os_standard_output_was_closed());
       },
       [] { return !os_standard_output_was_closed(); }},
      // A program found along PATH and remembered, then gone: afterwards the
      // search is made again (and finds nothing), PATH unchanged.
      {"program searches",
       [&] {
         fs::create_directories(dir / "bin");
         std::ofstream(dir / "bin" / "kiv-state-tool") << "#!/bin/sh\n";
         fs::permissions(dir / "bin" / "kiv-state-tool", fs::perms::owner_all);
         const char *path = std::getenv("PATH");
         path_was_set = path != nullptr;
         saved_path = path ? path : "";
         setenv("PATH", (dir / "bin").c_str(), 1);
         ASSERT_NE(os_find_program_on_path("kiv-state-tool"), nullptr);
         fs::remove(dir / "bin" / "kiv-state-tool");
       },
       [&] {
         bool searched_again = os_find_program_on_path("kiv-state-tool") == nullptr;
         if (path_was_set) {
           setenv("PATH", saved_path.c_str(), 1);
         } else {
           unsetenv("PATH");
         }
         return searched_again;
       }},
      // A plan that would fail the next listing of a directory, and a call
      // already counted: afterwards the listing goes through and nothing is
      // counted.
      {"system call plans",
       [] {
         fail_system_call(CALL_OPENDIR, 2, EIO);
         os_list_directory(".", [](const char *, void *) { return true; }, nullptr);
         ASSERT_EQ(system_calls_made(CALL_OPENDIR), 1);
       },
       [] {
         bool counted_nothing = system_calls_made(CALL_OPENDIR) == 0;
         return os_list_directory(".", [](const char *, void *) { return true; }, nullptr) &&
                counted_nothing;
       }},
      // paths
      {"prefix lists",
       [] {
         exec_prefixes.head = startfile_prefixes.head = include_prefixes.head = &entry;
         startfile_prefixes.longest_prefix = 4;
       },
       [] {
         return !exec_prefixes.head && !startfile_prefixes.head && !include_prefixes.head &&
                startfile_prefixes.longest_prefix == 0 &&
                std::strcmp(startfile_prefixes.name, "startfile") == 0;
       }},
      {"machine directories", [] { machine_version_dir = machine_dir = "m\\"; },
       [] { return !machine_version_dir && !machine_dir; }},
      // specs
      {"spec chain",
       [] {
         install_builtin_specs();
         define_spec("asm", "-mine");
         define_spec("my_spec", "x");
         link_command = "ld";
         run_version = "9.9";
       },
       [] {
         return spec_chain == nullptr && std::strcmp(spec_asm, "%{Zomf} %{s:-Zstrip}") == 0 &&
                std::strncmp(link_command, "%{!fsyntax-only:", 16) == 0 &&
                std::strcmp(run_version, "2.8.1") == 0;
       }},
      {"compiler table", [] { copy_builtin_compiler_table(); },
       [] { return compiler_table == nullptr && compiler_count == 0; }},
      // cmdline
      {"scan tables",
       [&] {
         std::string input = (dir / "in.c").string();
         std::ofstream(input) << "int i;\n";
         const char *argv[] = {"kiv", "-save-temps", "-Zomf", "-specs", "my.specs", "-o", "out",
                               "-Wa,-x", "-Wp,-y", input.c_str(), nullptr};
         scan_command_line(10, argv);
         ASSERT_EQ(failure_count, 0);
         want_search_dirs = want_multi_lib = want_multi_directory = true;
         file_name_query = prog_name_query = "q";
       },
       [] {
         return !switch_table && switch_count == 0 && !input_list && input_count == 0 &&
                asm_passthrough.empty() && cpp_passthrough.empty() && !specs_file_requests &&
                !keep_temps && !want_search_dirs && !want_multi_lib && !want_multi_directory &&
                !file_name_query && !prog_name_query && !zomf_given && !first_input;
       }},
      {"target options",
       [] {
         target_version = "3.0";
         target_machine = "m68k";
         exec_prefix_from_env = "/opt/";
         b_prefix_used_flag = 1;
       },
       [] {
         return std::strcmp(target_version, "2.8.1") == 0 &&
                std::strcmp(target_machine, "i386-unknown-vyx") == 0 && !exec_prefix_from_env &&
                b_prefix_used_flag == 0;
       }},
      // exec
      {"argument buffer",
       [] {
         create_arg_buffer();
         push_arg("out", ARG_WRITTEN);
       },
       [] { return !arg_buffer.items && arg_buffer.count == 0 && arg_buffer.written.empty(); }},
      {"command runner", [] { pipe_supported = true; command_groups_run = 4; },
       [] { return !pipe_supported && command_groups_run == 0; }},
      {"temporary files",
       [] {
         note_temp_file("both.tmp", DELETE_ALWAYS | DELETE_ON_FAILURE);
         note_temp_file("always.tmp", DELETE_ALWAYS);
         static TempFileList parallel[1] = {{nullptr}};
         set_parallel_file_lists(parallel, 1);
         temp_base = "ccbase";
         temp_base_length = 6;
       },
       [] {
         return !always_delete_list.head && !failure_delete_list.head && !temp_base &&
                temp_base_length == 0;
       }},
      // multilib
      {"multilib",
       [] {
         arena_init(&multilib_arena, 0, 0, checked_alloc, std::free);
         multilib_subdir = "mt";
       },
       [] { return !multilib_subdir && !multilib_arena.current_chunk; }},
      // interp
      {"word in progress",
       [] {
         word_in_progress.open = word_in_progress.separator = word_in_progress.piped_input = true;
         word_in_progress.marks = {true, true, true, true, true};
       },
       [] {
         const WordInProgress &word = word_in_progress;
         return !word.open && !word.separator && !word.piped_input && !word.marks.temp &&
                !word.marks.is_output && !word.marks.lookup && !word.marks.absolute &&
                !word.marks.written;
       }},
      {"current input",
       [] { current_input = {"in.c", 4, 1, "in.c", 2, "c", outputs}; },
       [] {
         const CurrentInput &input = current_input;
         return !input.name && input.name_length == 0 && input.index == 0 && !input.leaf &&
                input.stem_length == 0 && std::strcmp(input.extension, "") == 0 &&
                !input.output_names;
       }},
      {"runner", [] { command_line_runner = {no_runner, &failure_count, true}; },
       [] {
         return command_line_runner.run == run_commands && !command_line_runner.context &&
                !command_line_runner.defers_overwrite_check;
       }},
      {"spec arena and %x options",
       [] {
         arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
         escapes_state.x_options.push_back("-x");
         spec_run.fresh_temp_names = 5;
       },
       [] { return !spec_arena.current_chunk && escapes_state.x_options.empty() &&
                   spec_run.fresh_temp_names == 0 && !escapes_state.temp_name_slots; }},
      {"input identities",
       // Remembered for the list they were taken from: a list refilled in
       // place is only seen afresh once they are forgotten.
       [&] {
         for (const char *leaf : {"a.c", "b.c"}) {
           std::ofstream(dir / leaf) << "int i;\n";
         }
         fs::create_hard_link(dir / "a.c", dir / "a-link.c");
         first_input_name = (dir / "a.c").string();
         second_input_name = (dir / "b.c").string();
         inputs[0].file_name = first_input_name.c_str();
         input_list = inputs;
         input_count = 1;
         // By name, then by identity: both are remembered now.
         ASSERT_TRUE(names_input_file(first_input_name.c_str()));
         ASSERT_TRUE(names_input_file((dir / "a-link.c").c_str()));
         inputs[0].file_name = second_input_name.c_str();
       },
       [&] {
         input_list = inputs;
         input_count = 1;
         bool fresh = names_input_file(second_input_name.c_str());
         input_list = nullptr;
         input_count = 0;
         return fresh;
       }},
      // driver
      {"argument expansion", [] { arg_expansion_realloc = no_realloc; },
       [] { return arg_expansion_realloc == std::realloc; }},
      // support (last: a verbose run would talk)
      {"program_name", [] { program_name = "cc"; },
       [] { return std::strcmp(program_name, "kiv") == 0; }},
      {"verbose_level", [] { verbose_level = 2; }, [] { return verbose_level == 0; }},
      {"failure_count", [] { failure_count = 3; }, [] { return failure_count == 0; }},
      {"standard_output_closed", [] { standard_output_closed = true; },
       [] { return !standard_output_closed; }},
      {"fatal_exit_hook", [] { fatal_exit_hook = no_exit; },
       [] { return fatal_exit_hook == nullptr; }},
      {"cleanup_before_exit", [] { cleanup_before_exit = {no_cleanup, &failure_count}; },
       [] { return !cleanup_before_exit.run && !cleanup_before_exit.context; }},
      {"message_sink", [] { message_sink = {no_sink, &failure_count}; },
       [] { return !message_sink.write && !message_sink.context; }},
  };

  for (const StatePiece &piece : pieces) {
    piece.dirty();
    ASSERT_FALSE(HasFatalFailure()) << piece.name;
  }
  reset_driver_state();
  for (const StatePiece &piece : pieces) {
    EXPECT_TRUE(piece.at_start()) << piece.name << " is not back at its start value";
  }
  close(token_pipe[0]);
  close(token_pipe[1]);
}

}  // namespace
