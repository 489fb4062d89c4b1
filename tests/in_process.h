// The driver run inside a test or fuzz process: what start-up sets up for a
// run, but with the fatal path unwinding (a FatalStop thrown) instead of
// ending the process, so that one process can run the driver's modules again
// and again. reset_driver_state() puts every module back at its start value
// (the fatal hook included); start_in_process_run() does that and then sets
// up again what a run needs. Shared by the unit tests and the fuzz targets,
// so it uses no test framework.
#pragma once

#include <cstdlib>

#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "exec/arg_buffer.h"
#include "interp/expand.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"

// What the unwinding fatal hook throws; `status` is the exit status kiv
// would have ended with.
struct FatalStop {
  int status;
};

[[noreturn]] inline void throw_fatal_stop(int status) { throw FatalStop{status}; }

// From here on (until the next reset), a fatal error throws a FatalStop.
inline void unwind_fatal_errors() { fatal_exit_hook = throw_fatal_stop; }

// What a run may take beside the basics.
enum class Builtins {
  none,
  specs_and_rules,  // the built-in specs and compiler table, as start-up installs them
};

// Every module back at its start value, then what start-up sets up for a
// run: the program name, the unwinding fatal hook, the argument buffer, the
// spec arena, and with Builtins::specs_and_rules the built-in specs and
// compiler table. A caller sets its own hooks (the command-line runner, say)
// after this.
inline void start_in_process_run(Builtins builtins = Builtins::none) {
  reset_driver_state();
  program_name = "kiv";
  unwind_fatal_errors();
  create_arg_buffer();
  arena_init(&spec_arena, 0, 0, checked_alloc, std::free);
  if (builtins == Builtins::specs_and_rules) {
    install_builtin_specs();
    copy_builtin_compiler_table();
  }
}
