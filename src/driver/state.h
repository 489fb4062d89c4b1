// The driver state: process-wide variables that several modules read and
// write. One thread, no locking; texts are owned by the driver and live until
// the process ends. Variables that belong to one module are declared in its
// own header (the switch table in cmdline/scan.h, the spec variables in
// specs/spec_chain.h, the prefix lists in paths/prefix_list.h, ...).
#pragma once

#include <cstdint>

#include "support/arena.h"

extern bool pipe_supported;           // children can be connected by pipes
extern int verbose_level;             // number of "-v" words
extern int32_t failure_count;         // failed inputs, unreadable files, a failed link
extern int32_t command_groups_run;    // +1 for each command group started

extern const char *machine_version_dir;  // target_machine "\\" target_version "\\"
extern const char *machine_dir;          // target_machine "\\"

extern const char *temp_base;  // start-up's temporary base name
extern int32_t temp_base_length;

// The arenas: the argument being built by spec expansion; the multilib texts;
// the environment assignments and joined search lists.
extern GrowArena spec_arena;
extern GrowArena multilib_arena;
extern GrowArena env_arena;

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
