#include "exec/run_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exec/arg_buffer.h"
#include "exec/shell_words.h"
#include "exec/temp_files.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/diagnostics.h"

namespace {

// One command of a group, in pipeline order.
struct PipelineCommand {
  const char *program;     // the name as written in the buffer
  const char **argv;       // into the buffer; argv[0] becomes the path found
  const char *found_path;  // from the exec prefixes (owned by known_programs), or null
  int process_id;
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

struct RunnerState {
  // Every program looked up along the exec prefixes in this run, by its
  // name as written, with the path found (or null: not found there). The
  // prefixes do not change once start-up is over, and every input runs the
  // same few programs, so each is looked for once per run instead of once
  // per input.
  std::unordered_map<std::string, OwnedText, NameHash, std::equal_to<>> known_programs;
  // The read end of the pipe made for the previous command of the group; 0
  // means none, so the command reads the driver's own standard input.
  int pending_pipe_input = 0;
  // The header's flags (pipe_supported, command_groups_run,
  // show_commands_only).
  bool pipe_supported = false;
  int32_t command_groups_run = 0;
  bool show_commands_only = false;
};
RunnerState runner_state;

void look_up_program(PipelineCommand *command) {
  auto known = runner_state.known_programs.find(std::string_view(command->program));
  if (known == runner_state.known_programs.end()) {
    known = runner_state.known_programs
                .emplace(command->program,
                         search_prefixes(&exec_prefixes, command->program, SEARCH_EXECUTE))
                .first;
    // Said once per program and run, the first time it is looked up.
    if (!known->second && verbose_level) {
      if (const char *on_path = os_find_program_on_path(command->program)) {
        report_program_found_on_path(command->program, on_path);
      }
    }
  }
  command->found_path = known->second.get();
  if (command->found_path) {
    command->argv[0] = command->found_path;
  }
}

// Echoes a group under "-v" or "-###": each command on a line of its own,
// written in one piece, so that lines of inputs compiling at once interleave
// but never mix. Under "-###" each word is written for a shell; the " |"
// that ends every command but the last stays, and a shell reading a line
// that ends in "|" takes the next line as the rest of the pipeline.
void echo_group(const std::vector<PipelineCommand> &commands) {
  std::string line;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    line.clear();
    for (const char *const *arg = commands[i].argv; *arg; ++arg) {
      line += ' ';
      if (show_commands_only) {
        append_shell_word(
            &line, *arg,
            arg == commands[i].argv ? ShellWordPlace::PROGRAM : ShellWordPlace::ARGUMENT);
      } else {
        line += *arg;
      }
    }
    if (i + 1 < commands.size()) {
      line += " |";
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::fflush(stderr);
}

// Closes a descriptor the driver no longer needs without losing the error
// code of a failure being reported.
void close_keeping_error(int fd) {
  int saved = os_last_error();
  os_close(fd);
  os_set_last_error(saved);
}

}  // namespace

bool &pipe_supported = runner_state.pipe_supported;
int32_t &command_groups_run = runner_state.command_groups_run;
bool &show_commands_only = runner_state.show_commands_only;

void forget_program_lookups() { runner_state.known_programs.clear(); }

void reset_run_commands_state() {
  if (runner_state.pending_pipe_input != 0) {
    os_close(runner_state.pending_pipe_input);
  }
  runner_state = {};
}

int spawn_program(const char *path, const char *const *argv, int flags, const char **error_format,
                  const char **error_argument) {
  if (flags & FIRST_IN_PIPELINE) {
    runner_state.pending_pipe_input = 0;
  }
  int input = runner_state.pending_pipe_input;
  int output = 1;
  if (!(flags & LAST_IN_PIPELINE)) {
    int fds[2];
    if (!os_make_pipe(fds)) {
      if (input != 0) {
        close_keeping_error(input);
      }
      runner_state.pending_pipe_input = 0;
      *error_format = "pipe";
      *error_argument = nullptr;
      return -1;
    }
    output = fds[1];
    runner_state.pending_pipe_input = fds[0];
  } else {
    runner_state.pending_pipe_input = 0;
  }

  // The start wires the pipe ends to the child's 0 and 1 itself; the driver's
  // own standard input and output stay untouched. Pipe descriptors are not
  // inherited otherwise, and the driver drops its copies of the ends it handed
  // over, so each reader sees end of file once its writer is gone.
  int process_id = os_start_program(path, argv, input, output, (flags & SEARCH_PATH) != 0);
  if (input != 0) {
    close_keeping_error(input);
  }
  if (output != 1) {
    close_keeping_error(output);
  }
  if (process_id < 0) {
    if (runner_state.pending_pipe_input != 0) {
      close_keeping_error(runner_state.pending_pipe_input);
      runner_state.pending_pipe_input = 0;
    }
    *error_format = "installation problem, cannot exec `%s'";
    *error_argument = path;
    return -1;
  }
  return process_id;
}

int wait_program(int process_id, int *status) {
  (void)process_id;  // any child will do
  return os_wait_any_child(status);
}

namespace {

// Splits the words at the separators the spec wrote (a "|" from the user's
// words is an ordinary argument): each becomes the end marker of the command
// before it. Then looks every program up.
std::vector<PipelineCommand> split_group(const char **items, int32_t count) {
  std::vector<PipelineCommand> commands;
  commands.push_back({nullptr, items, nullptr, 0});
  for (int32_t i = 0; i < count; ++i) {
    if (!is_pipe_separator(items[i])) {
      continue;
    }
    if (!pipe_supported) {
      stop_with_error("-pipe not supported");
    }
    items[i] = nullptr;
    commands.push_back({nullptr, items + i + 1, nullptr, 0});
  }
  items[count] = nullptr;
  for (PipelineCommand &command : commands) {
    // A "|" first, last or next to another would leave a command without a
    // program.
    command.program = command.argv[0];
    if (!command.program) {
      stop_with_error("empty command in a pipeline");
    }
  }
  for (PipelineCommand &command : commands) {
    look_up_program(&command);
  }
  return commands;
}

void start_group(std::vector<PipelineCommand> &commands) {
  std::size_t n = commands.size();
  for (std::size_t i = 0; i < n; ++i) {
    PipelineCommand &command = commands[i];
    int flags = 0;
    if (i == 0) {
      flags |= FIRST_IN_PIPELINE;
    }
    if (i + 1 == n) {
      flags |= LAST_IN_PIPELINE;
    }
    if (!command.found_path) {
      flags |= SEARCH_PATH;
    }
    if (verbose_level) {
      flags |= VERBOSE_SPAWN;
    }
    const char *error_format = nullptr;
    const char *error_argument = nullptr;
    command.process_id =
        spawn_program(command.argv[0], command.argv, flags, &error_format, &error_argument);
    if (command.process_id == -1) {
      // A program found nowhere: under -v, where it was looked for.
      if (verbose_level && !command.found_path && error_argument &&
          !has_directory_part(command.program) && !os_find_program_on_path(command.program)) {
        report_exec_error(error_format, error_argument);
        report_program_not_found(command.program);
        stop_after_reports();
      }
      stop_with_exec_error(error_format, error_argument);
    }
    if (command.found_path) {
      command.argv[0] = command.program;
      command.found_path = nullptr;
    }
  }
  ++command_groups_run;
}

// What one command's end adds to its group's result: -1 for a non-zero exit
// code, 0 otherwise; an end by a signal ends the driver.
int32_t decode_end(const char *program, int status) {
  int low = status & 0xFF;
  if (low != 0 && low != 0x7F) {
    stop_with_error("Internal compiler error: program %s got fatal signal %d", program,
                    status & 0x7F);
  }
  return low == 0 && ((status >> 8) & 0xFF) != 0 ? -1 : 0;
}

}  // namespace

int32_t run_commands(void *) {
  StartedGroup group;
  start_command_group(arg_buffer.items, arg_buffer.count, &group);
  while (group.running > 0) {
    int status = 0;
    int process_id = wait_program(0, &status);
    if (process_id < 0) {
      // Children are outstanding, so only a broken wait gets here.
      stop_with_errno("wait");
    }
    // An end that is none of the group's is a child of an earlier group, or
    // of someone else.
    take_group_exit(&group, process_id, status);
  }
  return group.result;
}

void start_command_group(const char **items, int32_t count, StartedGroup *group) {
  group->process_ids.clear();
  group->programs.clear();
  group->running = 0;
  group->result = 0;
  if (count <= 0) {
    return;
  }
  reserve_names_as_they_stand(items, count);
  std::vector<PipelineCommand> commands = split_group(items, count);
  if (verbose_level || show_commands_only) {
    echo_group(commands);
  }
  if (show_commands_only) {
    for (PipelineCommand &command : commands) {
      command.argv[0] = command.program;
    }
    ++command_groups_run;
    return;
  }
  start_group(commands);
  for (const PipelineCommand &command : commands) {
    group->process_ids.push_back(command.process_id);
    group->programs.push_back(command.program);
  }
  group->running = static_cast<int32_t>(commands.size());
}

bool take_group_exit(StartedGroup *group, int process_id, int status) {
  for (std::size_t i = 0; i < group->process_ids.size(); ++i) {
    if (group->process_ids[i] == process_id) {
      group->process_ids[i] = 0;
      --group->running;
      if (decode_end(group->programs[i], status) != 0) {
        group->result = -1;
      }
      return true;
    }
  }
  return false;
}
