// The compilation loop and link step: answers the printing options, prints
// the "-v" version line, runs the compiler spec of every input in turn, runs
// the link step when nothing failed, deletes the temporary files and ends the
// process with its exit status. The only place that sets the per-input
// variables of the driver state.
#pragma once

#include <cstddef>

[[noreturn]] void run_compilation();

// The stem length of a base name: up to its last "." unless that "." is its
// first character or there is none.
std::size_t stem_length(const char *leaf);
