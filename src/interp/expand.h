// The spec interpreter: expands spec text into words in an argument buffer and
// runs each finished command line. `run_spec` is the entry of the compilation
// loop and the link step; it returns 0 for success and a negative value when a
// command or the expansion failed.
#pragma once

#include <cstdint>

struct ArgBuffer {
  const char **items;  // items[count] is always null
  int32_t count;
  int32_t capacity;
};

extern ArgBuffer arg_buffer;

void create_arg_buffer();  // room for 10 arguments
void push_arg(const char *text, int delete_always, int delete_on_failure);
void reset_arg_buffer();

int32_t run_spec(const char *spec);
