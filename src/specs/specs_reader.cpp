// Placeholder until the specs reader lands.
#include "specs/specs_reader.h"
#include "support/diagnostics.h"
void load_specs_file(const char *, bool) { stop_with_error("internal error: specs reader is not built yet"); }
const char *skip_spec_whitespace(const char *position, const char *) { return position; }
