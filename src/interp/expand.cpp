// The word in progress and the character loop of the spec interpreter, and
// run_spec, its entry.
//
// Words are built byte by byte as the unfinished object of spec_arena; a word
// ends at a blank, a tab, a "|" or a line feed, and at every line feed the
// words collected so far form one command line (or pipeline) that is run.
#include "interp/expand.h"

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "exec/run_commands.h"
#include "exec/temp_files.h"
#include "interp/interp_internal.h"
#include "interp/overwrite_check.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/arena.h"
#include "support/diagnostics.h"

GrowArena spec_arena;

CurrentInput current_input;
CommandLineRunner command_line_runner;
WordInProgress word_in_progress;
SpecRun spec_run;

namespace {

// Counts the nesting of expand_spec; unwinds correctly when a test's fatal
// hook throws out of a nested level.
struct DepthGuard {
  DepthGuard() {
    if (++spec_run.expansion_depth > MAX_EXPANSION_DEPTH) {
      spec_run.expansion_depth = 0;
      stop_with_spec_error("spec nesting is deeper than %d levels", MAX_EXPANSION_DEPTH);
    }
  }
  ~DepthGuard() {
    if (spec_run.expansion_depth > 0) {
      --spec_run.expansion_depth;
    }
  }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
};

void clear_word_flags() { word_in_progress.marks = {}; }

// Runs the finished line, unless it would write over an input file: then the
// line fails without running, and with it the current input (or the link).
int32_t run_line() {
  if (command_line_runner.defers_overwrite_check) {
    return command_line_runner.run(command_line_runner.context);
  }
  // The marked words were compared when they were finished.
  Overwrite overwrite = word_in_progress.line_overwrites;
  if (!overwrite) {
    overwrite = overwritten_after_option(arg_buffer.items, arg_buffer.count, arg_buffer.written);
  }
  if (overwrite) {
    report_overwrite(overwrite);
    return -1;
  }
  return command_line_runner.run(command_line_runner.context);
}

void clear_line_state() {
  reset_arg_buffer();
  word_in_progress = {};
}

bool last_arg_is_pipe() {
  return arg_buffer.count > 0 && is_pipe_separator(arg_buffer.items[arg_buffer.count - 1]);
}

SwitchEntry *find_pipe_switch() {
  for (int32_t i = 0; i < switch_count; ++i) {
    if (std::strcmp(switch_table[i].text, "pipe") == 0) {
      return &switch_table[i];
    }
  }
  return nullptr;
}

// The line-feed rule. Returns the status of a line that was run, 0 otherwise.
int32_t end_line() {
  if (word_in_progress.open) {
    finish_arg();
  }
  word_in_progress.open = false;
  if (last_arg_is_pipe()) {
    if (SwitchEntry *pipe = find_pipe_switch()) {
      // The next line joins this buffer to form one pipeline. The line feed
      // has ended the "|" word, so its flags do not carry over to the next.
      word_in_progress.piped_input = true;
      pipe->validated = 1;
      clear_word_flags();
      return 0;
    }
    arg_buffer.count -= 1;
    arg_buffer.items[arg_buffer.count] = nullptr;
  }
  if (arg_buffer.count > 0) {
    int32_t status = run_line();
    if (status != 0) {
      return status;
    }
  }
  clear_line_state();
  return 0;
}

// "%r": the relative name as the same file below the current directory,
// written as it is after the directory and a separator (no "." or ".."
// folded), the way the compiler makes such a name absolute itself. A name
// stays as it is when the current directory cannot be had.
const char *in_current_directory(const char *name) {
  std::string directory = os_current_directory();
  if (directory.empty()) {
    return name;
  }
  if (PATHS_TRANSLATED) {
    for (char &c : directory) {
      if (c == '/') {
        c = PATH_SEPARATOR;
      }
    }
  }
  arena_append(&spec_arena, directory.data(), directory.size());
  if (!is_path_separator(directory.back())) {
    arena_append_byte(&spec_arena, PATH_SEPARATOR);
  }
  arena_append(&spec_arena, name, std::strlen(name));
  arena_append_byte(&spec_arena, '\0');
  return arena_finish_object(&spec_arena);
}

}  // namespace

// The programs of this tool chain name the file they write with an option
// word (written_file_at): the output ("-o FILE", "-oFILE"), the
// preprocessor's dependency file ("-MD FILE", "-MMD FILE", "-MF FILE") and
// the compiler's prototype file ("-aux-info FILE"). The written names are
// found by these words in the finished line, not in the spec text that made
// it, so the built-in specs, a user's specs and the words a user hands on
// ("-Wp,-MD,FILE", "-Xlinker -o -Xlinker FILE") are all seen alike.
void finish_arg() {
  arena_append_byte(&spec_arena, '\0');
  const char *text = arena_finish_object(&spec_arena);
  if (word_in_progress.separator) {
    word_in_progress.separator = false;
    text = pipe_separator;
  }
  if (word_in_progress.marks.absolute && *text && !is_absolute_path(text)) {
    text = in_current_directory(text);
  }
  if (word_in_progress.marks.lookup) {
    text = locate_lib_file(text, multilib_subdir);
  }
  // A word naming a file the line writes is compared with the inputs once,
  // here. An output that is an input file is never deleted when the
  // compilation fails, and the line that would write it does not run.
  unsigned marks = word_in_progress.marks.temp ? ARG_DELETE_ALWAYS : ARG_PLAIN;
  if (word_in_progress.marks.is_output || word_in_progress.marks.written) {
    marks |= ARG_WRITTEN;
    const char *input = names_a_file(text) ? input_file_named(text) : nullptr;
    bool is_input = input != nullptr;
    if (is_input && !word_in_progress.line_overwrites) {
      word_in_progress.line_overwrites = Overwrite{text, input};
    }
    if (word_in_progress.marks.is_output && !is_input && names_a_file(text)) {
      marks |= ARG_DELETE_ON_FAILURE;
    }
  }
  push_arg(text, marks);
  if (word_in_progress.marks.is_output && current_input.output_names) {
    current_input.output_names[current_input.index] = text;
  }
}

void end_word() {
  if (word_in_progress.open) {
    finish_arg();
  }
  word_in_progress.open = false;
  clear_word_flags();
}

void append_to_word(const char *text, std::size_t length) {
  if (length > 0) {
    arena_append(&spec_arena, text, length);
    word_in_progress.separator = false;
  }
  word_in_progress.open = true;
}

void append_to_word(const char *text) { append_to_word(text, std::strlen(text)); }

int32_t expand_spec(const char *text, TextKind kind) {
  if (!text) {
    return 0;
  }
  return expand_spec(TextSpan{text, text + std::strlen(text)}, kind, TextSpan{nullptr, nullptr});
}

int32_t expand_spec(TextSpan text, TextKind kind, TextSpan matched_tail) {
  DepthGuard depth;
  const char *p = text.begin;
  const char *end = text.end;
  if (kind == LITERAL_TEXT) {
    if (p != end) {
      append_to_word(p, static_cast<std::size_t>(end - p));
    }
    return 0;
  }
  while (p != end) {
    char c = *p++;
    switch (c) {
      case ' ':
      case '\t':
        end_word();
        break;
      case '\n': {
        int32_t status = end_line();
        if (status != 0) {
          return status;
        }
        break;
      }
      case '|':
        end_word();
        append_to_word("|", 1);
        word_in_progress.separator = true;
        break;
      case '\\':
        // A backslash at the very end of a text has nothing to escape; it is
        // kept as an ordinary character of the word.
        if (p != end) {
          c = *p++;
        }
        append_to_word(&c, 1);
        break;
      case '%': {
        if (p == end) {
          stop_with_spec_error("Invalid specification!  Bug in cc.");
        }
        bool end_level = false;
        int32_t status = expand_escape(&p, end, matched_tail, &end_level);
        if (status != 0) {
          return status;
        }
        if (end_level) {
          return 0;
        }
        break;
      }
      default:
        append_to_word(&c, 1);
        break;
    }
  }
  return 0;
}

void reset_interp_state() {
  arena_release_all(&spec_arena);
  current_input = {};
  word_in_progress = {};
  command_line_runner = {};
  spec_run = {};
  reset_escapes_state();
  reset_references_state();
  reset_groups_state();
}

namespace {

// The runner of spec_words: the line's words go to the vector.
int32_t collect_line(void *words) {
  auto *collected = static_cast<std::vector<std::string> *>(words);
  collected->insert(collected->end(), arg_buffer.items, arg_buffer.items + arg_buffer.count);
  return 0;
}

int32_t expand_whole_spec(const char *spec) {
  clear_line_state();
  forget_handled_switches();
  arena_discard_object(&spec_arena);
  int32_t status = expand_spec(spec, SPEC_TEXT);
  if (status != 0) {
    return status;
  }
  if (last_arg_is_pipe()) {
    arg_buffer.count -= 1;
    arg_buffer.items[arg_buffer.count] = nullptr;
  }
  if (arg_buffer.count > 0) {
    return run_line();
  }
  return 0;
}

}  // namespace

bool spec_words(const char *spec, std::vector<std::string> *words) {
  ScopedRunner collecting({collect_line, words, true});
  // A word still open when a spec's text ends is no word of a line: the
  // line feed finishes the last one.
  std::string text = std::string(spec) + "\n";
  return run_spec(text.c_str()) == 0;
}

int32_t run_spec(const char *spec, const SpecRunSite *site) {
  // Each run starts with no nesting and nothing counted against its limits;
  // the site is read only by an error.
  spec_run = {};
  spec_run.site = site;
  int32_t status = expand_whole_spec(spec);
  spec_run.site = nullptr;
  return status;
}
