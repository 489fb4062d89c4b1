// The spec variables of the spec list and their built-in values, for tests
// that change them and put them back.
#pragma once

#include <vector>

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

inline std::vector<const char *> snapshot_spec_variables() {
  std::vector<const char *> values;
  for (const char **variable : kSpecVariables) {
    values.push_back(*variable);
  }
  return values;
}

// The variables' values before any test ran.
inline const std::vector<const char *> kPristineValues = snapshot_spec_variables();
