// What the files of the platform layer share and nobody outside it sees: the
// translation of a path into this system's form, and the one reading of a
// name's status that every question about a name goes through.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "support/diagnostics.h"

// A path in this system's form: "\\" translated to "/". Short paths live in
// the struct itself; longer ones get a block of their own.
struct NativePath {
  char small[512];
  char *text;
  char *heap;

  explicit NativePath(const char *path) : heap(nullptr) {
    std::size_t n = std::strlen(path);
    text = n < sizeof small ? small : heap = static_cast<char *>(checked_alloc(n + 1));
    for (std::size_t i = 0; i <= n; ++i) {
      text[i] = path[i] == '\\' ? '/' : path[i];
    }
  }
  ~NativePath() { std::free(heap); }
  NativePath(const NativePath &) = delete;
  NativePath &operator=(const NativePath &) = delete;
};

// Whose status a question reads: the file a symbolic link leads to, or the
// name itself (a link is then a link, not what it points at).
enum StatusOf { STATUS_OF_TARGET, STATUS_OF_NAME_ITSELF };

// Reads the status of a translated name; false, with the error code set, when
// there is none to read.
inline bool read_status(const NativePath &name, StatusOf which, struct stat *st) {
  return (which == STATUS_OF_TARGET ? stat(name.text, st) : lstat(name.text, st)) == 0;
}
