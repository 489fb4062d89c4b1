#include "cmdline/scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cmdline/long_options.h"
#include "cmdline/option_words.h"
#include "cmdline/target_options.h"
#include "cmdline/usage.h"
#include "exec/run_commands.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"

namespace {

bool is(const char *word, const char *text) { return std::strcmp(word, text) == 0; }

// Everything the scan hands over, with its value before any scan: the
// header's names refer to these members.
struct ScanState {
  SwitchEntry *switch_table = nullptr;
  int32_t switch_count = 0;
  InputItem *input_list = nullptr;
  int32_t input_count = 0;
  std::vector<const char *> asm_passthrough;
  std::vector<const char *> cpp_passthrough;
  SpecsFileRequest *specs_file_requests = nullptr;
  bool keep_temps = false;
  bool want_search_dirs = false;
  bool want_multi_lib = false;
  bool want_multi_directory = false;
  const char *file_name_query = nullptr;
  const char *prog_name_query = nullptr;
  bool zomf_given = false;
  const char *first_input = nullptr;
  DeferredAnswer deferred_answer = DEFERRED_NONE;
  CommandLineIndex command_line_index;
  // What the second pass fills: the switch table and the input list. They
  // grow as needed, so a word the second pass records that the first did not
  // count can never run past them; the first pass's counts size them in
  // advance, and the scan stops with an internal error when they were not
  // enough.
  std::vector<SwitchEntry> switch_storage;
  std::vector<InputItem> input_storage;
};
ScanState scan;

}  // namespace

SwitchEntry *&switch_table = scan.switch_table;
int32_t &switch_count = scan.switch_count;
InputItem *&input_list = scan.input_list;
int32_t &input_count = scan.input_count;
std::vector<const char *> &asm_passthrough = scan.asm_passthrough;
std::vector<const char *> &cpp_passthrough = scan.cpp_passthrough;
SpecsFileRequest *&specs_file_requests = scan.specs_file_requests;
bool &keep_temps = scan.keep_temps;
bool &want_search_dirs = scan.want_search_dirs;
bool &want_multi_lib = scan.want_multi_lib;
bool &want_multi_directory = scan.want_multi_directory;
const char *&file_name_query = scan.file_name_query;
const char *&prog_name_query = scan.prog_name_query;
bool &zomf_given = scan.zomf_given;
const char *&first_input = scan.first_input;
DeferredAnswer &deferred_answer = scan.deferred_answer;
CommandLineIndex &command_line_index = scan.command_line_index;

void reset_scan_state() {
  for (const SwitchEntry &entry : scan.switch_storage) {
    std::free(entry.arg_list);
  }
  while (SpecsFileRequest *request = scan.specs_file_requests) {
    scan.specs_file_requests = request->next;
    std::free(request);
  }
  scan = {};
}

namespace {

// What the first pass learns that only the pass itself needs.
struct FirstPassState {
  bool saw_c;
  bool saw_o;
  int32_t plain_input_count;
  SpecsFileRequest *specs_tail;
};

// What the second pass carries from word to word.
struct SecondPassState {
  const char *current_language;  // the "-x" language in force, or null
  int32_t language_set_at;       // input_count at the last language-naming "-x"
};

[[noreturn]] void answer_and_exit(const char *answer) {
  std::printf("%s\n", answer);
  exit_after_answer();
}

void add_specs_request(FirstPassState *state, const char *file_name) {
  SpecsFileRequest *request =
      static_cast<SpecsFileRequest *>(checked_alloc(sizeof(SpecsFileRequest)));
  request->next = nullptr;
  request->file_name = file_name;
  if (state->specs_tail) {
    state->specs_tail->next = request;
  } else {
    specs_file_requests = request;
  }
  state->specs_tail = request;
}

// The pieces of a "-Wa,", "-Wp," or "-Wl," word: its text after the comma
// cut at every comma, empty pieces included. The pieces live in one copy of
// that text, commas turned into zero bytes.
template <typename Visit>
void for_each_comma_piece(const char *tail, Visit visit) {
  char *pieces = copy_substring(tail, std::strlen(tail)).release();
  char *start = pieces;
  for (char *p = pieces;; ++p) {
    if (*p == ',' || *p == '\0') {
      bool last = *p == '\0';
      *p = '\0';
      visit(start);
      if (last) {
        break;
      }
      start = p + 1;
    }
  }
}

int32_t comma_piece_count(const char *tail) {
  int32_t count = 1;
  for (const char *p = tail; *p; ++p) {
    if (*p == ',') {
      ++count;
    }
  }
  return count;
}

// ---- The first pass -------------------------------------------------------

// Answers "-dumpspecs", "-dumpversion" and "-dumpmachine", which end the run;
// returns at once for any other kind. Where the answers come from the specs
// (ANSWERS_FROM_SPECS), "-dumpspecs", "-dumpmachine" and "--version" are
// only noted, the first of them counting, and answered once the specs are
// read.
void answer_dump_option(WordKind kind) {
  if (ANSWERS_FROM_SPECS && (kind == WordKind::DUMP_SPECS || kind == WordKind::DUMP_MACHINE ||
                             kind == WordKind::VERSION_ANSWER)) {
    if (deferred_answer == DEFERRED_NONE) {
      deferred_answer = kind == WordKind::DUMP_SPECS     ? DEFERRED_DUMP_SPECS
                        : kind == WordKind::DUMP_MACHINE ? DEFERRED_DUMP_MACHINE
                                                         : DEFERRED_VERSION;
    }
    return;
  }
  switch (kind) {
    case WordKind::DUMP_SPECS:
      install_builtin_specs();
      print_spec_list();
      exit_after_answer();
    case WordKind::DUMP_VERSION:
      answer_and_exit(target_version);
    case WordKind::DUMP_MACHINE:
      answer_and_exit(target_machine);
    default:
      return;
  }
}

// Takes what the first pass acts on itself: the queries, the pass-through
// lists, the specs files, "-b", "-V", "-B" and "-###", and the settings of
// "-v", "-c", "-o", "-save-temps" and "-Zomf". A missing separate argument has
// been reported already.
void take_setting(const char *word, const char *next_word, const WordClass &word_class,
                  FirstPassState *state) {
  switch (word_class.kind) {
    case WordKind::PRINT_SEARCH_DIRS:
      want_search_dirs = true;
      break;
    case WordKind::PRINT_LIBKIV_FILE_NAME:
      file_name_query = "libkiv.a";
      break;
    case WordKind::PRINT_FILE_NAME:
      file_name_query = word_class.attached;
      break;
    case WordKind::PRINT_PROG_NAME:
      prog_name_query = word_class.attached;
      break;
    case WordKind::PRINT_MULTI_LIB:
      want_multi_lib = true;
      break;
    case WordKind::PRINT_MULTI_DIRECTORY:
      want_multi_directory = true;
      break;
    case WordKind::ASSEMBLER_PIECES:
      for_each_comma_piece(word_class.attached,
                           [](const char *piece) { asm_passthrough.push_back(piece); });
      break;
    case WordKind::PREPROCESSOR_PIECES:
      for_each_comma_piece(word_class.attached,
                           [](const char *piece) { cpp_passthrough.push_back(piece); });
      break;
    case WordKind::SPECS_FILE:
      if (word_class.arguments) {
        add_specs_request(state, next_word);
      } else if (word_class.attached[0] == '\0') {
        stop_with_error("argument to `%s' is missing", word);
      } else {
        add_specs_request(state, word_class.attached);
      }
      break;
    case WordKind::TARGET:
      apply_target_option(word[1], word_class.arguments ? next_word : word_class.attached);
      break;
    case WordKind::PREFIX:
      apply_prefix_option(word_class.arguments ? next_word : word_class.attached);
      break;
    case WordKind::VERBOSE:
      ++verbose_level;
      break;
    case WordKind::SHOW_COMMANDS:
      show_commands_only = true;
      break;
    case WordKind::COMPILE_ONLY:
      state->saw_c = true;
      break;
    case WordKind::OUTPUT:
      // An empty name (an unset variable in a build script) would make the
      // program take the next word for its output.
      if (word_class.arguments && next_word && next_word[0] == '\0') {
        stop_with_error("argument to `%s' is empty", word);
      }
      state->saw_o = true;
      break;
    case WordKind::SAVE_TEMPS:
      keep_temps = true;
      break;
    case WordKind::ZOMF:
      zomf_given = true;
      break;
    default:
      break;
  }
}

// Counts what the second pass may record for the word: never less than it
// records.
void count_table_entries(const WordClass &word_class, FirstPassState *state) {
  switch (word_role(word_class.kind)) {
    case WordRole::SWITCH_ENTRY:
      ++switch_count;
      break;
    case WordRole::INPUT_ITEM:
      if (word_class.kind == WordKind::LINKER_PIECES) {
        input_count += comma_piece_count(word_class.attached);
      } else if (word_class.kind == WordKind::LINKER_OPTION) {
        input_count += 2;
      } else {
        ++input_count;
      }
      if (word_class.kind == WordKind::INPUT) {
        ++state->plain_input_count;
      }
      break;
    case WordRole::FIRST_PASS_ONLY:
    case WordRole::SECOND_PASS_ONLY:
      break;
  }
}

// The walk both passes make: each word with the word after it (null at the
// end) and its class, skipping the separate arguments the class says it
// takes, so that both passes meet the same words. A missing argument ends
// the run here when this pass is the one that reports it.
template <typename Visit>
void for_each_word(int argc, const char *const *argv, bool (*reports_missing_argument)(WordKind),
                   Visit visit) {
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    const char *next_word = i + 1 < argc ? argv[i + 1] : nullptr;
    const WordClass word_class = classify_word(word);
    if (word_class.arguments && !next_word && reports_missing_argument(word_class.kind)) {
      stop_with_error("argument to `%s' is missing", word);
    }
    visit(word, next_word, word_class);
    i += word_class.arguments;
  }
}

// The first pass: answers the dump options, takes the settings, counts the
// switches and input items, and stops early on missing arguments of all but
// the switches and "-x".
void first_pass(int argc, const char *const *argv, FirstPassState *state) {
  for_each_word(argc, argv, argument_checked_by_first_pass,
                [state](const char *word, const char *next_word, const WordClass &word_class) {
                  answer_dump_option(word_class.kind);
                  take_setting(word, next_word, word_class, state);
                  count_table_entries(word_class, state);
                });
}

// ---- The second pass ------------------------------------------------------

const char **single_argument_list(const char *argument) {
  const char **list = static_cast<const char **>(checked_alloc(2 * sizeof(const char *)));
  list[0] = argument;
  list[1] = nullptr;
  return list;
}

void add_input_item(const char *file_name, const char *language) {
  scan.input_storage.push_back({file_name, language});
  ++input_count;
}

void add_switch(const SwitchEntry &entry) {
  scan.switch_storage.push_back(entry);
  ++switch_count;
}

// Records "-" plus text in the switch table, with its separate argument when
// it takes one (null when it takes none).
void record_switch(const char *word, const char *argument) {
  SwitchEntry entry;
  const char *text = word + 1;
  entry.text = text;
  entry.arg_list = nullptr;
  if (argument) {
    entry.arg_list = single_argument_list(argument);
  } else if (spec_switches_need_spaces && std::strchr(spec_switches_need_spaces, text[0])) {
    // The spec interpreter sees such a switch as its letter and, separately,
    // the rest of the text.
    entry.text = copy_substring(text, 1).release();
    entry.arg_list =
        single_argument_list(copy_substring(text + 1, std::strlen(text + 1)).release());
  }
  entry.live = 0;
  entry.validated = is(entry.text, "save-temps") ? 1 : 0;
  add_switch(entry);
}

void set_language(const char *language, SecondPassState *state) {
  if (is(language, "none")) {
    state->current_language = nullptr;
  } else {
    state->current_language = language;
    state->language_set_at = input_count;
  }
}

// Records a word of the input-item role in the input list.
void record_input_word(const char *word, const char *next_word, const WordClass &word_class,
                       const SecondPassState *state) {
  switch (word_class.kind) {
    case WordKind::LINKER_PIECES:
      for_each_comma_piece(word_class.attached,
                           [](const char *piece) { add_input_item(piece, "*"); });
      break;
    case WordKind::LINKER_WORD:
      add_input_item(next_word, "*");
      break;
    case WordKind::LINKER_OPTION:
      add_input_item("-O", "*");
      add_input_item(next_word, "*");
      break;
    case WordKind::LIBRARY:
      add_input_item(word, "*");
      break;
    default:
      if (!is(word, "-") && !os_can_read(word)) {
        report_errno(word);
        ++failure_count;
      } else {
        add_input_item(word, state->current_language);
        if (!first_input) {
          first_input = word;
        }
      }
      break;
  }
}

// Records the word in the switch table or the input list, or takes its
// language; a missing separate argument has been reported already.
void record_word(const char *word, const char *next_word, const WordClass &word_class,
                 SecondPassState *state) {
  switch (word_role(word_class.kind)) {
    case WordRole::FIRST_PASS_ONLY:
      break;
    case WordRole::INPUT_ITEM:
      record_input_word(word, next_word, word_class, state);
      break;
    case WordRole::SWITCH_ENTRY:
      if (word_class.kind == WordKind::PLUS_E_SWITCH) {
        add_switch({word, nullptr, 0, 0});
      } else if (word_class.kind == WordKind::PIPE && keep_temps) {
        report_error("Warning: -pipe ignored since -save-temps specified");
      } else {
        record_switch(word, word_class.arguments ? next_word : nullptr);
      }
      break;
    case WordRole::SECOND_PASS_ONLY:
      set_language(word_class.arguments ? next_word : word_class.attached, state);
      break;
  }
}

// The second pass: fills the switch table and the input list, sized in
// advance by the first pass, and reports the missing arguments of the
// switches and "-x" (those of the other words ended the first pass).
void second_pass(int argc, const char *const *argv, SecondPassState *state) {
  for_each_word(
      argc, argv, [](WordKind) { return true; },
      [state](const char *word, const char *next_word, const WordClass &word_class) {
        record_word(word, next_word, word_class, state);
      });
}

}  // namespace

const char *last_output_name() {
  const char *name = nullptr;
  for (int32_t i = 0; i < switch_count; ++i) {
    const SwitchEntry &entry = switch_table[i];
    if (entry.text[0] != 'o') {
      continue;
    }
    if (entry.text[1] != '\0') {
      name = entry.text + 1;
    } else if (entry.arg_list && entry.arg_list[0]) {
      name = entry.arg_list[0];
    }
  }
  return name;
}

void scan_command_line(int argc, const char *const *argv) {
  switch_count = 0;
  input_count = 0;
  // Kept with the spec list's texts, which its reset releases.
  run_version = keep_specs_text(driver_version, std::strcspn(driver_version, " "));
  add_environment_prefixes();

  normalize_long_options(&argc, &argv);

  FirstPassState first = {false, false, 0, specs_file_requests};
  while (first.specs_tail && first.specs_tail->next) {
    first.specs_tail = first.specs_tail->next;
  }
  first_pass(argc, argv, &first);
  // "--help" with nothing to compile asks for the usage; with input files it
  // stays the switch the translation made of it.
  if (help_word_given && input_count == 0) {
    print_usage();
    exit_after_answer();
  }
  if (first.saw_c && first.saw_o && first.plain_input_count > 1) {
    stop_with_error("cannot specify -o with -c and multiple compilations");
  }

  add_driver_directory_prefix();

  const int32_t switches_counted = switch_count;
  const int32_t inputs_counted = input_count;
  scan.switch_storage.clear();
  scan.input_storage.clear();
  scan.switch_storage.reserve(static_cast<std::size_t>(switches_counted) + 1);
  scan.input_storage.reserve(static_cast<std::size_t>(inputs_counted) + 1);
  switch_count = 0;
  input_count = 0;

  SecondPassState second = {nullptr, -1};
  second_pass(argc, argv, &second);
  if (second.language_set_at == input_count && second.current_language) {
    report_error("Warning: `-x %s' after last input file has no effect", second.current_language);
  }

  // The first pass may count a word the second does not record (an
  // unreadable input, a "-pipe" under -save-temps), never the other way
  // round: more would mean the two passes read the words differently.
  if (switch_count > switches_counted || input_count > inputs_counted) {
    stop_with_error("internal error: %d switches and %d inputs counted, %d and %d recorded",
                    static_cast<int>(switches_counted), static_cast<int>(inputs_counted),
                    static_cast<int>(switch_count), static_cast<int>(input_count));
  }
  scan.switch_storage.push_back({nullptr, nullptr, 0, 0});
  scan.input_storage.push_back({nullptr, nullptr});
  switch_table = scan.switch_storage.data();
  input_list = scan.input_storage.data();
  index_command_line();
}

bool is_linker_word(const InputItem &item) {
  return item.input_language && std::strcmp(item.input_language, "*") == 0;
}

void index_command_line() {
  CommandLineIndex index;
  index.last_switch.reserve(static_cast<std::size_t>(switch_count > 0 ? switch_count : 0));
  for (int32_t i = 0; i < switch_count; ++i) {
    const char *text = switch_table[i].text;
    index.last_switch[text] = i;
    if (text[0] == 'O') {
      index.last_o_switch = i;
    }
  }
  for (int32_t i = 0; i < input_count; ++i) {
    const InputItem &item = input_list[i];
    if (is_linker_word(item)) {
      continue;
    }
    if (std::strcmp(item.file_name, "-") == 0) {
      index.reads_standard_input = true;
    } else {
      index.input_files.emplace(item.file_name, item.file_name);
    }
  }
  command_line_index = std::move(index);
}
