// The environment inherited by the programs started later, and where the
// driver itself runs from.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/os.h"

const char *os_getenv(const char *name) { return std::getenv(name); }

void os_put_env(char *assignment) { putenv(assignment); }
void os_unset_env(const char *name) { unsetenv(name); }

bool os_executable_path(char *buffer, std::size_t size) {
  if (size == 0) {
    return false;
  }
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= size - 1) {
    return false;
  }
  buffer[n] = '\0';
  return true;
}
