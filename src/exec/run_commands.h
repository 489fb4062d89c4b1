// Command execution: turns the argument buffer into one command or a pipeline,
// finds each program along the exec prefixes (once per name and run), echoes
// the group under "-v", starts every command, waits for all of them and
// decodes their statuses. Under "-###" a group is echoed, each word written
// for a POSIX shell (exec/shell_words.h), and nothing is started.
#pragma once

#include <cstdint>
#include <vector>

extern bool &pipe_supported;         // children can be connected by pipes
extern int32_t &command_groups_run;  // +1 for each command group started (or shown)
// "-###": every group is echoed as under "-v", its words quoted for a shell,
// and counts as run with success; no program starts.
extern bool &show_commands_only;

enum SpawnFlags {
  FIRST_IN_PIPELINE = 1,
  LAST_IN_PIPELINE = 2,
  SEARCH_PATH = 4,
  VERBOSE_SPAWN = 8,
};

// 0 when every command exited with 0, -1 when any exited otherwise. A program
// that cannot be started or is killed by a signal ends the driver. The
// context is not read: it makes run_commands a runner of the interpreter's
// (CommandLineRunner, interp/expand.h).
int32_t run_commands(void *context = nullptr);

// Programs are looked up once per run and remembered by name; this forgets
// them, for a caller that changes the exec prefixes afterwards.
void forget_program_lookups();

// The three variables above back to their start values, the programs looked up
// forgotten and a pipe end left by a failed pipeline closed (for a test).
void reset_run_commands_state();

int spawn_program(const char *path, const char *const *argv, int flags, const char **error_format,
                  const char **error_argument);
int wait_program(int process_id, int *status);

// A command group started without waiting for it, for inputs that compile at
// the same time: the driver waits for any child and hands each end here.
struct StartedGroup {
  std::vector<int> process_ids;        // 0 once that command's end is taken
  std::vector<const char *> programs;  // the names as written, for the messages
  int32_t running = 0;                 // commands not yet ended
  int32_t result = 0;                  // as run_commands would return it
};

// Splits the words items[0..count) into commands (items[count] is written),
// looks the programs up, echoes the group under "-v" or "-###" (each line
// in one write) and starts it, as run_commands does, with the same fatal
// errors; returns without waiting. An empty line starts nothing, and so does
// every line under "-###" (the group is left with no command running).
void start_command_group(const char **items, int32_t count, StartedGroup *group);
// Takes the end of a process: false when it is none of the group's;
// otherwise counts it (a non-zero exit code makes the result -1; an end by a
// signal is run_commands' fatal error).
bool take_group_exit(StartedGroup *group, int process_id, int status);
