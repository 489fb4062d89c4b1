// The built-in compiler rules and the lookup of an input's rule in the
// compiler table (specs/compiler_rules.h): the table starts as a copy of the
// 49 built-in rules, specs files append theirs, and lookup walks from the
// end, so later rules win.
#pragma once

#include <cstddef>
#include <cstdint>

#include "specs/compiler_rules.h"

void copy_builtin_compiler_table();
const CompilerRule *find_compiler_rule(const char *name, std::size_t length,
                                       const char *language);
