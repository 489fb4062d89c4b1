// Placeholder until the interpreter lands.
#include "interp/expand.h"
#include "support/diagnostics.h"
ArgBuffer arg_buffer = {nullptr, 0, 0};
void create_arg_buffer() {}
void push_arg(const char *, int, int) {}
void reset_arg_buffer() {}
int32_t run_spec(const char *) { stop_with_error("internal error: interpreter is not built yet"); }
