// Where a spec text was written, for the messages that name it: the specs
// file and the line its entry starts on, or nothing for a built-in text.
// Recorded as the specs files are read (a named spec, a compiler rule, the
// link command), read only when an error of the expansion is reported.
#pragma once

#include <cstdint>

struct SpecSource {
  const char *file = nullptr;  // null: built in; else kept until reset_spec_chain_state
  int32_t line = 0;            // 1 for the file's first line
};
