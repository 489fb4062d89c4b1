// Placeholder until validation lands.
#include "interp/validation.h"
void mark_valid_switches() {}
void mark_valid_in_spec(const char *, const char *) {}
