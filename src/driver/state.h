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
