// The argument buffer: the words of one command line, collected by the spec
// interpreter and handed to the command runner, which reads its entries as
// ready argument vectors. One buffer for the whole process; the entry after
// the last word is always null. The buffer does not own the texts it points
// to: they live in the spec arena, in the output names, or come from the file
// lookup, and none is released when the buffer is cleared. It grows by
// doubling.
#pragma once

#include <cstdint>
#include <vector>

#include "exec/temp_files.h"

struct ArgBuffer {
  const char **items = nullptr;  // items[count] is always null (once created)
  int32_t count = 0;
  int32_t capacity = 0;
  // The positions of the words that name a file a program of the line
  // writes (pushed with ARG_WRITTEN), in order.
  std::vector<int32_t> written = {};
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

// What becomes of a word besides being an argument; marks combine.
enum ArgMarks : unsigned {
  ARG_PLAIN = 0,
  ARG_DELETE_ALWAYS = DELETE_ALWAYS,          // a temporary file, deleted when the run ends
  ARG_DELETE_ON_FAILURE = DELETE_ON_FAILURE,  // deleted when the current compilation fails
  ARG_WRITTEN = 4,                            // names a file a program of the line writes
};

void create_arg_buffer();  // room for 10 arguments
// Appends one word; a word marked for deletion is recorded on the temporary
// file lists at once.
void push_arg(const char *text, unsigned marks = ARG_PLAIN);
void reset_arg_buffer();
// Releases the buffer: the state before create_arg_buffer, as at the start
// of the process (for a test that sets up a run afresh). The items must be
// the block create_arg_buffer made (or null).
void reset_arg_buffer_state();
