// reset_driver_state: every module's process-wide state, made dirty the way a
// run or a test leaves it, is back at its start value afterwards; the state
// a module keeps to itself is checked through what it does next. The second
// test compares what a run can see after a session and the reset with what
// a fresh process of this binary sees, so that no start value is written
// there and a reset left out shows in whatever the module keeps. The second
// test compares what a run can see after a session and the reset with what
// a fresh process of this binary sees, so that no start value is written
// here and a reset left out shows whatever the module keeps.
#include "driver/state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/long_options.h"
#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/arg_expansion.h"
#include "driver/builtin_rules.h"
#include "driver/compile_loop.h"
#include "exec/arg_buffer.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "interp/validation.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"
#include "specs/spec_variables.h"
#include "specs/specs_reader.h"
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
  // May hold ASSERT checks, which leave only the lambda itself; the loop that calls it has to look
  // for the failure.
  std::function<void()> dirty;
  // May change state, for instance by reserving a name or filling input_list, so it is called
  // once, after the reset.
  std::function<bool()> at_start;
};

class ResetDriverState : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_driver_state();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("kiv-state-" + std::to_string(os_process_id()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Needed although the test resets too: the checks that ran after that reset used the modules
    // again.
    reset_driver_state();
    fs::remove_all(dir);
  }

  // A name reserved in the test's directory, deleted again at once.
  std::string reserve_and_delete() {
    // The reservation writes the chosen name over the X's, so the text has to be a writable string
    // of its own.
    std::string name = (dir / "ccXXXXXX").string();
    EXPECT_TRUE(os_reserve_unique_name(name.data()));
    // With the file gone its name is free again. A second call then returns the same name only if
    // the search starts over from the first candidate.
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
      {"unique names", [&] { first_reserved = reserve_and_delete(); },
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
         os_list_directory(
             ".", [](const char *, void *) { return true; }, nullptr);
         ASSERT_EQ(system_calls_made(CALL_OPENDIR), 1);
       },
       [] {
         bool counted_nothing = system_calls_made(CALL_OPENDIR) == 0;
         return os_list_directory(
                    ".", [](const char *, void *) { return true; }, nullptr) &&
                counted_nothing;
       }},
      // paths
      {"prefix lists",
       [] {
         // The scan below appends to these lists, after the entry: it starts
         // alone again at every run of the test.
         entry.next = nullptr;
         exec_prefixes.head = startfile_prefixes.head = include_prefixes.head = &entry;
         exec_prefixes.tail = startfile_prefixes.tail = include_prefixes.tail = nullptr;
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
         const char *argv[] = {"kiv", "-save-temps", "-Zomf",  "-specs",      "my.specs", "-o",
                               "out", "-Wa,-x",      "-Wp,-y", input.c_str(), nullptr};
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
      {"command runner",
       [] {
         pipe_supported = true;
         command_groups_run = 4;
       },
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

// What a run can see of every module's state, one line per piece: the
// variables the modules share, then what the modules that keep their state
// to themselves do next (reserve a name, search a program, list a
// directory, start a program, translate options from the environment, and
// a compilation under -### with the built-in specs, whose command line and
// -dumpspecs text are written down). Texts are written as they are, hooks
// by their distance from a function of the same library (the same in every
// process of this binary), so nothing here states a start value. `dir` is
// the same directory for both processes compared.
std::string text_of(const char *text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
std::string set_or_null(const void *pointer) { return pointer ? "set" : "null"; }
template <typename Function>
std::string hook_of(Function *hook, Function *anchor) {
  if (!hook) {
    return "null";
  }
  return std::to_string(reinterpret_cast<std::intptr_t>(hook) -
                        reinterpret_cast<std::intptr_t>(anchor));
}

// The variables the modules share; reading them changes nothing.
std::string observe_shared_variables() {
  std::ostringstream out;
  auto line = [&out](const char *piece, const auto &value) {
    out << piece << ": " << value << '\n';
  };
  // support
  line("program_name", text_of(program_name));
  line("verbose_level", verbose_level);
  line("failure_count", failure_count);
  line("standard_output_closed", standard_output_closed);
  line("fatal_exit_hook", hook_of(fatal_exit_hook, &no_exit));
  line("cleanup_before_exit", hook_of(cleanup_before_exit.run, &no_cleanup));
  line("cleanup_before_exit context", set_or_null(cleanup_before_exit.context));
  line("message_sink", hook_of(message_sink.write, &no_sink));
  line("message_sink context", set_or_null(message_sink.context));
  // platform
  line("jobserver open", os_jobserver_is_open());
  line("jobserver tokens held", os_jobserver_tokens_held());
  line("standard output was closed", os_standard_output_was_closed());
  line("directory listings counted", system_calls_made(CALL_OPENDIR));
  // paths
  for (const PrefixList *list : {&exec_prefixes, &startfile_prefixes, &include_prefixes}) {
    out << "prefix list " << list->name << ": " << set_or_null(list->head) << ' '
        << list->longest_prefix << '\n';
  }
  line("machine_dir", text_of(machine_dir));
  line("machine_version_dir", text_of(machine_version_dir));
  // specs
  for (const char **variable : kSpecVariables) {
    line("spec variable", text_of(*variable));
  }
  line("spec_chain", set_or_null(spec_chain));
  line("compiler_table", set_or_null(compiler_table));
  line("compiler_count", compiler_count);
  // cmdline
  line("switch_table", set_or_null(switch_table));
  line("switch_count", switch_count);
  line("input_list", set_or_null(input_list));
  line("input_count", input_count);
  line("asm_passthrough", asm_passthrough.size());
  line("cpp_passthrough", cpp_passthrough.size());
  line("specs_file_requests", set_or_null(specs_file_requests));
  line("keep_temps", keep_temps);
  line("want_search_dirs", want_search_dirs);
  line("want_multi_lib", want_multi_lib);
  line("want_multi_directory", want_multi_directory);
  line("file_name_query", text_of(file_name_query));
  line("prog_name_query", text_of(prog_name_query));
  line("deferred_answer", static_cast<int>(deferred_answer));
  line("zomf_given", zomf_given);
  line("first_input", text_of(first_input));
  line("help_word_given", help_word_given);
  line("target_version", text_of(target_version));
  line("target_machine", text_of(target_machine));
  line("exec_prefix_from_env", text_of(exec_prefix_from_env));
  line("b_prefix_used_flag", b_prefix_used_flag);
  line("driver_directory", text_of(driver_directory));
  // exec
  line("arg_buffer", set_or_null(arg_buffer.items));
  line("arg_buffer count", arg_buffer.count);
  line("arg_buffer written", arg_buffer.written.size());
  line("pipe_supported", pipe_supported);
  line("command_groups_run", command_groups_run);
  line("show_commands_only", show_commands_only);
  line("always_delete_list", set_or_null(always_delete_list.head));
  line("failure_delete_list", set_or_null(failure_delete_list.head));
  line("temp_base", text_of(temp_base));
  line("temp_base_length", temp_base_length);
  // multilib
  line("multilib_subdir", text_of(multilib_subdir));
  line("multilib_arena", set_or_null(multilib_arena.current_chunk));
  // interp
  line("command_line_runner", hook_of(command_line_runner.run, &no_runner));
  line("command_line_runner context", set_or_null(command_line_runner.context));
  line("command_line_runner defers", command_line_runner.defers_overwrite_check);
  line("spec_arena", set_or_null(spec_arena.current_chunk));
  // driver
  line("arg_expansion_realloc",
       hook_of<void *(void *, std::size_t)>(arg_expansion_realloc, &std::realloc));
  return out.str();
}

std::string observe_state(const fs::path &dir) {
  std::ostringstream out;
  out << observe_shared_variables();
  auto line = [&out](const char *piece, const auto &value) {
    out << piece << ": " << value << '\n';
  };

  // What the modules do next. The first candidate of a unique name is the
  // target platform's: a letter and the process number.
  std::string name = (dir / "ccXXXXXX").string();
  bool reserved = os_reserve_unique_name(name.data());
  line("unique name letter", reserved ? name.substr(name.size() - 6, 1) : "none");
  fs::remove(name);

  // A program found before along this PATH value and gone since.
  const char *path = std::getenv("PATH");
  std::string saved_path = path ? path : "";
  setenv("PATH", (dir / "bin").c_str(), 1);
  line("program search", set_or_null(os_find_program_on_path("kiv-state-tool")));

  line("directory listing", os_list_directory(
                                dir.c_str(), [](const char *, void *) { return true; }, nullptr));

  // An ignored SIGCHLD goes back to its default before the first start.
  signal(SIGCHLD, SIG_IGN);
  const char *const true_argv[] = {"true", nullptr};
  int started = os_start_program("/bin/true", true_argv, 0, 1, false);
  int status = 0;
  line("program started", started > 0 && os_wait_any_child(&status) == started);
  struct sigaction child {};
  sigaction(SIGCHLD, nullptr, &child);
  line("SIGCHLD ignored after a start", child.sa_handler == SIG_IGN);
  signal(SIGCHLD, SIG_DFL);

  const char *const one_word[] = {"kiv", nullptr};
  ArgVector args = make_arg_vector(1, one_word);
  setenv("KIV_STATE_OPTIONS", "-O2 -g", 1);
  insert_env_options(&args, "KIV_STATE_OPTIONS");
  unsetenv("KIV_STATE_OPTIONS");
  line("words from the environment", args.argc);

  // A compilation under -### as start-up sets one up, with the built-in
  // specs and programs found nowhere (PATH is an empty directory).
  std::string input = (dir / "probe.c").string();
  std::ofstream(input) << "int i;\n";
  const char *argv[] = {"kiv", "-###", "-save-temps", "-c", "--ansi", input.c_str(), nullptr};
  static const char *outputs[1];
  bool link_only[1] = {false};
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  scan_command_line(6, argv);
  create_arg_buffer();
  arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
  install_builtin_specs();
  copy_builtin_compiler_table();
  mark_valid_switches();
  current_input.output_names = outputs;
  bool failed = compile_input(0, link_only);
  print_spec_list();
  std::fflush(stdout);
  std::string dumped = ::testing::internal::GetCapturedStdout();
  std::string shown = ::testing::internal::GetCapturedStderr();
  line("compilation failed", failed);
  out << "compilation shown:\n" << shown << "-dumpspecs:\n" << dumped;
  fs::remove(input);
  setenv("PATH", saved_path.c_str(), 1);
  return out.str();
}

constexpr char OBSERVE_OUT[] = "KIV_STATE_OBSERVE_OUT";
constexpr char OBSERVE_DIR[] = "KIV_STATE_OBSERVE_DIR";

// In a process of this binary that the test below starts, before any test
// runs and so with every module as the process starts with it: writes what
// observe_state sees and ends the process.
class FreshObservation : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *out = std::getenv(OBSERVE_OUT);
    const char *dir = std::getenv(OBSERVE_DIR);
    if (!out || !dir) {
      return;
    }
    std::ofstream(out) << observe_state(dir);
    _exit(0);
  }
};
[[maybe_unused]] ::testing::Environment *const fresh_observation =
    ::testing::AddGlobalTestEnvironment(new FreshObservation);

// What a fresh process of this binary observes in `dir`.
std::string observe_fresh_process(const fs::path &dir) {
  char self[OS_PATH_ROOM];
  EXPECT_TRUE(os_executable_path(self, sizeof self));
  fs::path out = dir / "fresh-observation";
  setenv(OBSERVE_OUT, out.c_str(), 1);
  setenv(OBSERVE_DIR, dir.c_str(), 1);
  pid_t child = fork();
  if (child == 0) {
    int null_device = open("/dev/null", O_WRONLY);  // its own test report is of no interest
    dup2(null_device, 1);
    execl(self, self, "--gtest_filter=ResetDriverState.LeavesWhatAFreshProcessSees",
          static_cast<char *>(nullptr));
    _exit(127);
  }
  unsetenv(OBSERVE_OUT);
  unsetenv(OBSERVE_DIR);
  int status = -1;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  fs::remove(out);
  return text.str();
}

// Each line that differs, as the piece after the reset and in the fresh
// process.
void expect_same_observation(const std::string &after_reset, const std::string &fresh) {
  auto lines = [](const std::string &text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      all.push_back(line);
    }
    return all;
  };
  std::vector<std::string> seen = lines(after_reset);
  std::vector<std::string> expected = lines(fresh);
  for (std::size_t i = 0; i < std::max(seen.size(), expected.size()); ++i) {
    std::string a = i < seen.size() ? seen[i] : "(none)";
    std::string b = i < expected.size() ? expected[i] : "(none)";
    EXPECT_EQ(a, b) << "line " << i + 1 << " after the reset, and in a fresh process";
  }
}

struct FatalInSession {};
[[noreturn]] void throw_fatal(int) { throw FatalInSession{}; }
void *failing_realloc(void *, std::size_t) { return nullptr; }

// A session that changes the state of every module: the front of a
// compilation as start-up runs it (options from the environment, -B, -b,
// -V, -specs, the queries, a specs file that defines specs, a rule and the
// link command, the prefixes from the environment and the driver's
// directory, the multilib choice, one input's spec with a recorder for a
// runner), then what tests and fuzz targets set (hooks, a jobserver, a
// closed standard output, a failing system call, a remembered program, a
// started program, a reserved name, temporary files).
void run_session(const fs::path &dir, int token_pipe[2]) {
  // The words outlive the session: the state it leaves points into them
  // until the reset (the first input, the switches' arguments).
  static std::string input, specs, prefix, specs_option;
  input = (dir / "in.c").string();
  std::ofstream(input) << "int i;\n";
  specs = (dir / "session.specs").string();
  std::ofstream(specs) << "*asm:\n-mine\n\n*my_spec:\nx\n\n*link_command:\nld-mine %o\n\n"
                          ".zz:\nZZ %i\n";
  prefix = (dir / "").string();
  specs_option = "-specs=" + specs;
  const char *words[] = {"kiv",
                         "-v",
                         "-###",
                         "-save-temps",
                         "-Zomf",
                         "-Zmt",
                         "-o",
                         "out",
                         "-Wa,-x",
                         "-Wp,-y",
                         "-V",
                         "2.9",
                         "-b",
                         "m68k",
                         "-B",
                         prefix.c_str(),
                         "--help",
                         "-print-multi-directory",
                         "-print-prog-name=ld",
                         "-print-file-name=libc.a",
                         specs_option.c_str(),
                         input.c_str(),
                         "-lfoo",
                         nullptr};
  ArgVector args = make_arg_vector(static_cast<int>(std::size(words)) - 1, words);
  setenv("KIV_STATE_OPTIONS", "-O1", 1);
  insert_env_options(&args, "KIV_STATE_OPTIONS");
  unsetenv("KIV_STATE_OPTIONS");

  fatal_exit_hook = throw_fatal;
  ::testing::internal::CaptureStderr();
  try {
    pipe_supported = true;
    create_arg_buffer();
    arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
    arena_init(&multilib_arena, 0, 0, checked_alloc, std::free);
    multilib = arena_finish_string(&multilib_arena, "st !Zmt;mt Zmt;", 15);
    multilib_matches = arena_finish_string(&multilib_arena, "Zmt Zmt;", 8);
    temp_base = "ccbase";
    temp_base_length = 6;
    scan_command_line(args.argc, args.argv);
    setenv("KIV_EXEC_PREFIX", prefix.c_str(), 1);
    add_environment_prefixes();
    unsetenv("KIV_EXEC_PREFIX");
    add_driver_directory_prefix();
    copy_builtin_compiler_table();
    machine_version_dir = "m68k\\2.9\\";
    machine_dir = "m68k\\";
    load_specs_file(specs.c_str(), false);
    mark_valid_switches();
    select_multilib_dir();
    static std::vector<const char *> outputs;
    outputs.assign(static_cast<std::size_t>(input_count), nullptr);
    current_input.output_names = outputs.data();
    std::vector<char> link_only(static_cast<std::size_t>(input_count), 0);
    command_line_runner = {no_runner, &failure_count, true};
    compile_input(0, reinterpret_cast<bool *>(link_only.data()));
    note_temp_file("both.tmp", DELETE_ALWAYS | DELETE_ON_FAILURE);
  } catch (const FatalInSession &) {
    ADD_FAILURE() << "the session ended with a fatal error";
  }
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Reading specs from"), std::string::npos) << said;

  // What tests and fuzz targets set.
  arg_expansion_realloc = failing_realloc;
  fatal_exit_hook = no_exit;
  cleanup_before_exit = {no_cleanup, &failure_count};
  program_name = "cc";
  failure_count = 3;
  standard_output_closed = true;

  ASSERT_EQ(pipe(token_pipe), 0);
  ASSERT_EQ(write(token_pipe[1], "t", 1), 1);
  ASSERT_TRUE(os_jobserver_open_descriptors(token_pipe[0], token_pipe[1]));
  ASSERT_TRUE(os_jobserver_take_token());

  int saved = dup(1);
  close(1);
  os_ensure_standard_descriptors();
  dup2(saved, 1);
  close(saved);

  fail_system_call(CALL_OPENDIR, 2, EIO);
  os_list_directory(
      dir.c_str(), [](const char *, void *) { return true; }, nullptr);

  std::string name = (dir / "ccXXXXXX").string();
  ASSERT_TRUE(os_reserve_unique_name(name.data()));
  fs::remove(name);

  fs::create_directories(dir / "bin");
  std::ofstream(dir / "bin" / "kiv-state-tool") << "#!/bin/sh\n";
  fs::permissions(dir / "bin" / "kiv-state-tool", fs::perms::owner_all);
  const char *path = std::getenv("PATH");
  std::string saved_path = path ? path : "";
  setenv("PATH", (dir / "bin").c_str(), 1);
  EXPECT_NE(os_find_program_on_path("kiv-state-tool"), nullptr);
  setenv("PATH", saved_path.c_str(), 1);
  fs::remove(dir / "bin" / "kiv-state-tool");

  const char *const true_argv[] = {"true", nullptr};
  int started = os_start_program("/bin/true", true_argv, 0, 1, false);
  int status = 0;
  EXPECT_EQ(os_wait_any_child(&status), started);

  message_sink = {no_sink, &failure_count};  // last: the messages above are the tests' to see
}

TEST_F(ResetDriverState, LeavesWhatAFreshProcessSees) {
  std::string fresh = observe_fresh_process(dir);
  ASSERT_FALSE(fresh.empty());
  int token_pipe[2] = {-1, -1};
  run_session(dir, token_pipe);
  ASSERT_FALSE(HasFatalFailure());
  // The session did change what is observed (the shared variables are read
  // first, and reading them changes nothing).
  EXPECT_FALSE(fresh.starts_with(observe_shared_variables()));
  reset_driver_state();
  expect_same_observation(observe_state(dir), fresh);
  close(token_pipe[0]);
  close(token_pipe[1]);
}

}  // namespace
