// For the tests of the CPU count and of KIV_JOBS's "0" and "auto": the
// first CPUs of a set, so that a test can run the code on fewer CPUs than
// the machine has (a process's affinity passes to the programs it starts).
#pragma once

#include <sched.h>

inline cpu_set_t first_cpus(const cpu_set_t &from, int count) {
  cpu_set_t fewer;
  CPU_ZERO(&fewer);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &from)) {
      CPU_SET(cpu, &fewer);
      ++taken;
    }
  }
  return fewer;
}
