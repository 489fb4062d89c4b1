// The environment inherited by the programs started later, where the driver
// itself runs from, and the CPUs it may run on.
#include <sched.h>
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

int os_cpu_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) {
      return n;
    }
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
