// Placeholder until command execution lands.
#include "exec/run_commands.h"
int32_t run_commands() { return -1; }
int spawn_program(const char *, const char *const *, int, const char **, const char **) { return -1; }
int wait_program(int, int *) { return -1; }
