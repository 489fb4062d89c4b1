// Text files read whole, in text mode.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os.h"
#include "platform/os_internal.h"

TextReadResult os_read_text_file(const char *path, char **text, std::size_t *length) {
  return os_read_text_file_with(path, checked_realloc, text, length);
}

// On TEXT_READ_OK the caller owns `*text`; on any other result neither output is written and errno
// holds the cause. `reallocate` must return memory that std::free accepts, since a failed read
// releases the buffer that way.
TextReadResult os_read_text_file_with(const char *path, TextReallocFn reallocate, char **text,
                                      std::size_t *length) {
  NativePath native(path);
  int fd = system_calls.open(native.text, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    return TEXT_OPEN_FAILED;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so the cause is kept across it.
    int saved = errno;
    close(fd);
    errno = saved;
    return TEXT_STATUS_FAILED;
  }
  // A directory can be opened read-only, so it is turned away here as if the open had failed.
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return TEXT_OPEN_FAILED;
  }
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  char *buffer = static_cast<char *>(reallocate(nullptr, capacity));
  std::size_t filled = 0;
  for (;;) {
    // A full buffer would make read ask for 0 bytes, and its 0 would pass for the end of the file.
    // A pipe with size 0 starts at capacity 1 and grows to 4098 before its first read.
    if (filled + 1 >= capacity) {
      // The file grew since its status was read, or it has no size (a pipe).
      capacity = capacity * 2 + 4096;
      buffer = static_cast<char *>(reallocate(buffer, capacity));
    }
    ssize_t got = system_calls.read(fd, buffer + filled, capacity - 1 - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      int saved = errno;
      close(fd);
      std::free(buffer);
      errno = saved;
      return TEXT_READ_FAILED;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  close(fd);

  // Text mode: every CR LF pair reaches the caller as a single LF.
  std::size_t out = 0;
  // Compacts in place, as `out` never passes `in`. A CR without an LF right after it stays:
  // "a\r\r\nb" becomes "a\r\nb".
  for (std::size_t in = 0; in < filled; ++in) {
    if (buffer[in] == '\r' && in + 1 < filled && buffer[in + 1] == '\n') {
      continue;
    }
    buffer[out++] = buffer[in];
  }
  buffer[out] = '\0';
  *text = buffer;
  *length = out;
  return TEXT_READ_OK;
}
