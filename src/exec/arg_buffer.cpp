/*
 * Every push rewrites the null end marker, so the items form a valid argv at any moment;
 * create_arg_buffer must come first, because a capacity of 0 never meets the growth test.
 */
#include "exec/arg_buffer.h"

#include <cstdlib>

#include "exec/temp_files.h"
#include "support/diagnostics.h"

ArgBuffer arg_buffer;
const char pipe_separator[] = "|";

void reset_arg_buffer_state() {
  std::free(arg_buffer.items);
  arg_buffer = {};
}

void create_arg_buffer() {
  arg_buffer.capacity = 10;
  arg_buffer.count = 0;
  arg_buffer.items =
      static_cast<const char **>(checked_alloc(sizeof(const char *) * arg_buffer.capacity));
  arg_buffer.items[0] = nullptr;
  arg_buffer.written.clear();
}

void push_arg(const char *text, unsigned marks) {
  // One slot stays kept for the null: with capacity 10, the push that finds count 9 doubles to 20
  // first.
  if (arg_buffer.count + 1 == arg_buffer.capacity) {
    arg_buffer.capacity *= 2;
    arg_buffer.items = static_cast<const char **>(
        checked_realloc(arg_buffer.items, sizeof(const char *) * arg_buffer.capacity));
  }
  if (marks & ARG_WRITTEN) {
    arg_buffer.written.push_back(arg_buffer.count);
  }
  arg_buffer.items[arg_buffer.count] = text;
  arg_buffer.count += 1;
  arg_buffer.items[arg_buffer.count] = nullptr;
  if (marks & (ARG_DELETE_ALWAYS | ARG_DELETE_ON_FAILURE)) {
    note_temp_file(text, marks & (ARG_DELETE_ALWAYS | ARG_DELETE_ON_FAILURE));
  }
}

// Keeps the block and its capacity for the next line.
void reset_arg_buffer() {
  arg_buffer.count = 0;
  arg_buffer.written.clear();
  if (arg_buffer.items) {
    arg_buffer.items[0] = nullptr;
  }
}
