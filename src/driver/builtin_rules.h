// The 49 built-in compiler rules: what the compiler table
// (specs/compiler_table.h) starts as before specs files append theirs.
#pragma once

#include "specs/compiler_table.h"

// Makes the compiler table a copy of the built-in rules.
void copy_builtin_compiler_table();
