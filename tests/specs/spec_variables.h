// The spec variables of the spec list and the link command, for tests that
// change them all.
#pragma once

#include "cmdline/target_options.h"
#include "specs/spec_chain.h"

inline const char **const kSpecVariables[] = {
    &spec_asm,        &spec_asm_final,   &spec_cpp,         &spec_cproper,
    &spec_cproperplus, &spec_endfile,    &spec_link,        &spec_lib,
    &spec_libkiv,     &spec_startfile,   &spec_switches_need_spaces,
    &spec_signed_char, &spec_predefines, &spec_cross_compile, &run_version,
    &multilib,        &multilib_defaults, &multilib_extra,  &multilib_matches,
    &link_command,
};
