// The driver state: the process-wide variables that several modules read and
// write, gathered for the driver and its tests. One thread, no locking; texts
// are owned by the driver and live until the process ends. Each variable is
// declared by the module that owns it: the verbosity and the failure count by
// the diagnostics, pipe support and the count of command groups by the
// command runner, the machine directories and the environment arena by the
// lookup, the argument arena and the current input by the interpreter, the
// multilib arena by the multilib selection. Nothing below the driver includes
// this header.
#pragma once

#include <cstdint>

#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "support/diagnostics.h"

// Forgets everything the modules work out once per run and remember (the
// programs looked up along the prefixes and along PATH, the switch index,
// the input identities, the multilib tables), for a test that sets up a run
// afresh in the same process.
void forget_remembered_lookups();

// Puts the process-wide state of every module back as the process starts
// with it, for a test, a fuzz target or a benchmark that sets up run after
// run in one process: each module's reset, from the driver down to the
// support layer, so that nothing a higher layer remembers points into state
// a lower one has already put back. The remembered lookups go with it.
// Files on disk are left as they are (temporary files are not deleted), and
// so are the environment and env_arena, whose texts may be in it, the
// dispositions of the fatal signals, and the programs started and not yet
// waited for. Afterwards the caller sets up what its run needs, as start-up
// does (arenas, argument buffer, specs, compiler table).
void reset_driver_state();
