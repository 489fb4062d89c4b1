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

// The word that separates two commands of a pipeline: only a "|" that spec
// text itself writes becomes this pointer. A "|" that comes from the user's
// words (a switch text, a file name, an output name, any text inserted as it
// stands) is an ordinary argument, even when it is the whole word, so the
// command runner and the line rules tell a separator by this pointer, never
// by its text.
extern const char pipe_separator[];
inline bool is_pipe_separator(const char *word) { return word == pipe_separator; }

void create_arg_buffer();  // room for 10 arguments
void push_arg(const char *text, int delete_always, int delete_on_failure);
void reset_arg_buffer();

int32_t run_spec(const char *spec);
