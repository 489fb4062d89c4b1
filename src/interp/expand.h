// The spec interpreter: expands spec text into words in an argument buffer and
// runs each finished command line. `run_spec` is the entry of the compilation
// loop and the link step; it returns 0 for success and a negative value when a
// command or the expansion failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exec/arg_buffer.h"
#include "exec/run_commands.h"       // the runner of every line unless one is put in its place
#include "interp/overwrite_check.h"  // every line the interpreter runs passes it
#include "specs/spec_source.h"
#include "support/arena.h"

// The arena in which the text of each argument is built.
extern GrowArena spec_arena;

// The current input, set by the compilation loop and read by the escapes,
// and the outputs of all inputs.
struct CurrentInput {
  const char *name = nullptr;
  int32_t name_length = 0;
  int32_t index = 0;  // in input_list
  const char *leaf = nullptr;
  int32_t stem_length = 0;
  const char *extension = "";
  // One entry per input: its file name until an output escape records the
  // output file made from it.
  const char **output_names = nullptr;
};
extern CurrentInput current_input;

// What run_spec expands, named when an error of the spec text stops the
// driver: a compiler rule (by the key of the rule holding the text) or the
// link command, with where the text was written. The caller keeps it alive
// while run_spec runs; nothing is copied.
struct SpecRunSite {
  const char *rule_key = nullptr;  // null: the link command when `link_command`
  bool link_command = false;
  SpecSource source = {};
};

int32_t run_spec(const char *spec, const SpecRunSite *site = nullptr);

// The words a spec text expands to with this run's switches, every line's
// in order; nothing runs. For the answers that a spec names (a machine, a
// program, directories). False when the expansion failed.
bool spec_words(const char *spec, std::vector<std::string> *words);

// Runs the finished line in arg_buffer and returns its status, as
// run(context): run_commands, unless the parallel compilation (or a test)
// puts a recorder in its place. The interpreter checks every line against
// the input files (see overwrite_check.h) just before it hands it to the
// runner, unless the runner defers the check: the parallel compilation's
// recorder keeps lines that start later, and checks each one itself when it
// starts.
struct CommandLineRunner {
  int32_t (*run)(void *context) = run_commands;
  void *context = nullptr;
  bool defers_overwrite_check = false;
};
extern CommandLineRunner command_line_runner;

// Puts a runner in place while it lives; the one before comes back when it
// ends, also when a fatal hook (a test's) unwinds through it.
struct ScopedRunner {
  explicit ScopedRunner(CommandLineRunner runner) : saved(command_line_runner) {
    command_line_runner = runner;
  }
  ~ScopedRunner() { command_line_runner = saved; }
  ScopedRunner(const ScopedRunner &) = delete;
  ScopedRunner &operator=(const ScopedRunner &) = delete;
  CommandLineRunner saved;
};

// Forgets the temporary names "%g", "%u" and "%U" made so far, so that the
// next spec makes fresh ones: inputs that compile at the same time must not
// share a temporary file.
void forget_temp_name_slots();

// Forgets the switches that "%<" marked as handled. run_spec does it before
// each run, so a mark made in one input's spec never reaches another input's
// or the link's.
void forget_handled_switches();

// Every variable of the interpreter back to its value at the start of the
// process, for a test that sets up a run afresh: the word in progress and
// its marks, the current input, the output names, the runner (run_commands
// again), the nesting, the remembered temporary names, "%x" options, input
// identities and the list of handled switches (the switch table is not
// touched: it may be gone), and spec_arena released (all zero; arena_init
// sets it up again before the next expansion).
void reset_interp_state();
