#include "cmdline/scan.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdline/long_options.h"
#include "cmdline/target_options.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"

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

int letter_arg_count(const char *text) {
  return text[0] != '\0' && text[1] == '\0' && std::strchr("DUoeTuImxLA", text[0]) ? 1 : 0;
}

int word_arg_count(const char *text) {
  static const char *const words[] = {
      "Tdata",   "Ttext",       "Tbss",
      "include", "imacros",     "aux-info",
      "idirafter", "iprefix",   "iwithprefix", "iwithprefixbefore", "isystem",
      "specs",   "Zstack",
  };
  for (const char *word : words) {
    if (std::strcmp(text, word) == 0) {
      return 1;
    }
  }
  if (DEPENDENCY_OPTIONS_TAKE_ARGUMENT && text[0] == 'M' &&
      (text[1] == 'F' || text[1] == 'T' || text[1] == 'Q') && text[2] == '\0') {
    return 1;
  }
  return 0;
}

namespace {

bool starts_with(const char *word, const char *prefix) {
  return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

bool is(const char *word, const char *text) { return std::strcmp(word, text) == 0; }

// What the second pass fills: the switch table and the input list. They grow
// as needed, so a word the second pass records that the first did not count
// can never run past them; the first pass's counts size them in advance, and
// builds with checks assert that they were enough.
std::vector<SwitchEntry> switch_storage;
std::vector<InputItem> input_storage;

}  // namespace

void reset_scan_state() {
  for (const SwitchEntry &entry : switch_storage) {
    std::free(entry.arg_list);
  }
  switch_storage = {};
  input_storage = {};
  while (specs_file_requests) {
    SpecsFileRequest *next = specs_file_requests->next;
    std::free(specs_file_requests);
    specs_file_requests = next;
  }
  switch_table = nullptr;
  switch_count = 0;
  input_list = nullptr;
  input_count = 0;
  asm_passthrough = {};
  cpp_passthrough = {};
  keep_temps = false;
  want_search_dirs = want_multi_lib = want_multi_directory = false;
  file_name_query = prog_name_query = nullptr;
  zomf_given = false;
  first_input = nullptr;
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

// The pieces of a "-Wa,", "-Wp," or "-Wl," word: the text after its first
// four characters cut at every comma, empty pieces included. The pieces live
// in one copy of that text, commas turned into zero bytes.
template <typename Visit>
void for_each_comma_piece(const char *word, Visit visit) {
  const char *tail = word + 4;
  char *pieces = copy_substring(tail, std::strlen(tail));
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

// The first pass: counts switches and input items, takes the settings and
// the "-B", "-b", "-V" options, answers the dump options, and stops early
// on missing arguments of the options it handles itself.
void first_pass(int argc, const char *const *argv, FirstPassState *state) {
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    const char *next_word = i + 1 < argc ? argv[i + 1] : nullptr;

    if (is(word, "-dumpspecs")) {
      install_builtin_specs();
      print_spec_list();
      exit_after_answer();
    } else if (is(word, "-dumpversion")) {
      answer_and_exit(target_version);
    } else if (is(word, "-dumpmachine")) {
      answer_and_exit(target_machine);
    } else if (is(word, "-print-search-dirs")) {
      want_search_dirs = true;
    } else if (is(word, "-print-libkiv-file-name")) {
      file_name_query = "libkiv.a";
    } else if (starts_with(word, "-print-file-name=")) {
      file_name_query = word + 17;
    } else if (starts_with(word, "-print-prog-name=")) {
      prog_name_query = word + 17;
    } else if (is(word, "-print-multi-lib")) {
      want_multi_lib = true;
    } else if (is(word, "-print-multi-directory")) {
      want_multi_directory = true;
    } else if (starts_with(word, "-Wa,")) {
      for_each_comma_piece(word, [](const char *piece) { asm_passthrough.push_back(piece); });
    } else if (starts_with(word, "-Wp,")) {
      for_each_comma_piece(word, [](const char *piece) { cpp_passthrough.push_back(piece); });
    } else if (word[0] == '+' && word[1] == 'e') {
      ++switch_count;
    } else if (starts_with(word, "-Wl,")) {
      for (const char *p = word + 3; *p; ++p) {
        if (*p == ',') {
          ++input_count;
        }
      }
    } else if (is(word, "-Xlinker")) {
      if (!next_word) {
        stop_with_error("argument to `-Xlinker' is missing");
      }
      ++input_count;
      ++i;
    } else if (is(word, "-Zlinker")) {
      if (!next_word) {
        stop_with_error("argument to `-Zlinker' is missing");
      }
      input_count += 2;
      ++i;
    } else if (starts_with(word, "-l")) {
      ++input_count;
    } else if (is(word, "-save-temps")) {
      keep_temps = true;
      ++switch_count;
    } else if (is(word, "-specs")) {
      if (!next_word) {
        stop_with_error("argument to `-specs' is missing");
      }
      add_specs_request(state, next_word);
      ++i;
    } else if (starts_with(word, "-specs=")) {
      if (word[7] == '\0') {
        stop_with_error("argument to `-specs=' is missing");
      }
      add_specs_request(state, word + 7);
    } else if (word[0] == '-' && word[1] != '\0') {
      switch (word[1]) {
        case 'b':
        case 'V':
          if (apply_target_option(word, next_word)) {
            ++i;
          }
          continue;
        case 'B':
          if (apply_prefix_option(word, next_word)) {
            ++i;
          }
          continue;
        case 'v':
          ++switch_count;
          if (word[2] == '\0') {
            ++verbose_level;
          }
          continue;
        case 'c':
          if (word[2] == '\0') {
            state->saw_c = true;
            ++switch_count;
            continue;
          }
          break;
        case 'o':
          state->saw_o = true;
          break;
        default:
          break;
      }
      ++switch_count;
      const char *text = word + 1;
      if ((letter_arg_count(text) || word_arg_count(text)) && next_word) {
        // A missing argument is reported by the second pass.
        ++i;
      }
      if (is(text, "Zomf")) {
        zomf_given = true;
      }
    } else {
      ++input_count;
      ++state->plain_input_count;
    }
  }
}

const char **single_argument_list(const char *argument) {
  const char **list = static_cast<const char **>(checked_alloc(2 * sizeof(const char *)));
  list[0] = argument;
  list[1] = nullptr;
  return list;
}

void add_input_item(const char *file_name, const char *language) {
  input_storage.push_back({file_name, language});
  ++input_count;
}

void add_switch(const SwitchEntry &entry) {
  switch_storage.push_back(entry);
  ++switch_count;
}

// Records "-" plus text in the switch table, taking the next word when the
// switch takes a separate argument. Returns whether that word was consumed.
bool record_switch(const char *word, const char *next_word) {
  SwitchEntry entry;
  const char *text = word + 1;
  bool consumed = false;
  entry.text = text;
  entry.arg_list = nullptr;
  if (word_arg_count(text) || letter_arg_count(text)) {
    if (!next_word) {
      stop_with_error("argument to `-%s' is missing", text);
    }
    entry.arg_list = single_argument_list(next_word);
    consumed = true;
  } else if (spec_switches_need_spaces && std::strchr(spec_switches_need_spaces, text[0])) {
    // The spec interpreter sees such a switch as its letter and, separately,
    // the rest of the text.
    entry.text = copy_substring(text, 1);
    entry.arg_list = single_argument_list(copy_substring(text + 1, std::strlen(text + 1)));
  }
  entry.live = 0;
  entry.validated = is(entry.text, "save-temps") ? 1 : 0;
  add_switch(entry);
  return consumed;
}

// The second pass: fills the switch table and the input list, sized in
// advance by the first pass, which consumed the same words.
void second_pass(int argc, const char *const *argv, SecondPassState *state) {
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    const char *next_word = i + 1 < argc ? argv[i + 1] : nullptr;

    if (starts_with(word, "-Wa,") || starts_with(word, "-Wp,")) {
      // Taken by the first pass.
    } else if (is(word, "-print-search-dirs") || is(word, "-print-libkiv-file-name") ||
               is(word, "-print-multi-lib") || is(word, "-print-multi-directory") ||
               starts_with(word, "-print-file-name=") || starts_with(word, "-print-prog-name=")) {
      // Taken by the first pass.
    } else if (word[0] == '+' && word[1] == 'e') {
      add_switch({word, nullptr, 0, 0});
    } else if (starts_with(word, "-Wl,")) {
      for_each_comma_piece(word, [](const char *piece) { add_input_item(piece, "*"); });
    } else if (is(word, "-Xlinker")) {
      add_input_item(next_word, "*");
      ++i;
    } else if (is(word, "-Zlinker")) {
      add_input_item("-O", "*");
      add_input_item(next_word, "*");
      ++i;
    } else if (starts_with(word, "-l")) {
      add_input_item(word, "*");
    } else if (is(word, "-specs")) {
      ++i;
    } else if (starts_with(word, "-specs=")) {
      // Taken by the first pass.
    } else if (keep_temps && is(word, "-pipe")) {
      report_error("Warning: -pipe ignored since -save-temps specified");
    } else if (word[0] == '-' && word[1] != '\0') {
      switch (word[1]) {
        case 'B':
        case 'b':
        case 'V':
          // Taken by the first pass; only the words it consumed are skipped.
          if (word[2] == '\0') {
            ++i;
          }
          break;
        case 'x': {
          const char *language = word + 2;
          if (word[2] == '\0') {
            if (!next_word) {
              stop_with_error("argument to `-x' is missing");
            }
            language = next_word;
            ++i;
          }
          if (is(language, "none")) {
            state->current_language = nullptr;
          } else {
            state->current_language = language;
            state->language_set_at = input_count;
          }
          break;
        }
        default:
          if (record_switch(word, next_word)) {
            ++i;
          }
          break;
      }
    } else if (!is(word, "-") && !os_can_read(word)) {
      report_errno(word);
      ++failure_count;
    } else {
      add_input_item(word, state->current_language);
      if (!first_input) {
        first_input = word;
      }
    }
  }
}

}  // namespace

void scan_command_line(int argc, const char *const *argv) {
  switch_count = 0;
  input_count = 0;
  run_version = copy_substring(driver_version, std::strcspn(driver_version, " "));
  add_environment_prefixes();

  normalize_long_options(&argc, &argv);

  FirstPassState first = {false, false, 0, specs_file_requests};
  while (first.specs_tail && first.specs_tail->next) {
    first.specs_tail = first.specs_tail->next;
  }
  first_pass(argc, argv, &first);
  if (first.saw_c && first.saw_o && first.plain_input_count > 1) {
    stop_with_error("cannot specify -o with -c and multiple compilations");
  }

  add_driver_directory_prefix();

  const int32_t switches_counted = switch_count;
  const int32_t inputs_counted = input_count;
  switch_storage.clear();
  input_storage.clear();
  switch_storage.reserve(static_cast<std::size_t>(switches_counted) + 1);
  input_storage.reserve(static_cast<std::size_t>(inputs_counted) + 1);
  switch_count = 0;
  input_count = 0;

  SecondPassState second = {nullptr, -1};
  second_pass(argc, argv, &second);
  if (second.language_set_at == input_count && second.current_language) {
    report_error("Warning: `-x %s' after last input file has no effect",
                 second.current_language);
  }

  // The first pass may count a word the second does not record ("-x", a
  // "-pipe" under -save-temps), never the other way round.
  assert(switch_count <= switches_counted && input_count <= inputs_counted);
  (void)switches_counted;
  (void)inputs_counted;
  switch_storage.push_back({nullptr, nullptr, 0, 0});
  input_storage.push_back({nullptr, nullptr});
  switch_table = switch_storage.data();
  input_list = input_storage.data();
}
