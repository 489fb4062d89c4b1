// The compilation loop and link step: answers the printing options, prints
// the "-v" version line, runs the compiler spec of every input in turn, runs
// the link step when nothing failed, deletes the temporary files and ends the
// process with its exit status. The only place that sets the per-input
// variables of the driver state.
#pragma once

#include <cstddef>
#include <cstdint>

[[noreturn]] void run_compilation();

// The answer the scan noted to give once the specs are read ("-dumpspecs",
// "-dumpmachine", "--version" where the answers come from the specs), which
// ends the process; returns when there is none.
void answer_deferred_query();

// One input's turn of the loop: sets the per-input variables for input i and
// runs its compiler spec, or marks it as a linker input (link_only_inputs[i])
// when it has no rule. True when it failed; its failure files are still on
// the failure list, for the caller to delete and clear.
bool compile_input(int32_t i, bool *link_only_inputs);
