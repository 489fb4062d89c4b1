// Compiling the inputs of one command line at the same time (KIV_JOBS), in
// child processes only: the driver stays one thread that starts programs and
// waits for them. Promises the result of the sequential loop: each input
// runs the command lines it would run there, in order; a failed line ends
// that input and deletes its failure files; the other inputs go on; messages
// of one input keep their order and every line is written whole; inputs that
// would write a file of the same name run one after the other, in
// command-line order; each line is compared with the input files just
// before it starts; an input's temporary files go when it ends (but for the
// object the link step reads); a line whose programs do not fit into the
// table of started programs waits for room. A fatal error or a fatal signal
// stops every running program before the usual clean-up. Under make's
// jobserver, every input run beyond the first holds one of make's tokens
// while it runs.
#pragma once

#include <cstdint>

#include "driver/job_settings.h"

// How many inputs KIV_JOBS lets compile at once: 1 when it is unset, empty
// or 1; the number of CPUs available for 0 or "auto"; at most
// MAX_PARALLEL_INPUTS. Any other value is reported as a warning and counts
// as 1.
int32_t requested_jobs();

// How many inputs may compile at once under make: `jobs`, with make's
// jobserver opened when MAKEFLAGS names one; 1, after a warning, when it
// names one that cannot be used (descriptors make closed for a recipe line
// not marked '+', a FIFO that cannot be opened).
int32_t jobs_within_make_slots(int32_t jobs);

// The inputs' part of the compilation loop with up to `jobs` inputs at once
// (jobs > 1): when it returns, every input has compiled or failed,
// failure_count counts the failures, the output names and link_only_inputs are
// filled as the sequential loop fills them, and the failure list is empty.
// The run is a local of this function and leaves no state behind: the hooks
// it puts in place (the command runner, the message sink, the fatal
// clean-up, the signal handler's file lists) are put back when it ends, also
// when a fatal hook (a test's) unwinds it.
void compile_inputs_in_parallel(int32_t jobs, bool *link_only_inputs);
