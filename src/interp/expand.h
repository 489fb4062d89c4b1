// The spec interpreter: expands spec text into words in an argument buffer and
// runs each finished command line. `run_spec` is the entry of the compilation
// loop and the link step; it returns 0 for success and a negative value when a
// command or the expansion failed.
#pragma once

#include <cstdint>
#include <span>

#include "exec/arg_buffer.h"
#include "support/arena.h"

// The arena in which the text of each argument is built.
extern GrowArena spec_arena;

// The current input, set by the compilation loop and read by the escapes.
extern const char *input_name;
extern int32_t input_name_length;
extern int32_t input_index;
extern const char *input_leaf;
extern int32_t input_stem_length;
extern const char *input_extension;

// One entry per input: its file name until an output escape records the
// output file made from it.
extern const char **output_names;

int32_t run_spec(const char *spec);

// Runs the finished line in arg_buffer and returns its status: run_commands,
// unless the parallel compilation (or a test) puts a recorder in its place.
using CommandLineRunner = int32_t (*)();
extern CommandLineRunner command_line_runner;

// Whether the command line items[0..count) would write over an input file
// as the files stand now: the words at the positions in `written` (those
// naming files its programs write) and the word after each "-o" are
// compared with the input files; when one is an input, "input file `NAME'
// would be overwritten" is reported. Each line is checked just before it
// starts: the interpreter checks every line it hands to the runner, unless
// overwrite_check_deferred is set, as while the parallel compilation records
// lines that start later; that caller checks each one itself, with this.
bool refuses_to_overwrite_input(const char *const *items, int32_t count,
                                std::span<const int32_t> written);
extern bool overwrite_check_deferred;

// Forgets the temporary names "%g", "%u" and "%U" made so far, so that the
// next spec makes fresh ones: inputs that compile at the same time must not
// share a temporary file.
void forget_temp_name_slots();

// What the interpreter works out once and remembers: the index of later
// switches (built once per switch table) and the identities of the input
// files (once per input list). A caller that refills either table in place
// (a test) forgets them first.
void forget_later_switch_index();
void forget_input_identities();
