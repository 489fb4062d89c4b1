#include "driver/parallel_inputs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/scan.h"
#include "driver/compile_loop.h"
#include "driver/state.h"
#include "exec/arg_buffer.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/overwrite_check.h"
#include "platform/os.h"
#include "support/diagnostics.h"

// How the output stays that of the sequential loop.
//
// Each input's spec is expanded, in command-line order, just before the
// input starts, with a recorder in place of the command runner: the
// expansion is the sequential loop's own, so every argument vector, every
// failure-list entry, output name and "%x" option comes out as it would
// there (only the temporary names differ, made afresh for each input so that
// no two running inputs share one). What the expansion reports is recorded
// too, in its place among the lines. The recording is a script: lines,
// messages, and how the spec ended (a failure reported by the expansion, or
// a fatal error). Playing it back runs line after line, each after the one
// before it succeeded; the first line that fails ends the input with the
// failure files noted up to that line, exactly the ones the sequential loop
// would delete, and what was recorded after it is dropped, as the sequential
// loop would never have expanded it. A fatal error of the expansion is
// replayed where it happened, so the lines before it still run.
//
// The expansion does not depend on the results of the lines before it: the
// escapes read the switches, the input's name, the specs and the file
// system's fixed parts (the prefixes, the input files), never what a tool
// wrote. Expanding an input while earlier ones still run therefore gives the
// lines the sequential loop would give. The alternative, suspending the
// expansion at each line, would need the recursive interpreter to become a
// coroutine or a thread; recording keeps the interpreter as it is.

namespace {

enum StepKind { STEP_LINE, STEP_MESSAGE, STEP_FAIL, STEP_FATAL };

struct ScriptStep {
  StepKind kind;
  std::size_t begin;   // STEP_LINE: first word in `words`; STEP_MESSAGE: offset in `messages`
  std::size_t length;  // words (without the end marker) or bytes
  TempFileNode *failure_head;  // the failure list as it stood at this step
  // STEP_LINE: the positions of the words naming files the line writes, in
  // `written_positions`, compared with the inputs just before it starts.
  std::size_t written_begin = 0;
  std::size_t written_count = 0;
  int32_t commands = 0;  // STEP_LINE: the programs it starts
};

// One input: its script, where it stands, and the command group it waits for.
struct InputJob {
  int32_t input = -1;
  std::vector<ScriptStep> steps;
  std::vector<const char *> words;  // every line's words, each line ended by a null
  std::string messages;
  // The files its lines write (outputs, kept intermediate files, dependency
  // files, "-" for standard output): an input that shares one with a running
  // input waits for it.
  std::vector<const char *> written;
  std::vector<int32_t> written_positions;
  std::size_t next_step = 0;
  StartedGroup group;
  bool active = false;
  bool waits_for_slots = false;  // its next line starts once its programs fit
  // Its failure list: every node its steps name, freed when it ends.
  TempFileNode *failure_nodes = nullptr;
};

// One parallel compilation: a local of compile_inputs_in_parallel, handed
// to every function below and, as their context, to the hooks it puts in
// place (the command runner, the message sink, the fatal clean-up).
struct ParallelRun {
  int32_t jobs = 1;
  std::vector<InputJob> slots;  // the running inputs
  // For the signal handler: a failure list per slot, then the temporary
  // files of each slot's input, then those of the input recorded and not
  // started yet. Never resized while the handler may read it.
  std::vector<TempFileList> file_lists;
  int32_t running = 0;
  InputJob *recording = nullptr;  // the input whose spec is being expanded
  std::vector<int32_t> marked;    // the written words' positions of the line starting now
  int32_t at_fault = -1;          // the slot whose step is being handled
};

TempFileList &failure_list(ParallelRun &run, int32_t slot) { return run.file_lists[slot]; }
TempFileList &own_temp_files(ParallelRun &run, int32_t slot) {
  return run.file_lists[run.jobs + slot];
}
TempFileList &pending_temp_files(ParallelRun &run) { return run.file_lists[2 * run.jobs]; }

// A fatal error during the recording: unwinds to the recorder, which keeps it
// as the script's last step.
struct RecordedFatal {};

void add_written(InputJob *job, const char *word) {
  for (const char *known : job->written) {
    if (std::strcmp(known, word) == 0) {
      return;
    }
  }
  job->written.push_back(word);
}

// The command runner while an input is recorded: keeps the line, and the
// failure list as it stands now, for the playback.
int32_t record_line(void *context) {
  InputJob *job = static_cast<ParallelRun *>(context)->recording;
  const char **items = arg_buffer.items;
  int32_t count = arg_buffer.count;
  std::size_t begin = job->words.size();
  job->words.insert(job->words.end(), items, items + count);
  job->words.push_back(nullptr);
  std::size_t written_begin = job->written_positions.size();
  job->written_positions.insert(job->written_positions.end(), arg_buffer.written.begin(),
                                arg_buffer.written.end());

  // "-" is standard output only in the last command of the line; before a
  // "|" it is the pipe.
  int32_t last_command = 0;
  int32_t commands = 1;
  for (int32_t i = 0; i < count; ++i) {
    if (is_pipe_separator(items[i])) {
      last_command = i + 1;
      ++commands;
    }
  }
  job->steps.push_back({STEP_LINE, begin, static_cast<std::size_t>(count), failure_delete_list.head,
                        written_begin, arg_buffer.written.size(), commands});
  auto note = [&](int32_t index) {
    const char *word = items[index];
    if (is_pipe_separator(word) || (std::strcmp(word, "-") == 0 && index < last_command)) {
      return;
    }
    add_written(job, word);
  };
  for (int32_t index : arg_buffer.written) {
    if (index < count) {
      note(index);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    bool is_next_word = false;
    if (const char *name = written_file_at(items, i, count, &is_next_word)) {
      if (names_a_file(name)) {
        add_written(job, name);
      } else if (std::strcmp(name, "-") == 0 && i >= last_command) {
        add_written(job, name);  // standard output
      }
    }
  }
  return 0;
}

void write_whole(const char *text, std::size_t length) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

// Messages while inputs compile at once: recorded into the script during an
// expansion, otherwise written whole.
void parallel_message(void *context, const char *line, std::size_t length) {
  if (InputJob *job = static_cast<ParallelRun *>(context)->recording) {
    job->steps.push_back({STEP_MESSAGE, job->messages.size(), length, nullptr});
    job->messages.append(line, length);
    return;
  }
  write_whole(line, length);
}

// The clean-up of a fatal error while inputs compile at once: every program
// still running is stopped first (one left running would write its output
// after the clean-up), the failure files of the inputs so cut short go
// (those of the input whose error it is stay, as in the sequential loop), the
// jobserver gets its tokens back, then the temporary files go as always.
void parallel_fatal_cleanup(void *context) {
  ParallelRun &run = *static_cast<ParallelRun *>(context);
  if (run.recording) {
    throw RecordedFatal{};
  }
  os_stop_started_programs(os_signal_number(FATAL_SIGTERM));
  for (int32_t slot = 0; slot < run.jobs; ++slot) {
    if (run.slots[slot].active && slot != run.at_fault) {
      remove_failure_files_from(failure_list(run, slot).head);
    }
    remove_temp_files_of(&own_temp_files(run, slot));
  }
  remove_temp_files_of(&pending_temp_files(run));
  os_jobserver_give_back_all_tokens();
  remove_temp_files();
}

// While it lives, the expansion records into `job`'s script: its command
// lines go to record_line, its messages to the script (parallel_message), a
// fatal error unwinds to the recorder, and no line is compared with the
// input files yet. Puts the sequential loop's runner and check back when it
// goes, also when a fatal error unwinds through it.
struct RecordingHooks {
  ParallelRun &run;
  CommandLineRunner saved_runner = command_line_runner;

  RecordingHooks(ParallelRun &run, InputJob *job) : run(run) {
    run.recording = job;
    command_line_runner = {record_line, &run, true};
  }
  ~RecordingHooks() {
    command_line_runner = saved_runner;
    run.recording = nullptr;
  }
  RecordingHooks(const RecordingHooks &) = delete;
  RecordingHooks &operator=(const RecordingHooks &) = delete;
};

// Expands input i's spec into a script. The fatal signals wait only while
// a temporary name is reserved and recorded, as in the sequential loop: the
// failure list that fills up here names outputs of lines that have not run,
// and the signal handler leaves it alone while inputs compile at once. Each
// line is compared with the input files when it starts, not here.
void record_input(ParallelRun &run, int32_t i, InputJob *job, bool *link_only_inputs) {
  job->input = i;
  job->steps.clear();
  job->words.clear();
  job->messages.clear();
  job->written.clear();
  job->written_positions.clear();
  job->next_step = 0;
  job->waits_for_slots = false;
  forget_temp_name_slots();
  TempFileNode *temp_files_before = always_delete_list.head;
  {
    RecordingHooks recording(run, job);
    try {
      if (compile_input(i, link_only_inputs)) {
        job->steps.push_back({STEP_FAIL, 0, 0, failure_delete_list.head});
      }
    } catch (const RecordedFatal &) {
      job->steps.push_back({STEP_FATAL, 0, 0, failure_delete_list.head});
    }
  }
  // The input's failure files are its script's now.
  job->failure_nodes = failure_delete_list.head;
  clear_failure_files();
  // Its temporary files are its own, deleted when it ends, but for the
  // output the link step reads.
  move_new_temp_files(temp_files_before, &pending_temp_files(run), current_input.output_names[i]);
}

bool shares_written_file(const ParallelRun &run, const InputJob &pending) {
  for (const InputJob &job : run.slots) {
    if (!job.active) {
      continue;
    }
    for (const char *mine : pending.written) {
      for (const char *theirs : job.written) {
        if (std::strcmp(mine, theirs) == 0) {
          return true;
        }
      }
    }
  }
  return false;
}

void publish_failure_head(ParallelRun &run, int32_t slot, TempFileNode *head) {
  // The nodes were complete long before; the head is one store.
  failure_list(run, slot).head = head;
}

void finish_input(ParallelRun &run, int32_t slot) {
  publish_failure_head(run, slot, nullptr);
  remove_temp_files_of(&own_temp_files(run, slot));
  InputJob &job = run.slots[slot];
  // The signal handler no longer sees them, and no step is left to name them.
  free_temp_file_nodes(job.failure_nodes);
  job.failure_nodes = nullptr;
  job.active = false;
  job.steps.clear();
  job.steps.shrink_to_fit();
  job.words.clear();
  job.words.shrink_to_fit();
  job.messages.clear();
  job.messages.shrink_to_fit();
  job.written.clear();
  job.written_positions.clear();
  job.written_positions.shrink_to_fit();
  --run.running;
  // The first running input holds kiv's own slot; every other one a token.
  int32_t tokens_needed = run.running > 0 ? run.running - 1 : 0;
  while (os_jobserver_tokens_held() > tokens_needed) {
    os_jobserver_give_back_token();
  }
}

void fail_input(ParallelRun &run, int32_t slot, TempFileNode *failure_head) {
  remove_failure_files_from(failure_head);
  ++failure_count;
  finish_input(run, slot);
}

[[noreturn]] void replay_fatal(ParallelRun &run) {
  parallel_fatal_cleanup(&run);
  end_process(1);
}

// Whether the line a waiting input stopped at fits into the table of
// started programs now.
bool next_line_fits(const InputJob &job) {
  return job.steps[job.next_step].commands <= os_free_program_slots();
}

bool programs_running(const ParallelRun &run) {
  for (const InputJob &job : run.slots) {
    if (job.active && job.group.running > 0) {
      return true;
    }
  }
  return false;
}

// Names the slot whose step is being handled while it lives: a fatal
// error meanwhile is that input's, whose failure files stay.
struct SlotAtFault {
  ParallelRun &run;
  SlotAtFault(ParallelRun &run, int32_t slot) : run(run) { run.at_fault = slot; }
  ~SlotAtFault() { run.at_fault = -1; }
  SlotAtFault(const SlotAtFault &) = delete;
  SlotAtFault &operator=(const SlotAtFault &) = delete;
};

// Plays the script on until a line is running, the input waits for room
// for its programs, or it has ended.
void advance(ParallelRun &run, int32_t slot) {
  InputJob &job = run.slots[slot];
  SlotAtFault at_fault(run, slot);
  while (job.next_step < job.steps.size()) {
    const ScriptStep &step = job.steps[job.next_step++];
    switch (step.kind) {
      case STEP_MESSAGE:
        write_whole(job.messages.data() + step.begin, step.length);
        break;
      case STEP_LINE: {
        // A line waits while the table of started programs has no room for
        // it, unless nothing runs that could make room.
        if (step.commands > os_free_program_slots() && programs_running(run)) {
          --job.next_step;
          job.waits_for_slots = true;
          return;
        }
        job.waits_for_slots = false;
        const char **items = job.words.data() + step.begin;
        auto count = static_cast<int32_t>(step.length);
        // Compared with the input files now, just before it starts, as the
        // sequential loop does: an earlier line may have made a written name
        // a link to an input.
        auto marked =
            job.written_positions.begin() + static_cast<std::ptrdiff_t>(step.written_begin);
        run.marked.assign(marked, marked + static_cast<std::ptrdiff_t>(step.written_count));
        if (Overwrite overwrite = overwritten_input(items, count, run.marked)) {
          report_overwrite(overwrite);
          // The refused names are left as they are: they are input files now.
          remove_failure_files_from(step.failure_head, names_input_file);
          ++failure_count;
          finish_input(run, slot);
          return;
        }
        publish_failure_head(run, slot, step.failure_head);
        start_command_group(items, count, &job.group);
        if (job.group.running > 0) {
          return;
        }
        break;
      }
      case STEP_FAIL:
        fail_input(run, slot, step.failure_head);
        return;
      case STEP_FATAL:
        replay_fatal(run);
    }
  }
  finish_input(run, slot);
}

// A program has ended: counts it for its input's line, and moves the input
// on when the whole line has ended.
void take_exit(ParallelRun &run, int process_id, int status) {
  for (int32_t slot = 0; slot < run.jobs; ++slot) {
    InputJob &job = run.slots[slot];
    if (!job.active) {
      continue;
    }
    bool taken;
    {
      SlotAtFault at_fault(run, slot);
      taken = take_group_exit(&job.group, process_id, status);
    }
    if (!taken) {
      continue;  // (or a child of someone else)
    }
    if (job.group.running > 0) {
      break;
    }
    if (job.group.result != 0) {
      fail_input(run, slot, job.steps[job.next_step - 1].failure_head);
    } else {
      advance(run, slot);
    }
    break;
  }
  // The programs that ended made room for the lines that wait for it.
  for (int32_t slot = 0; slot < run.jobs; ++slot) {
    const InputJob &job = run.slots[slot];
    if (job.active && job.waits_for_slots && next_line_fits(job)) {
      advance(run, slot);
    }
  }
}

bool ends_fatally(const InputJob &job) {
  return !job.steps.empty() && job.steps.back().kind == STEP_FATAL;
}

// Whether the pending input may start beside the running ones, a token
// aside: within the jobs asked for, writing no file a running input writes,
// and neither it nor a running input ending the run with a fatal error (such
// an input runs alone, after every input before it, as in the sequential
// loop, where no later input starts before the error).
bool may_run_beside(const ParallelRun &run, const InputJob &pending) {
  if (run.running >= run.jobs || ends_fatally(pending) || shares_written_file(run, pending)) {
    return false;
  }
  for (const InputJob &job : run.slots) {
    if (job.active && ends_fatally(job)) {
      return false;
    }
  }
  return true;
}

// Whether the pending input may start now. The first running input needs
// no token: kiv holds a slot of make's by running at all.
bool may_start(const ParallelRun &run, const InputJob &pending) {
  if (run.running == 0) {
    return true;
  }
  if (!may_run_beside(run, pending)) {
    return false;
  }
  return !os_jobserver_is_open() || os_jobserver_tokens_held() >= run.running ||
         os_jobserver_take_token();
}

}  // namespace

int32_t requested_jobs() {
  const char *value = os_getenv("KIV_JOBS");
  if (!value) {
    return 1;
  }
  JobsSetting setting = parse_jobs_value(value, os_cpu_count());
  if (setting.refused) {
    report_error("Warning: KIV_JOBS value `%s' is not a number; ignored",
                 shown_on_one_line(value).c_str());
  }
  return setting.jobs;
}

int32_t jobs_within_make_slots(int32_t jobs) {
  const char *flags = os_getenv("MAKEFLAGS");
  JobserverRequest request = parse_makeflags(flags ? flags : "");
  bool opened = false;
  switch (request.form) {
    case JOBSERVER_NOT_NAMED:
      return jobs;
    case JOBSERVER_DESCRIPTORS:
      opened = os_jobserver_open_descriptors(request.read_fd, request.write_fd);
      break;
    case JOBSERVER_FIFO:
      opened = os_jobserver_open_fifo(std::string(request.fifo_path).c_str());
      break;
    case JOBSERVER_MALFORMED:
      break;
  }
  if (opened) {
    return jobs;
  }
  // make closes its descriptors for a recipe line it does not take for a
  // recursive one, but leaves them named: running more would overload the
  // build, as make's own sub-makes know.
  report_error(
      "Warning: jobserver unavailable: compiling one input at a time; add '+' to the make rule");
  return 1;
}

namespace {

// While it lives, the diagnostics and the signal handler are the run's:
// messages go to parallel_message, the clean-up of a fatal error is
// parallel_fatal_cleanup, and the handler finds the run's file lists. Puts
// the sequential loop's hooks back when it goes, also when a fatal error
// unwinds through it (a test's fatal hook), so that no hook outlives the run.
struct ParallelHooks {
  CleanupHook saved_cleanup = cleanup_before_exit;
  MessageSink saved_sink = message_sink;

  explicit ParallelHooks(ParallelRun &run) {
    set_parallel_file_lists(run.file_lists.data(), static_cast<int32_t>(run.file_lists.size()));
    message_sink = {parallel_message, &run};
    cleanup_before_exit = {parallel_fatal_cleanup, &run};
  }
  ~ParallelHooks() {
    cleanup_before_exit = saved_cleanup;
    message_sink = saved_sink;
    set_parallel_file_lists(nullptr, 0);
  }
  ParallelHooks(const ParallelHooks &) = delete;
  ParallelHooks &operator=(const ParallelHooks &) = delete;
};

void run_inputs(ParallelRun &run, bool *link_only_inputs) {
  InputJob pending;
  bool have_pending = false;
  int32_t next_input = 0;
  for (;;) {
    for (;;) {
      if (!have_pending) {
        if (run.running >= run.jobs) {
          break;
        }
        if (next_input == input_count) {
          break;
        }
        record_input(run, next_input++, &pending, link_only_inputs);
        have_pending = true;
      }
      if (!may_start(run, pending)) {
        break;
      }
      int32_t slot = 0;
      while (run.slots[slot].active) {
        ++slot;
      }
      std::swap(run.slots[slot], pending);
      run.slots[slot].active = true;
      // Listed twice for a moment: the handler finds the files either way.
      own_temp_files(run, slot).head = pending_temp_files(run).head;
      pending_temp_files(run).head = nullptr;
      have_pending = false;
      ++run.running;
      advance(run, slot);
    }
    if (run.running == 0) {
      if (!have_pending && next_input == input_count) {
        break;
      }
      continue;  // nothing runs: the pending input starts at once
    }
    // Wait for a program's end; also for a token when one is all the
    // pending input lacks.
    bool wants_token = have_pending && os_jobserver_is_open() && may_run_beside(run, pending);
    int status = 0;
    int process_id = wants_token ? os_wait_child_or_token(&status) : os_wait_any_child(&status);
    if (process_id < 0) {
      stop_with_errno("wait");
    }
    if (process_id > 0) {
      take_exit(run, process_id, status);
    }
  }
}

}  // namespace

void compile_inputs_in_parallel(int32_t jobs, bool *link_only_inputs) {
  {
    ParallelRun run;
    run.jobs = jobs < input_count ? jobs : input_count;
    run.slots.assign(static_cast<std::size_t>(run.jobs), InputJob{});
    run.file_lists.assign(static_cast<std::size_t>(2 * run.jobs + 1), TempFileList{nullptr});
    ParallelHooks hooks(run);
    run_inputs(run, link_only_inputs);
  }
  // The inputs' temporary files are gone: a name of theirs the link step
  // asked for again would no longer be reserved.
  forget_temp_name_slots();
}
