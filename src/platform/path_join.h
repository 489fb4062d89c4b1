// Paths joined from pieces: a directory and a name, a prefix and the pieces
// of a lookup candidate, a search-list element and a program name.
//
// A PathBuffer owns its block and sizes it itself: every function below makes
// the room it needs before it writes, and leaves the text ending with a zero
// byte, so no caller counts bytes. The block goes with the buffer (when it
// goes out of scope, or path_free ends it earlier) unless path_release hands
// it over; a buffer moves but is never copied, so no block has two owners. A buffer can be cut back
// to an earlier length and built on again; it only allocates when the text outgrows every text it
// held before, so a caller that reserves room once for its longest path (the prefix lookup does,
// from the longest prefix of the list) tries all its candidates without another allocation.
//
// Nothing here chooses a separator: the caller writes the one it always
// wrote ("\\" for the driver's own directory names, "/" in the program search
// over "PATH"). Allocation failure ends the process through checked_alloc.
// Usable from every layer, the platform's included.
#pragma once

#include <cstddef>
#include <initializer_list>

struct PathBuffer {
  char *text = nullptr;    // the path, zero-terminated; null while nothing was ever written
  std::size_t length = 0;  // bytes before the zero byte
  std::size_t room = 0;    // bytes of the block, the zero byte's included

  PathBuffer() = default;
  PathBuffer(PathBuffer &&other) noexcept;
  PathBuffer &operator=(PathBuffer &&other) noexcept;
  PathBuffer(const PathBuffer &) = delete;
  PathBuffer &operator=(const PathBuffer &) = delete;
  ~PathBuffer();
};

// Room for a text of `length` bytes and its zero byte; the text stays as it is.
void path_reserve(PathBuffer *buffer, std::size_t length);

// Cuts the text back to its first `length` bytes (no more than it has).
void path_truncate(PathBuffer *buffer, std::size_t length);

void path_append(PathBuffer *buffer, const char *piece, std::size_t n);
void path_append(PathBuffer *buffer, const char *piece);

// Adds the separator unless the text ends with "/" or "\\" already; an empty
// text gets it too.
void path_end_with_separator(PathBuffer *buffer, char separator);

// One directory of a search list (the `n` bytes at `directory`): "." when
// the element is empty (the current directory), then the separator unless it
// ends with one. What follows is a name in that directory.
void path_append_directory(PathBuffer *buffer, const char *directory, std::size_t n,
                           char separator);

// Hands the block to the caller, who releases it with std::free (never null:
// an empty text is a block with a zero byte), and leaves the buffer empty.
// Only for a text that outlives every scope (a process-wide name set once at
// start-up) or that goes on to an owner of its own.
char *path_release(PathBuffer *buffer);
char *path_release(PathBuffer &&buffer);

// Releases the block now rather than at the end of the scope and leaves the
// buffer empty.
void path_free(PathBuffer *buffer);

// A buffer holding the pieces one after the other, in a block exactly long
// enough; the block goes with the buffer.
PathBuffer path_join(std::initializer_list<const char *> pieces);
