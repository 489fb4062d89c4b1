// Shared set-up of the fuzz targets: the fatal path unwinds instead of ending
// the process, the driver's globals are put back between inputs, and every
// file a target writes or the driver creates stays inside one private
// directory, which must be empty again after each input.
#pragma once

#include <cstddef>
#include <cstdint>

// What the fatal hook throws; `status` is the exit status the product uses.
struct FatalStop {
  int status;
};

// Once per process: the fatal hook, the private directory (the current
// directory from then on, and TMPDIR), the arenas, the built-in specs and the
// compiler table. Returns the private directory's path.
const char *fuzz_setup();

// Writes the bytes to the named file in the private directory.
void write_sandbox_file(const char *name, const uint8_t *data, std::size_t size);

// Puts the named specs, the standard spec values, the link command and the
// compiler table back as fuzz_setup left them, freeing what specs files added.
void reset_spec_state();

// Frees the tables of a command-line scan and puts every value the scan sets
// back to its start value (prefix lists, queries, target names, counts).
void reset_scan_state();

// The interpreter's per-run state: argument buffer, a fresh spec arena,
// temporary-name slots, "%x" options, temporary files deleted.
void reset_interp_state();

// Frees what the joined search paths took from env_arena and starts it afresh.
void reset_env_arena();

// Stops the process (abort, so the fuzzer reports it) when the driver left a
// file behind in the private directory.
void check_no_litter();
