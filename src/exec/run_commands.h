// Command execution: turns the argument buffer into one command or a pipeline,
// finds each program along the exec prefixes (once per name and run), echoes
// the group under "-v", starts every command, waits for all of them and
// decodes their statuses.
#pragma once

#include <cstdint>

extern bool pipe_supported;         // children can be connected by pipes
extern int32_t command_groups_run;  // +1 for each command group started

enum SpawnFlags {
  FIRST_IN_PIPELINE = 1,
  LAST_IN_PIPELINE = 2,
  SEARCH_PATH = 4,
  VERBOSE_SPAWN = 8,
};

// 0 when every command exited with 0, -1 when any exited otherwise. A program
// that cannot be started or is killed by a signal ends the driver.
int32_t run_commands();

// Programs are looked up once per run and remembered by name; this forgets
// them, for a caller that changes the exec prefixes afterwards.
void forget_program_lookups();

int spawn_program(const char *path, const char *const *argv, int flags,
                  const char **error_format, const char **error_argument);
int wait_program(int process_id, int *status);
