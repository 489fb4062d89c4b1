// The escapes of spec text: what follows a "%". Each escape adds text to the
// word in progress, pushes whole arguments, marks the word in progress, or
// hands over to the groups (groups.cpp) and the references (references.cpp).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmdline/scan.h"
#include "cmdline/target_options.h"
#include "exec/temp_files.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "interp/overwrite_check.h"
#include "multilib/multilib.h"
#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "platform/path_rules.h"
#include "specs/spec_chain.h"
#include "specs/version_number.h"
#include "support/diagnostics.h"
#include "support/text.h"

EscapesState escapes_state;

namespace {

// Expands a text literally and then a blank: exactly one argument per entry.
void output_word(const char *text) {
  expand_spec(text, LITERAL_TEXT);
  end_word();
}

void output_words(const std::vector<const char *> &entries) {
  for (const char *entry : entries) {
    output_word(entry);
  }
}

void output_words(const std::vector<std::string> &entries) {
  for (const std::string &entry : entries) {
    output_word(entry.c_str());
  }
}

void append_stem() {
  if (current_input.leaf) {
    append_to_word(current_input.leaf, static_cast<std::size_t>(current_input.stem_length));
  } else {
    append_to_word("", 0);
  }
}

// "%B": the output's name without its suffix, for a file named after the
// output (a dependency file beside the object): the last -o file with the
// suffix of its leaf dropped and its directory kept, or, without -o or with
// "-o -", the input's base name as "%b" gives it.
void append_output_stem() {
  const char *name = last_output_name();
  if (!name || std::strcmp(name, "-") == 0) {
    append_stem();
    return;
  }
  const char *leaf = path_leaf(name);
  append_to_word(name, static_cast<std::size_t>(leaf - name) + stem_length(leaf));
}

// "%g", "%u" and "%U". position points just after the letter.
void expand_temp_name(char letter, const char **position, const char *end) {
  if (keep_temps) {
    // The suffix that follows stays in the text and is expanded normally.
    // The kept file is named after the input, so it may be an input itself.
    append_stem();
    word_in_progress.marks.temp = false;
    word_in_progress.marks.written = true;
    return;
  }
  const char *key = *position;
  const char *p = key;
  while (p != end) {
    if (*p == '.' || is_ascii_letter(*p)) {
      ++p;
    } else if (*p == '%' && end - p >= 2 && p[1] == 'O') {
      p += 2;
    } else {
      break;
    }
  }
  *position = p;
  auto key_length = static_cast<int32_t>(p - key);
  int per_use = letter == 'g' ? 0 : 1;

  TempNameSlot *slot = escapes_state.temp_name_slots;
  for (; slot; slot = slot->next_slot) {
    if (slot->suffix_key_length == key_length && slot->per_use == per_use &&
        std::memcmp(slot->suffix_key, key, static_cast<std::size_t>(key_length)) == 0) {
      break;
    }
  }
  if (!slot || letter == 'u') {
    if (!slot) {
      slot = static_cast<TempNameSlot *>(checked_alloc(sizeof(TempNameSlot)));
      slot->suffix_key = copy_substring(key, static_cast<std::size_t>(key_length)).release();
      slot->suffix_key_length = key_length;
      slot->per_use = per_use;
      slot->temp_path = nullptr;
      slot->next_slot = escapes_state.temp_name_slots;
      escapes_state.temp_name_slots = slot;
    }
    // A reserved, never repeated name, already on the always-delete list.
    if (++spec_run.fresh_temp_names > MAX_FRESH_TEMP_NAMES_PER_SPEC) {
      spec_run.fresh_temp_names = 0;
      stop_with_spec_error("spec asks for more than %d temporary files",
                           MAX_FRESH_TEMP_NAMES_PER_SPEC);
    }
    // A "%u" that asks again replaces the slot's name, whose file stays on
    // the always list under a copy of that list's own.
    std::free(const_cast<char *>(slot->temp_path));
    slot->temp_path = reserve_temp_name().release();
    slot->temp_path_length = static_cast<int32_t>(std::strlen(slot->temp_path));
  }
  append_to_word(slot->temp_path, static_cast<std::size_t>(slot->temp_path_length));
  word_in_progress.marks.temp = true;
}

void expand_output_names() {
  if (!current_input.output_names) {
    return;
  }
  for (int32_t i = 0; i < input_count; ++i) {
    // An input whose spec has not run yet has no name to give.
    if (current_input.output_names[i]) {
      push_arg(current_input.output_names[i]);
    }
  }
}

// "%x{text}". Returns true when the option was recorded before, which ends
// the current level.
bool record_x_option(const char **position, const char *end) {
  const char *p = *position;
  if (p == end || *p != '{') {
    stop_with_spec_error("spec escape `%%x' must be followed by `{'");
  }
  const char *text = p + 1;
  const char *close =
      static_cast<const char *>(std::memchr(text, '}', static_cast<std::size_t>(end - text)));
  if (!close) {
    stop_with_spec_error("spec escape `%%x{' has no closing `}'");
  }
  *position = close + 1;
  std::string_view option(text, static_cast<std::size_t>(close - text));
  for (const std::string &recorded : escapes_state.x_options) {
    if (recorded == option) {
      return true;
    }
  }
  escapes_state.x_options.emplace_back(option);
  return false;
}

// One "-L" argument made of the pieces, the last one optionally without a
// trailing separator.
void emit_library_dir(const char *first, const char *second, const char *third, bool trim_last) {
  expand_spec("-L", SPEC_TEXT);
  const char *pieces[] = {first, second, third};
  const char *last = third ? third : second ? second : first;
  for (const char *piece : pieces) {
    if (!piece) {
      continue;
    }
    std::size_t n = std::strlen(piece);
    if (piece == last && trim_last && n > 0 && is_path_separator(piece[n - 1])) {
      --n;
    }
    expand_spec(TextSpan{piece, piece + n}, LITERAL_TEXT, TextSpan{nullptr, nullptr});
  }
  end_word();
}

void expand_library_dirs() {
  const char *machine = machine_version_dir;
  for (PrefixEntry *entry = startfile_prefixes.head; entry; entry = entry->next) {
    const char *prefix = entry->prefix_text;
    if (multilib_subdir) {
      if (machine) {
        std::string with_machine = std::string(prefix) + machine;
        if (is_usable_directory(with_machine.c_str(), multilib_subdir, true)) {
          emit_library_dir(prefix, machine, multilib_subdir, false);
        }
      }
      if (is_usable_directory(prefix, multilib_subdir, true)) {
        emit_library_dir(prefix, multilib_subdir, nullptr, false);
      }
    }
    if (machine && is_usable_directory(prefix, machine, true)) {
      emit_library_dir(prefix, machine, nullptr, true);
    }
    if (is_usable_directory(prefix, "", true)) {
      emit_library_dir(prefix, nullptr, nullptr, true);
    }
  }
}

void expand_include_dirs() {
  if (exec_prefix_from_env) {
    output_word("-iprefix");
    output_word(exec_prefix_from_env);
  }
  for (PrefixEntry *entry = include_prefixes.head; entry; entry = entry->next) {
    output_word("-isystem");
    output_word(entry->prefix_text);
  }
}

// The "{...}" body that must follow the escape letter.
TextSpan braced_body(char letter, const char **position, const char *end) {
  const char *open = *position;
  if (open == end || *open != '{') {
    stop_with_spec_error("spec escape `%%%c' must be followed by `{'", letter);
  }
  const char *close = closing_brace(open + 1, end);
  if (!close) {
    stop_with_spec_error("spec escape `%%%c{' has no closing `}'", letter);
  }
  *position = close + 1;
  return TextSpan{open + 1, close};
}

// The head of a braced body ("%k", "%j"): an optional "!", then a name that
// runs to the first ":". The name is empty when there is no ":" or nothing
// before it; rest is the text after the ":".
struct BodyHead {
  bool negated;
  std::string_view name;
  const char *rest;
};
BodyHead split_body_head(TextSpan body) {
  const char *p = body.begin;
  bool negated = p != body.end && *p == '!';
  if (negated) {
    ++p;
  }
  const char *colon =
      static_cast<const char *>(std::memchr(p, ':', static_cast<std::size_t>(body.end - p)));
  if (!colon) {
    return {negated, {}, body.end};
  }
  return {negated, std::string_view(p, static_cast<std::size_t>(colon - p)), colon + 1};
}

// A target as make reads it back: "$" doubled; a blank or a tab escaped
// with a backslash, and so is every backslash just before it; "#" escaped.
void append_make_quoted(std::string *out, const char *target) {
  for (const char *p = target; *p; ++p) {
    switch (*p) {
      case ' ':
      case '\t':
        for (const char *q = p; q != target && q[-1] == '\\'; --q) {
          out->push_back('\\');
        }
        out->push_back('\\');
        break;
      case '$':
        out->push_back('$');
        break;
      case '#':
        out->push_back('\\');
        break;
      default:
        break;
    }
    out->push_back(*p);
  }
}

// "%M": for every -MT and -MQ not marked handled, in command-line order, the
// words "-MT" and the target (the switch's argument, or the text after
// "-MT"/"-MQ" when it is joined), a target of -MQ quoted for make.
void expand_make_targets() {
  std::string quoted;
  for (int32_t i = 0; i < switch_count; ++i) {
    SwitchEntry &entry = switch_table[i];
    const char *text = entry.text;
    if (text[0] != 'M' || (text[1] != 'T' && text[1] != 'Q') || switch_is_handled(i)) {
      continue;
    }
    const char *target = text + 2;
    if (*target == '\0') {
      if (!entry.arg_list || !entry.arg_list[0]) {
        continue;
      }
      target = entry.arg_list[0];
    }
    entry.validated = 1;
    output_word("-MT");
    if (text[1] == 'Q') {
      quoted.clear();
      append_make_quoted(&quoted, target);
      append_to_word(quoted.data(), quoted.size());
    } else {
      append_to_word(target);
    }
    end_word();
  }
}

// "%T{X}": X when standard error is a terminal that shows colours (TERM
// set, and not "dumb").
bool standard_error_shows_colour() {
  if (!os_standard_error_is_terminal()) {
    return false;
  }
  const char *term = os_getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

// One rule of "%y{...}": its filter and its text.
struct WordRule {
  enum Kind { EXACT, PREFIX, WITH_NEXT } kind;
  std::string_view name;  // the word, or the prefix without its "*"
  bool has_text;
  TextSpan text;
};

// The rules of "%y{R;R;...}". Each is "FILTER" or "FILTER:TEXT"; FILTER is a
// word, a prefix ending in "*" ("*" alone: every word), or a word and ",*"
// (that word and the one after it). A ";" inside braces of a text belongs to
// the text.
std::vector<WordRule> parse_word_rules(TextSpan body) {
  std::vector<WordRule> rules;
  const char *p = body.begin;
  while (p != body.end) {
    const char *start = p;
    int depth = 0;
    const char *colon = nullptr;
    for (; p != body.end; ++p) {
      if (*p == '{') {
        ++depth;
      } else if (*p == '}') {
        --depth;
      } else if (*p == ':' && !colon && depth == 0) {
        colon = p;
      } else if (*p == ';' && depth == 0) {
        break;
      }
    }
    const char *filter_end = colon ? colon : p;
    std::string_view filter(start, static_cast<std::size_t>(filter_end - start));
    if (!filter.empty()) {
      WordRule rule{WordRule::EXACT, filter, colon != nullptr, TextSpan{colon ? colon + 1 : p, p}};
      if (filter.size() >= 2 && filter.substr(filter.size() - 2) == ",*") {
        rule.kind = WordRule::WITH_NEXT;
        rule.name = filter.substr(0, filter.size() - 2);
      } else if (filter.back() == '*') {
        rule.kind = WordRule::PREFIX;
        rule.name = filter.substr(0, filter.size() - 1);
      }
      rules.push_back(rule);
    } else if (colon) {
      stop_with_spec_error("spec escape `%%y' has a rule with no word before `:'");
    }
    if (p != body.end) {
      ++p;  // the ";"
    }
  }
  return rules;
}

// Drops the words pushed since count_before.
void drop_words_since(int32_t count_before) {
  arg_buffer.count = count_before;
  arg_buffer.items[count_before] = nullptr;
  while (!arg_buffer.written.empty() && arg_buffer.written.back() >= count_before) {
    arg_buffer.written.pop_back();
  }
}

// "%y{RULES}": the -Wa, words, each (or with WORD,* the word and the next)
// through the first rule that names it: its text, "%*" standing for the rest
// of the word after a prefix, or for the next word; a rule without a text
// writes the word as it is. The words of a word rule (no "*") that repeat
// what such a rule gave before are left out, as a program takes most
// options only once. A word that no rule names stops the spec.
int32_t expand_translated_assembler_words(const char **position, const char *end) {
  TextSpan body = braced_body('y', position, end);
  std::vector<WordRule> rules = parse_word_rules(body);
  std::unordered_set<std::string> given;
  const std::size_t count = asm_passthrough.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view word(asm_passthrough[i]);
    const WordRule *rule = nullptr;
    TextSpan tail{nullptr, nullptr};
    for (const WordRule &candidate : rules) {
      if (candidate.kind == WordRule::EXACT && word == candidate.name) {
        rule = &candidate;
      } else if (candidate.kind == WordRule::PREFIX && word.starts_with(candidate.name)) {
        rule = &candidate;
        tail = TextSpan{word.data() + candidate.name.size(), word.data() + word.size()};
      } else if (candidate.kind == WordRule::WITH_NEXT && word == candidate.name && i + 1 < count) {
        rule = &candidate;
        const char *next = asm_passthrough[i + 1];
        tail = TextSpan{next, next + std::strlen(next)};
      }
      if (rule) {
        break;
      }
    }
    if (!rule) {
      report_error("unsupported argument `%s' to option `-Wa,'", asm_passthrough[i]);
      return -1;
    }
    int32_t count_before = arg_buffer.count;
    if (rule->has_text) {
      int32_t status = expand_spec(rule->text, SPEC_TEXT, tail);
      if (status != 0) {
        return status;
      }
      end_word();
    } else {
      output_word(asm_passthrough[i]);
      if (rule->kind == WordRule::WITH_NEXT) {
        output_word(asm_passthrough[i + 1]);
      }
    }
    if (rule->kind == WordRule::WITH_NEXT) {
      ++i;
    }
    if (rule->kind == WordRule::EXACT && arg_buffer.count > count_before) {
      std::string words;
      for (int32_t k = count_before; k < arg_buffer.count; ++k) {
        words.append(arg_buffer.items[k]).push_back('\0');
      }
      if (!given.insert(words).second) {
        drop_words_since(count_before);
      }
    }
  }
  return 0;
}

// The kinds of "%k{S:KINDS:X}": KIND;KIND;..., each kind the names that
// stand for it, NAME,NAME,... (the kind's own name and its groups').
std::vector<std::vector<std::string_view>> parse_list_kinds(std::string_view text) {
  std::vector<std::vector<std::string_view>> kinds;
  while (!text.empty()) {
    std::size_t semicolon = text.find(';');
    std::string_view kind = text.substr(0, semicolon);
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    std::vector<std::string_view> names;
    while (!kind.empty()) {
      std::size_t comma = kind.find(',');
      std::string_view name = kind.substr(0, comma);
      kind = comma == std::string_view::npos ? std::string_view() : kind.substr(comma + 1);
      if (!name.empty()) {
        names.push_back(name);
      }
    }
    if (!names.empty()) {
      kinds.push_back(std::move(names));
    }
  }
  return kinds;
}

// Calls visit(word, given) for every word of the comma-separated values of
// the switches that begin with option (given: true) or with its opposite
// (false), in command-line order, an empty word included.
template <typename Visit>
void for_each_list_word(std::string_view option, const std::string &opposite, bool with_opposite,
                        Visit visit) {
  for (int32_t i = 0; i < switch_count; ++i) {
    SwitchEntry &entry = switch_table[i];
    std::string_view text(entry.text);
    bool given = text.starts_with(option);
    if (!given && !(with_opposite && text.starts_with(opposite))) {
      continue;
    }
    entry.validated = 1;
    std::string_view words = text.substr(given ? option.size() : opposite.size());
    while (true) {
      std::size_t comma = words.find(',');
      visit(words.substr(0, comma), given);
      if (comma == std::string_view::npos) {
        break;
      }
      words = words.substr(comma + 1);
    }
  }
}

// "%k{S:KINDS:X}" and "%k{!S:KINDS:X}": X when some kind is on (with "!":
// none is). A kind is on when, of the words of -S and of its opposite that
// name it (its names), taken in command-line order, the last one is in a
// -S; with none of them given it is off. "%k{S:KINDS}" without X checks
// the words of -S: each must be one of the names, or the spec stops with
// "unsupported argument `WORD' to option `-S'".
int32_t expand_list_option(const char **position, const char *end, TextSpan matched_tail) {
  TextSpan body = braced_body('k', position, end);
  BodyHead head = split_body_head(body);
  if (head.name.empty()) {
    stop_with_spec_error("spec escape `%%k' must name an option before `:'");
  }
  bool negated = head.negated;
  std::string_view option = head.name;
  const char *kinds_begin = head.rest;
  const char *kinds_end = static_cast<const char *>(
      std::memchr(kinds_begin, ':', static_cast<std::size_t>(body.end - kinds_begin)));
  bool check_only = kinds_end == nullptr;
  if (check_only) {
    kinds_end = body.end;
  }
  std::vector<std::vector<std::string_view>> kinds = parse_list_kinds(
      std::string_view(kinds_begin, static_cast<std::size_t>(kinds_end - kinds_begin)));
  std::string opposite = opposite_list_option(option);
  if (check_only) {
    if (negated) {
      stop_with_spec_error("spec escape `%%k{!' needs a text after the kinds");
    }
    std::string unknown;
    bool found = false;
    for_each_list_word(option, opposite, false, [&](std::string_view word, bool) {
      if (found) {
        return;
      }
      for (const auto &names : kinds) {
        for (std::string_view name : names) {
          if (name == word) {
            return;
          }
        }
      }
      found = true;
      unknown = word;
    });
    if (found) {
      report_error("unsupported argument `%s' to option `-%.*s'", unknown.c_str(),
                   static_cast<int>(option.size()), option.data());
      return -1;
    }
    return 0;
  }
  // 0: not named yet, 1: the last name came from -S, -1: from its opposite.
  std::vector<int> state(kinds.size(), 0);
  for_each_list_word(option, opposite, true, [&](std::string_view word, bool given) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      for (std::string_view name : kinds[k]) {
        if (name == word) {
          state[k] = given ? 1 : -1;
          break;
        }
      }
    }
  });
  bool on = false;
  for (int s : state) {
    on = on || s == 1;
  }
  if (on == negated) {
    return 0;
  }
  return expand_spec(TextSpan{kinds_end + 1, body.end}, SPEC_TEXT, matched_tail);
}

// "%j{S,T,...:X}": X when S is given and none of T, ... after its last
// place (S is the last given of them all); "%j{!S,T,...:X}" when it is not.
int32_t expand_last_of_switches(const char **position, const char *end, TextSpan matched_tail) {
  TextSpan body = braced_body('j', position, end);
  BodyHead head = split_body_head(body);
  if (head.name.empty()) {
    stop_with_spec_error("spec escape `%%j' must name switches before `:'");
  }
  bool negated = head.negated;
  std::vector<std::string_view> names;
  std::string_view list = head.name;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    names.push_back(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  // The name of the last switch given that is one of them: its index in names
  // (the first of equal names).
  std::size_t last = names.size();
  int32_t last_place = -1;
  const auto &places = command_line_index.last_switch;
  for (std::size_t n = 0; n < names.size(); ++n) {
    auto found = places.find(names[n]);
    if (found != places.end() && found->second > last_place) {
      last_place = found->second;
      last = n;
    }
  }
  if ((last == 0) == negated) {
    return 0;
  }
  return expand_spec(TextSpan{head.rest, body.end}, SPEC_TEXT, matched_tail);
}

[[noreturn]] void unreadable_version() {
  // A specs file's "version" entry may hold anything, a line feed too.
  stop_with_spec_error("version `%s' has no number for `%%v'",
                       shown_on_one_line(run_version ? run_version : "").c_str());
}

// "%v1" and "%v2": the major or the minor number of run_version.
void expand_version_number(const char **position, const char *end) {
  if (*position == end) {
    stop_with_spec_error("spec escape `%%v' must be followed by a digit");
  }
  bool minor = *(*position)++ == '2';
  // "2." (a form -V takes) has a minor number of no digits: nothing is
  // appended.
  VersionParts version = parse_version(run_version ? run_version : "");
  if (!(minor ? minor_is_readable(version) : major_is_readable(version))) {
    unreadable_version();
  }
  std::string_view number = minor ? version.minor : version.major;
  append_to_word(number.data(), number.size());
}

// The name kiv was run under, as "%N" compares it: argv[0] after its last
// separator (program_name), without a ".exe" (in any case) at its end.
std::string_view run_name() {
  std::string_view name = program_name ? program_name : "";
  constexpr std::string_view exe = ".exe";
  if (name.size() > exe.size()) {
    std::string_view tail = name.substr(name.size() - exe.size());
    bool is_exe = true;
    for (std::size_t i = 0; i < exe.size(); ++i) {
      char c = tail[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != exe[i]) {
        is_exe = false;
      }
    }
    if (is_exe) {
      name.remove_suffix(exe.size());
    }
  }
  return name;
}

// "%N{TEXT:BODY}" and "%N{!TEXT:BODY}": the body, as spec text, when the name
// kiv was run under ends with TEXT (does not, with "!"). TEXT runs to the
// first ":"; the body to the "}" that closes the group, braces counted as in
// a group. position points just after the "N". Returns the position after
// the "}", or null when the body failed.
const char *expand_name_group(const char *position, const char *end) {
  const char *p = position;
  if (p == end || *p != '{') {
    stop_with_spec_error("spec escape `%%N' must be followed by `{'");
  }
  const char *start = ++p;
  bool negated = p != end && *p == '!';
  if (negated) {
    ++p;
  }
  const char *text = p;
  while (p != end && *p != ':' && *p != '}' && *p != '{') {
    ++p;
  }
  if (p == end || *p != ':') {
    stop_with_spec_error("spec escape `%%N{%.*s' needs `:' and a body", static_cast<int>(p - start),
                         start);
  }
  std::string_view wanted(text, static_cast<std::size_t>(p - text));
  const char *body = p + 1;
  // TEXT holds no brace: the body's braces are all there is to count.
  const char *close = closing_brace(body, end);
  if (!close) {
    stop_with_spec_error("spec escape `%%N{%.*s' has no closing `}'", static_cast<int>(p - start),
                         start);
  }
  if (run_name().ends_with(wanted) != negated) {
    if (expand_spec(TextSpan{body, close}, SPEC_TEXT, TextSpan{nullptr, nullptr}) != 0) {
      return nullptr;
    }
  }
  return close + 1;
}

}  // namespace

std::string opposite_list_option(std::string_view option) {
  constexpr std::string_view negation = "no-";
  std::string opposite(option.substr(0, 1));
  if (option.substr(1, negation.size()) == negation) {
    opposite += option.substr(1 + negation.size());
  } else {
    opposite += negation;
    opposite += option.substr(1);
  }
  return opposite;
}

const char *closing_brace(const char *inside, const char *end) {
  int depth = 1;
  for (const char *p = inside; p != end; ++p) {
    if (*p == '{') {
      ++depth;
    } else if (*p == '}' && --depth == 0) {
      return p;
    }
  }
  return nullptr;
}

int32_t expand_escape(const char **position, const char *end, TextSpan matched_tail,
                      bool *end_level) {
  char letter = *(*position)++;
  switch (letter) {
    case '%':
      append_to_word("%", 1);
      return 0;
    case 'b':
      append_stem();
      return 0;
    case 'B':
      append_output_stem();
      return 0;
    case 'i':
      append_to_word(current_input.name ? current_input.name : "",
                     current_input.name ? static_cast<std::size_t>(current_input.name_length) : 0);
      return 0;
    case 'd':
      word_in_progress.marks.temp = true;
      return 0;
    case 'w':
      word_in_progress.marks.is_output = true;
      return 0;
    case 's':
      word_in_progress.marks.lookup = true;
      return 0;
    case 'g':
    case 'u':
    case 'U':
      expand_temp_name(letter, position, end);
      return 0;
    case 'O':
      append_to_word(zomf_given ? ".obj" : ".o");
      return 0;
    case 'o':
      expand_output_names();
      return 0;
    case 'W': {
      if (*position == end || **position != '{') {
        stop_with_spec_error("spec escape `%%W' must be followed by `{'");
      }
      int32_t count_before = arg_buffer.count;
      const char *after = expand_brace_group(*position + 1, end);
      if (!after) {
        return -1;
      }
      *position = after;
      // The file the last word names ("-o FILE", "-oFILE") is the output:
      // deleted should the compilation fail, unless it is an input or no
      // file ("-", standard output).
      if (arg_buffer.count > count_before) {
        const char *output = written_file_of_last(arg_buffer.items, count_before, arg_buffer.count);
        if (names_a_file(output) && !names_input_file(output)) {
          note_temp_file(output, DELETE_ON_FAILURE);
        }
      }
      return 0;
    }
    case '{': {
      const char *after = expand_brace_group(*position, end);
      if (!after) {
        return -1;
      }
      *position = after;
      return 0;
    }
    case 'N': {
      const char *after = expand_name_group(*position, end);
      if (!after) {
        return -1;
      }
      *position = after;
      return 0;
    }
    case '<': {
      // Writes nothing: the named switches are handled, and the forms that
      // write switches later in this run pass them over.
      const char *name = *position;
      const char *after = handled_name_end(name, end);
      if (after == name) {
        stop_with_spec_error("spec escape `%%<' must be followed by a switch");
      }
      mark_switches_handled(name, static_cast<std::size_t>(after - name));
      *position = after;
      return 0;
    }
    case 'x':
      if (record_x_option(position, end)) {
        *end_level = true;
      }
      return 0;
    case 'X':
      output_words(escapes_state.x_options);
      return 0;
    case 'Y':
      output_words(asm_passthrough);
      return 0;
    case 'y':
      return expand_translated_assembler_words(position, end);
    case 'M':
      expand_make_targets();
      return 0;
    case 'k':
      return expand_list_option(position, end, matched_tail);
    case 'j':
      return expand_last_of_switches(position, end, matched_tail);
    case 'r':
      word_in_progress.marks.absolute = true;
      return 0;
    case 'T': {
      TextSpan body = braced_body('T', position, end);
      return standard_error_shows_colour() ? expand_spec(body, SPEC_TEXT, matched_tail) : 0;
    }
    case 'Z':
      output_words(cpp_passthrough);
      return 0;
    case 'D':
      expand_library_dirs();
      return 0;
    case 'I':
      expand_include_dirs();
      return 0;
    case 'e': {
      const char *message = *position;
      const char *line_end = static_cast<const char *>(
          std::memchr(message, '\n', static_cast<std::size_t>(end - message)));
      if (!line_end) {
        line_end = end;
      }
      report_error("%.*s", static_cast<int>(line_end - message), message);
      *position = line_end;
      return -1;
    }
    case 'v':
      expand_version_number(position, end);
      return 0;
    case '*':
      // Outside a group that matched a prefix there is no tail: only the blank.
      if (matched_tail.begin) {
        expand_spec(matched_tail, LITERAL_TEXT, TextSpan{nullptr, nullptr});
      }
      end_word();
      return 0;
    case '|':
      if (word_in_progress.piped_input) {
        append_to_word("-", 1);
      }
      return 0;
    case '1':
    case '2':
    case 'a':
    case 'A':
    case 'c':
    case 'C':
    case 'E':
    case 'l':
    case 'L':
    case 'G':
    case 'S':
      return expand_spec_variable(letter);
    case 'p':
      return expand_predefines(false);
    case 'P':
      return expand_predefines(true);
    case '(':
    case '[':
      --*position;
      return expand_named_reference(position, end);
    default:
      // A control character would break the one-line message; name its code.
      if (static_cast<unsigned char>(letter) <= ' ' || letter == '\x7f') {
        stop_with_spec_error("unknown spec escape: `%%' followed by character code %d",
                             static_cast<unsigned char>(letter));
      }
      stop_with_spec_error("unknown spec escape `%%%c'", letter);
  }
}

void forget_temp_name_slots() {
  // The slots own their keys and names; the temporary-file lists keep
  // copies of their own.
  while (TempNameSlot *slot = escapes_state.temp_name_slots) {
    escapes_state.temp_name_slots = slot->next_slot;
    std::free(const_cast<char *>(slot->suffix_key));
    std::free(const_cast<char *>(slot->temp_path));
    std::free(slot);
  }
}

void reset_escapes_state() {
  forget_temp_name_slots();
  escapes_state = {};
  forget_input_identities();
}
