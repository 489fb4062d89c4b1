// Placeholder until long options land.
#include "cmdline/long_options.h"
const LongOptionRule long_option_table[71] = {};
void normalize_long_options(int *, const char *const **) {}
