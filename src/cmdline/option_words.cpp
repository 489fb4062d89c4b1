#include "cmdline/option_words.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/path_rules.h"

namespace {

// How a row's name meets the text of a word after its "-".
enum class Match : uint8_t {
  WHOLE,  // the text is the name
  START,  // the text begins with the name; the rest is the attached text
};

// Where a row's count of separate arguments comes from.
enum class Arguments : uint8_t {
  AS_SWITCH,     // letter_arg_count and word_arg_count, as for any switch
  ONE,           // always the next word
  ONE_IF_ALONE,  // the next word when the name is the whole text
};

struct NamedWord {
  std::string_view name;  // after the leading "-"
  Match match;
  WordKind kind;
  Arguments arguments;
};

// Every word beginning with "-" that is more than a switch. Sorted by name,
// and no text matches two rows (both checked below), so a look-up needs only
// the rows that share the text's first letter, in any order.
constexpr NamedWord named_words[] = {
    {"###", Match::WHOLE, WordKind::SHOW_COMMANDS, Arguments::AS_SWITCH},
    {"-version", Match::WHOLE, WordKind::VERSION_ANSWER, Arguments::AS_SWITCH},
    {"B", Match::START, WordKind::PREFIX, Arguments::ONE_IF_ALONE},
    {"V", Match::START, WordKind::TARGET, Arguments::ONE_IF_ALONE},
    {"Wa,", Match::START, WordKind::ASSEMBLER_PIECES, Arguments::AS_SWITCH},
    {"Wl,", Match::START, WordKind::LINKER_PIECES, Arguments::AS_SWITCH},
    {"Wp,", Match::START, WordKind::PREPROCESSOR_PIECES, Arguments::AS_SWITCH},
    {"Xlinker", Match::WHOLE, WordKind::LINKER_WORD, Arguments::ONE},
    {"Zlinker", Match::WHOLE, WordKind::LINKER_OPTION, Arguments::ONE},
    {"Zomf", Match::WHOLE, WordKind::ZOMF, Arguments::AS_SWITCH},
    {"b", Match::START, WordKind::TARGET, Arguments::ONE_IF_ALONE},
    {"c", Match::WHOLE, WordKind::COMPILE_ONLY, Arguments::AS_SWITCH},
    {"dumpmachine", Match::WHOLE, WordKind::DUMP_MACHINE, Arguments::AS_SWITCH},
    {"dumpspecs", Match::WHOLE, WordKind::DUMP_SPECS, Arguments::AS_SWITCH},
    {"dumpversion", Match::WHOLE, WordKind::DUMP_VERSION, Arguments::AS_SWITCH},
    {"l", Match::START, WordKind::LIBRARY, Arguments::AS_SWITCH},
    {"o", Match::START, WordKind::OUTPUT, Arguments::AS_SWITCH},
    {"pipe", Match::WHOLE, WordKind::PIPE, Arguments::AS_SWITCH},
    {"print-file-name=", Match::START, WordKind::PRINT_FILE_NAME, Arguments::AS_SWITCH},
    {"print-libkiv-file-name", Match::WHOLE, WordKind::PRINT_LIBKIV_FILE_NAME,
     Arguments::AS_SWITCH},
    {"print-multi-directory", Match::WHOLE, WordKind::PRINT_MULTI_DIRECTORY, Arguments::AS_SWITCH},
    {"print-multi-lib", Match::WHOLE, WordKind::PRINT_MULTI_LIB, Arguments::AS_SWITCH},
    {"print-prog-name=", Match::START, WordKind::PRINT_PROG_NAME, Arguments::AS_SWITCH},
    {"print-search-dirs", Match::WHOLE, WordKind::PRINT_SEARCH_DIRS, Arguments::AS_SWITCH},
    {"save-temps", Match::WHOLE, WordKind::SAVE_TEMPS, Arguments::AS_SWITCH},
    {"specs", Match::WHOLE, WordKind::SPECS_FILE, Arguments::AS_SWITCH},
    {"specs=", Match::START, WordKind::SPECS_FILE, Arguments::AS_SWITCH},
    {"v", Match::WHOLE, WordKind::VERBOSE, Arguments::AS_SWITCH},
    {"x", Match::START, WordKind::LANGUAGE, Arguments::AS_SWITCH},
};

constexpr bool matches(const NamedWord &row, std::string_view text) {
  return row.match == Match::WHOLE ? text == row.name : text.starts_with(row.name);
}

constexpr bool no_text_matches_two_rows() {
  for (const NamedWord &a : named_words) {
    for (const NamedWord &b : named_words) {
      // A text that is b's name, or begins with it, also meets a.
      if (&a != &b &&
          (a.name == b.name || (a.match == Match::START && b.name.starts_with(a.name)))) {
        return false;
      }
    }
  }
  return true;
}

static_assert(std::is_sorted(std::begin(named_words), std::end(named_words),
                             [](const NamedWord &a, const NamedWord &b) {
                               return a.name < b.name;
                             }));
static_assert(no_text_matches_two_rows());

// The words of switches that take the next word; sorted for the search.
constexpr std::string_view argument_words[] = {
    "Tbss",    "Tdata",   "Ttext",   "Zstack",      "aux-info",          "idirafter", "imacros",
    "include", "iprefix", "isystem", "iwithprefix", "iwithprefixbefore", "specs",
};
static_assert(std::is_sorted(std::begin(argument_words), std::end(argument_words)));

// The same for the posix style only (HOST_OPTIONS_TAKE_ARGUMENT).
constexpr std::string_view host_argument_words[] = {"MF", "MQ", "MT", "iquote", "isysroot"};
static_assert(std::is_sorted(std::begin(host_argument_words), std::end(host_argument_words)));

// The letters of switches that take the next word when they stand alone.
constexpr std::string_view argument_letters = "DUoeTuImxLA";

const NamedWord *find_named_word(std::string_view text) {
  const NamedWord *end = std::end(named_words);
  const NamedWord *row = std::lower_bound(
      std::begin(named_words), end, text[0],
      [](const NamedWord &candidate, char letter) { return candidate.name[0] < letter; });
  for (; row != end && row->name[0] == text[0]; ++row) {
    if (matches(*row, text)) {
      return row;
    }
  }
  return nullptr;
}

int switch_argument_count(const char *text) {
  return letter_arg_count(text) || word_arg_count(text) ? 1 : 0;
}

}  // namespace

int letter_arg_count(const char *text) {
  return text[0] != '\0' && text[1] == '\0' &&
                 argument_letters.find(text[0]) != std::string_view::npos
             ? 1
             : 0;
}

int word_arg_count(const char *text) {
  if (std::binary_search(std::begin(argument_words), std::end(argument_words),
                         std::string_view(text))) {
    return 1;
  }
  if (HOST_OPTIONS_TAKE_ARGUMENT &&
      std::binary_search(std::begin(host_argument_words), std::end(host_argument_words),
                         std::string_view(text))) {
    return 1;
  }
  return 0;
}

WordClass classify_word(const char *word) {
  if (word[0] == '+' && word[1] == 'e') {
    return {WordKind::PLUS_E_SWITCH, 0, nullptr};
  }
  if (word[0] != '-' || word[1] == '\0') {
    return {WordKind::INPUT, 0, nullptr};
  }
  const char *text = word + 1;
  std::string_view text_view(text);
  const NamedWord *row = find_named_word(text_view);
  if (!row) {
    return {WordKind::SWITCH, switch_argument_count(text), nullptr};
  }
  int arguments = 0;
  switch (row->arguments) {
    case Arguments::AS_SWITCH:
      arguments = switch_argument_count(text);
      break;
    case Arguments::ONE:
      arguments = 1;
      break;
    case Arguments::ONE_IF_ALONE:
      arguments = text_view.size() == row->name.size() ? 1 : 0;
      break;
  }
  const char *attached = row->match == Match::START ? text + row->name.size() : nullptr;
  return {row->kind, arguments, attached};
}

WordRole word_role(WordKind kind) {
  switch (kind) {
    case WordKind::DUMP_SPECS:
    case WordKind::DUMP_VERSION:
    case WordKind::DUMP_MACHINE:
    case WordKind::VERSION_ANSWER:
    case WordKind::PRINT_SEARCH_DIRS:
    case WordKind::PRINT_LIBKIV_FILE_NAME:
    case WordKind::PRINT_FILE_NAME:
    case WordKind::PRINT_PROG_NAME:
    case WordKind::PRINT_MULTI_LIB:
    case WordKind::PRINT_MULTI_DIRECTORY:
    case WordKind::ASSEMBLER_PIECES:
    case WordKind::PREPROCESSOR_PIECES:
    case WordKind::SPECS_FILE:
    case WordKind::TARGET:
    case WordKind::PREFIX:
    case WordKind::SHOW_COMMANDS:
      return WordRole::FIRST_PASS_ONLY;
    case WordKind::LINKER_PIECES:
    case WordKind::LINKER_WORD:
    case WordKind::LINKER_OPTION:
    case WordKind::LIBRARY:
    case WordKind::INPUT:
      return WordRole::INPUT_ITEM;
    case WordKind::SWITCH:
    case WordKind::PLUS_E_SWITCH:
    case WordKind::VERBOSE:
    case WordKind::COMPILE_ONLY:
    case WordKind::OUTPUT:
    case WordKind::SAVE_TEMPS:
    case WordKind::ZOMF:
    case WordKind::PIPE:
      return WordRole::SWITCH_ENTRY;
    case WordKind::LANGUAGE:
      return WordRole::SECOND_PASS_ONLY;
  }
  return WordRole::SWITCH_ENTRY;
}

bool argument_checked_by_first_pass(WordKind kind) {
  WordRole role = word_role(kind);
  return role == WordRole::FIRST_PASS_ONLY || role == WordRole::INPUT_ITEM;
}
