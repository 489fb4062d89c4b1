// Shared set-up of the fuzz targets: the fatal path unwinds instead of ending
// the process, the driver's state is put back between inputs, and every
// file a target writes or the driver creates stays inside one private
// directory, which must be empty again after each input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "in_process.h"  // FatalStop, what the fatal hook throws

// Once per process: the fatal hook, the private directory (the current
// directory from then on, and TMPDIR), the arenas, the built-in specs and the
// compiler table. Returns the private directory's path.
const char *fuzz_setup();

// Writes the bytes to the named file in the private directory.
void write_sandbox_file(const char *name, const uint8_t *data, std::size_t size);

// Between two inputs: deletes the temporary files the input left, puts every module back with
// reset_driver_state(), and sets up again what fuzz_setup did for a run (the fatal hook, the arena,
// the argument buffer, the built-in specs and compiler table). A target sets its own hooks (the
// command-line runner) again after this.
void reset_between_inputs();

// Frees what the joined search paths took from env_arena and starts it afresh.
void reset_env_arena();

// Stops the process (abort, so the fuzzer reports it) when the driver left a
// file behind in the private directory.
void check_no_litter();
