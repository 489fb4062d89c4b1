// Placeholder until argument expansion lands.
#include "driver/arg_expansion.h"
ArgVector make_arg_vector(int argc, const char *const *argv) { return {argc, const_cast<const char **>(argv), nullptr}; }
void request_preload(const char *) {}
void insert_env_options(ArgVector *, const char *) {}
void expand_response_files(ArgVector *) {}
void expand_wildcards(ArgVector *) {}
