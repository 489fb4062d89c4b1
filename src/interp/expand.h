// The spec interpreter: expands spec text into words in an argument buffer and
// runs each finished command line. `run_spec` is the entry of the compilation
// loop and the link step; it returns 0 for success and a negative value when a
// command or the expansion failed.
#pragma once

#include <cstdint>
#include <vector>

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

// The check that keeps a command line from writing over an input file.
// The files a line writes are the words marked as written when they were
// pushed (`marked`: ascending positions, as in arg_buffer.written: "%w"
// outputs, files kept under -save-temps) and the word after each option that
// names a written file (option_names_written_file). The input files are the
// items of the input list that a program reads: source files, objects,
// archives and other files named on the command line, not the words that
// reach a program through "-Wl,", "-Xlinker" or "-l", nor "-". A written word
// matches when it names such a file as written or under another name ("./a.c",
// a link) and that file is a regular file (a device or a FIFO, such as the
// null device given as input and output, cannot be written over).
//
// overwritten_input returns the first matching word of the line
// words[0..count) (separators included), or null: the line must not run.
// It reads one file status per written word; the inputs are gathered once per
// input list, so the check may run for each line just before it starts.
bool option_names_written_file(const char *word);
const char *overwritten_input(const char *const *words, int32_t count,
                              const std::vector<int32_t> &marked);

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

// Forgets the switches that "%<" marked as handled. run_spec does it before
// each run, so a mark made in one input's spec never reaches another input's
// or the link's.
void forget_handled_switches();

// Every variable of the interpreter back to its value at the start of the
// process, for a test that sets up a run afresh: the word in progress and
// its marks, the current input, the output names, the runner (run_commands
// again), the nesting, the remembered temporary names, "%x" options, input
// identities, later-switch index and handled switches, and spec_arena
// released (all zero; arena_init sets it up again before the next expansion).
void reset_interp_state();
