/*
 * Grows a path in one heap block whose text, length and room change together. Text is added
 * through the counted path_append, which has make_room enlarge the block first, then copies and
 * moves the end. Cutting back moves only the end and keeps the block for the next candidate.
 * Ownership passes on by clearing the giver's three fields, so its destructor frees nothing.
 */
#include "platform/path_join.h"

#include <cstdlib>
#include <cstring>

#include "platform/path_rules.h"
#include "support/diagnostics.h"

namespace {

// Room for `more` bytes behind the text and the zero byte after them. A
// block that must grow at least doubles, so a path built piece by piece
// costs amortised constant time per byte.
void make_room(PathBuffer *buffer, std::size_t more) {
  std::size_t needed = buffer->length + more + 1;
  if (needed < buffer->length) {
    needed = static_cast<std::size_t>(-1);  // no such block: checked_realloc reports it
  }
  if (needed <= buffer->room) {
    return;
  }
  // With room 16, a need of 17 gives 32, while a need of 40 gives exactly 40.
  std::size_t room = buffer->room * 2 > needed ? buffer->room * 2 : needed;
  buffer->text = static_cast<char *>(checked_realloc(buffer->text, room));
  buffer->room = room;
}

}  // namespace

PathBuffer::PathBuffer(PathBuffer &&other) noexcept
    : text(other.text), length(other.length), room(other.room) {
  other.text = nullptr;
  other.length = 0;
  other.room = 0;
}

PathBuffer &PathBuffer::operator=(PathBuffer &&other) noexcept {
  // Moving a buffer onto itself would otherwise free its text and clear its fields.
  if (this != &other) {
    std::free(text);
    text = other.text;
    length = other.length;
    room = other.room;
    other.text = nullptr;
    other.length = 0;
    other.room = 0;
  }
  return *this;
}

PathBuffer::~PathBuffer() { std::free(text); }

void path_reserve(PathBuffer *buffer, std::size_t length) {
  std::size_t needed = length + 1;
  if (needed < length) {
    needed = static_cast<std::size_t>(-1);
  }
  if (needed > buffer->room) {
    buffer->text = static_cast<char *>(checked_realloc(buffer->text, needed));
    buffer->room = needed;
  }
  // Written even without growth, so a fresh buffer becomes a valid empty text.
  buffer->text[buffer->length] = '\0';
}

void path_truncate(PathBuffer *buffer, std::size_t length) {
  // A fresh buffer cut to 0 fails this test, so its null text is never written.
  if (length < buffer->length) {
    buffer->length = length;
    buffer->text[length] = '\0';
  }
}

void path_append(PathBuffer *buffer, const char *piece, std::size_t n) {
  make_room(buffer, n);
  // The piece must not lie in this buffer, since make_room may have moved the block.
  std::memcpy(buffer->text + buffer->length, piece, n);
  buffer->length += n;
  buffer->text[buffer->length] = '\0';
}

void path_append(PathBuffer *buffer, const char *piece) {
  path_append(buffer, piece, std::strlen(piece));
}

void path_end_with_separator(PathBuffer *buffer, char separator) {
  if (buffer->length == 0 || !is_path_separator(buffer->text[buffer->length - 1])) {
    path_append(buffer, &separator, 1);
  }
}

void path_append_directory(PathBuffer *buffer, const char *directory, std::size_t n,
                           char separator) {
  if (n == 0) {
    path_append(buffer, ".", 1);
  } else {
    path_append(buffer, directory, n);
  }
  path_end_with_separator(buffer, separator);
}

char *path_release(PathBuffer *buffer) {
  // Gives a never-written buffer its one-byte block; otherwise the room suffices already.
  path_reserve(buffer, buffer->length);
  char *text = buffer->text;
  buffer->text = nullptr;
  buffer->length = 0;
  buffer->room = 0;
  return text;
}

char *path_release(PathBuffer &&buffer) { return path_release(&buffer); }

void path_free(PathBuffer *buffer) { *buffer = PathBuffer{}; }

PathBuffer path_join(std::initializer_list<const char *> pieces) {
  std::size_t total = 0;
  for (const char *piece : pieces) {
    total += std::strlen(piece);
  }
  PathBuffer buffer;
  // Pieces "ab", "/" and "c" reserve 5 bytes, so no append reallocates.
  path_reserve(&buffer, total);
  for (const char *piece : pieces) {
    path_append(&buffer, piece);
  }
  return buffer;
}
