// kiv_micro: microbenchmarks of kiv's own code, without starting programs,
// so that a regression in the interpreter or the scanner shows up without the
// noise of process creation.
//
// BM_ExpandBuiltinC expands the built-in rule for a C input ("x.c", as under
// "kiv -c x.c") into its command lines; the runner that would start them only
// counts their words. As for every input after the first of a run, the
// temporary names of the rule are already reserved and are used again.
// BM_ExpandBuiltinCPipe does the same under "-pipe", where there are none.
//
// BM_ScanCommandLine scans one long command line (switches with joined
// arguments, include directories, libraries and a few real input files) into
// the switch table and the input list.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "interp/validation.h"
#include "multilib/multilib.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

std::filesystem::path scratch;
int64_t words_run = 0;

int32_t count_words(void *) {
  words_run += arg_buffer.count;
  return 0;
}

void init_arena(GrowArena *arena) { arena_init(arena, 0, 0, checked_alloc, std::free); }

// The process-wide set-up: a scratch directory for the inputs and the
// temporary names, and the environment arena (which no reset releases).
void set_up_process() {
  if (!scratch.empty()) return;
  scratch = std::filesystem::temp_directory_path() / ("kiv-micro-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  for (int i = 0; i < 10; ++i) std::ofstream("in" + std::to_string(i) + ".c") << "int i;\n";
  std::ofstream("x.c") << "int x;\n";
  std::string assignment = "TMPDIR=" + scratch.string();
  os_put_env(copy_substring(assignment.c_str(), assignment.size()).release());
  init_arena(&env_arena);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(scratch, ignored);
  });
}

// Every module as the process starts (reset_driver_state), then what
// start-up sets up before the scan: the arenas, the multilib texts, the
// argument buffer.
void start_run() {
  set_up_process();
  reset_driver_state();
  init_arena(&spec_arena);
  init_arena(&multilib_arena);
  multilib = "st !Zmt;mt Zmt;";
  multilib_matches = "Zmts Zmt;Zmtd Zmt;Zmt Zmt;";
  multilib_defaults = "";
  create_arg_buffer();
}

// The configuration of "kiv [extra] -c x.c", as start-up leaves it.
void configure_c_compilation(const char *extra) {
  start_run();
  std::vector<const char *> argv = {"kiv"};
  if (extra) argv.push_back(extra);
  argv.push_back("-c");
  argv.push_back("x.c");
  scan_command_line(static_cast<int>(argv.size()), argv.data());
  copy_builtin_compiler_table();
  machine_version_dir =
      concat_strings(target_machine, "\\", target_version, "\\", nullptr).release();
  machine_dir = concat_strings(target_machine, "\\", nullptr).release();
  install_builtin_specs();
  mark_valid_switches();
  select_multilib_dir();
  current_input.output_names = static_cast<const char **>(checked_alloc(sizeof(char *)));
  command_line_runner = {count_words};
}

// The rule's pieces joined, as the compilation loop hands them to run_spec.
std::string c_rule_spec() {
  const CompilerRule *rule = find_compiler_rule("x.c", 3, nullptr);
  std::string spec;
  for (const char *piece : rule->pieces) {
    if (piece) spec += piece;
  }
  return spec;
}

void select_x_c() {
  current_input.name = "x.c";
  current_input.name_length = 3;
  current_input.index = 0;
  current_input.output_names[0] = current_input.name;
  current_input.leaf = current_input.name;
  current_input.stem_length = 1;
  current_input.extension = "c";
}

void expand_c_rule(benchmark::State &state, const char *extra) {
  configure_c_compilation(extra);
  std::string spec = c_rule_spec();
  words_run = 0;
  for (auto _ : state) {
    select_x_c();
    if (run_spec(spec.c_str()) != 0) {
      state.SkipWithError("the C rule failed");
      break;
    }
    clear_failure_files();
  }
  state.counters["words"] =
      benchmark::Counter(static_cast<double>(words_run) / static_cast<double>(state.iterations()));
  remove_temp_files();
  reset_driver_state();
}

void BM_ExpandBuiltinC(benchmark::State &state) { expand_c_rule(state, nullptr); }
void BM_ExpandBuiltinCPipe(benchmark::State &state) { expand_c_rule(state, "-pipe"); }

// A long command line of a real build: switches with joined arguments, then
// the inputs. Each scan starts from the state reset_driver_state leaves.
std::vector<std::string> long_command_line(int words) {
  std::vector<std::string> line = {"kiv", "-c", "-O2", "-Wall", "-pipe"};
  for (int i = 0; static_cast<int>(line.size()) < words - 10; ++i) {
    switch (i % 4) {
      case 0: line.push_back("-DCONFIG_OPTION_" + std::to_string(i) + "=1"); break;
      case 1: line.push_back("-Iinclude/subsystem" + std::to_string(i)); break;
      case 2: line.push_back("-Wno-warning-" + std::to_string(i)); break;
      default: line.push_back("-lmodule" + std::to_string(i)); break;
    }
  }
  for (int i = 0; i < 10; ++i) line.push_back("in" + std::to_string(i) + ".c");
  return line;
}

void BM_ScanCommandLine(benchmark::State &state) {
  start_run();
  std::vector<std::string> words = long_command_line(static_cast<int>(state.range(0)));
  std::vector<const char *> argv;
  for (const std::string &word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  for (auto _ : state) {
    reset_driver_state();
    scan_command_line(static_cast<int>(words.size()), argv.data());
    benchmark::DoNotOptimize(switch_table);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reset_driver_state();
}

}  // namespace

BENCHMARK(BM_ExpandBuiltinC);
BENCHMARK(BM_ExpandBuiltinCPipe);
BENCHMARK(BM_ScanCommandLine)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

BENCHMARK_MAIN();
