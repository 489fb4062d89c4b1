// Multilib selection and listing: which library variant directory applies to
// the switches given, and the table of variants for "-print-multi-lib". Driven
// by the spec variables multilib, multilib_matches, multilib_defaults and
// multilib_extra, read at the time of use. A malformed text stops the driver
// with a fatal error naming the variable.
#pragma once

#include <cstddef>

#include "support/arena.h"

// Holds the three multilib texts start-up builds.
extern GrowArena multilib_arena;

extern const char *&multilib_subdir;  // the selected directory, or null (the top)

void select_multilib_dir();
void list_multilibs();
bool multilib_switch_used(const char *option, std::size_t length);
bool multilib_default_present(const char *option, std::size_t length);

// The match table and the used options are built once, on the first query,
// from multilib_matches and the command line's index (cmdline/scan.h) as
// they stand then. This forgets them (and the selected directory) so that
// the next query builds them again; for tests that change the switches or
// the texts between queries.
void forget_multilib_state();
// As forget_multilib_state, and multilib_arena released (all zero), as at the
// start of the process.
void reset_multilib_state();
