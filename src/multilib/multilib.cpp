#include "multilib/multilib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmdline/scan.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"
#include "support/text.h"

GrowArena multilib_arena;

namespace {

// One pair of multilib_matches: a switch as the user writes it and the
// option name the variant table uses for it. Both point into the text.
struct MultilibMatch {
  const char *given;
  std::size_t given_length;
  const char *canonical;
  std::size_t canonical_length;
  bool used;  // some recorded switch is exactly `given`
};

// The pairs of multilib_matches, built on the first query: the text is a
// spec, read after the scan.
struct MultilibState {
  std::vector<MultilibMatch> match_table;
  bool match_table_built = false;
  const char *subdir = nullptr;  // multilib_subdir
  std::string subdir_text;       // what a selected subdir points into
};
MultilibState multilib_state;

bool same_text(const char *a, std::size_t a_length, const char *b, std::size_t b_length) {
  return a_length == b_length && std::memcmp(a, b, a_length) == 0;
}

[[noreturn]] void stop_malformed(const char *variable, const char *problem, const char *piece,
                                 std::size_t piece_length) {
  stop_with_error("malformed multilib spec `%s': %s `%.*s'", variable, problem,
                  static_cast<int>(piece_length), piece);
}

// Splits multilib_matches at ";" into pairs; the given text runs to the first
// blank, the canonical name from after it to the ";" or the end of the text.
void build_match_table() {
  std::vector<MultilibMatch> &match_table = multilib_state.match_table;
  match_table.clear();
  const char *p = multilib_matches;
  while (*p) {
    const char *pair = p;
    const char *end = p;
    while (*end && *end != ';') {
      ++end;
    }
    const char *blank =
        static_cast<const char *>(std::memchr(pair, ' ', static_cast<std::size_t>(end - pair)));
    if (!blank) {
      stop_malformed("multilib_matches", "no blank in the pair", pair,
                     static_cast<std::size_t>(end - pair));
    }
    const char *canonical = blank + 1;
    if (std::memchr(canonical, ' ', static_cast<std::size_t>(end - canonical))) {
      stop_malformed("multilib_matches", "a blank inside the canonical name of the pair", pair,
                     static_cast<std::size_t>(end - pair));
    }
    match_table.push_back({pair, static_cast<std::size_t>(blank - pair), canonical,
                           static_cast<std::size_t>(end - canonical), false});
    p = *end ? end + 1 : end;
  }

  // Each switch counts for the first pair that names it exactly; whether
  // one is given is a lookup in the command line's index.
  std::unordered_set<std::string_view> named_before;
  for (MultilibMatch &match : match_table) {
    std::string_view given(match.given, match.given_length);
    match.used = named_before.insert(given).second &&
                 command_line_index.last_switch.find(given) != command_line_index.last_switch.end();
  }
  multilib_state.match_table_built = true;
}

// One entry of the variant table: the directory and the options between the
// blank after it and the ";".
struct MultilibEntry {
  const char *directory;
  std::size_t directory_length;
  const char *options;
  const char *options_end;
};

// Reads the entry at the cursor, skipping the line feeds before it, and moves
// the cursor past its ";". False at the end of the text.
bool next_multilib_entry(const char **cursor, MultilibEntry *entry) {
  const char *p = *cursor;
  while (*p == '\n') {
    ++p;
  }
  if (!*p) {
    *cursor = p;
    return false;
  }
  const char *start = p;
  while (*p && *p != ' ' && *p != ';') {
    ++p;
  }
  if (*p != ' ') {
    stop_malformed("multilib", "no blank after the directory of the entry", start,
                   static_cast<std::size_t>(p - start) + (*p ? 1 : 0));
  }
  entry->directory = start;
  entry->directory_length = static_cast<std::size_t>(p - start);
  entry->options = ++p;
  while (*p && *p != ';') {
    ++p;
  }
  if (!*p) {
    stop_malformed("multilib", "the text ends inside the entry", start,
                   static_cast<std::size_t>(p - start));
  }
  entry->options_end = p;
  *cursor = p + 1;
  return true;
}

// The next option of an entry, blanks between options skipped; false when the
// entry has no more.
bool next_option(const char **cursor, const char *end, const char **option, std::size_t *length) {
  const char *p = *cursor;
  while (p < end && *p == ' ') {
    ++p;
  }
  if (p == end) {
    *cursor = p;
    return false;
  }
  const char *start = p;
  while (p < end && *p != ' ') {
    ++p;
  }
  *option = start;
  *length = static_cast<std::size_t>(p - start);
  *cursor = p;
  return true;
}

bool has_default_plain_option(const MultilibEntry &entry) {
  const char *cursor = entry.options;
  const char *option;
  std::size_t length;
  while (next_option(&cursor, entry.options_end, &option, &length)) {
    if (option[0] != '!' && multilib_default_present(option, length)) {
      return true;
    }
  }
  return false;
}

bool entry_accepted(const MultilibEntry &entry) {
  const char *cursor = entry.options;
  const char *option;
  std::size_t length;
  while (next_option(&cursor, entry.options_end, &option, &length)) {
    bool negated = option[0] == '!';
    if (negated) {
      ++option;
      --length;
    }
    // A default option is on whatever the command line says.
    if (multilib_default_present(option, length)) {
      continue;
    }
    if (multilib_switch_used(option, length) == negated) {
      return false;
    }
  }
  return true;
}

}  // namespace

const char *&multilib_subdir = multilib_state.subdir;

bool multilib_switch_used(const char *option, std::size_t length) {
  if (!multilib_state.match_table_built) {
    build_match_table();
  }
  for (const MultilibMatch &match : multilib_state.match_table) {
    if (match.used && same_text(match.canonical, match.canonical_length, option, length)) {
      return true;
    }
  }
  return false;
}

bool multilib_default_present(const char *option, std::size_t length) {
  const char *p = multilib_defaults;
  for (;;) {
    while (is_blank(*p)) {
      ++p;
    }
    if (!*p) {
      return false;
    }
    const char *word = p;
    while (*p && *p != ' ' && *p != '\t') {
      ++p;
    }
    if (same_text(word, static_cast<std::size_t>(p - word), option, length)) {
      return true;
    }
  }
}

void select_multilib_dir() {
  multilib_subdir = nullptr;
  multilib_state.subdir_text.clear();
  const char *cursor = multilib;
  MultilibEntry entry;
  while (next_multilib_entry(&cursor, &entry)) {
    if (entry_accepted(entry)) {
      // "." is the top directory itself.
      if (!same_text(entry.directory, entry.directory_length, ".", 1)) {
        multilib_state.subdir_text.assign(entry.directory, entry.directory_length);
        multilib_subdir = multilib_state.subdir_text.c_str();
      }
      return;
    }
  }
}

void list_multilibs() {
  // A malformed table stops the driver before any line of it is written.
  const char *cursor = multilib;
  MultilibEntry entry;
  while (next_multilib_entry(&cursor, &entry)) {
  }

  cursor = multilib;
  const char *previous = nullptr;
  std::size_t previous_length = 0;
  while (next_multilib_entry(&cursor, &entry)) {
    bool repeated =
        previous && same_text(entry.directory, entry.directory_length, previous, previous_length);
    previous = entry.directory;
    previous_length = entry.directory_length;
    if (repeated || has_default_plain_option(entry)) {
      continue;
    }

    std::fwrite(entry.directory, 1, entry.directory_length, stdout);
    std::fputc(';', stdout);
    const char *options = entry.options;
    const char *option;
    std::size_t length;
    while (next_option(&options, entry.options_end, &option, &length)) {
      if (option[0] != '!') {
        std::fputc('@', stdout);
        std::fwrite(option, 1, length, stdout);
      }
    }
    const char *extra = multilib_extra;
    const char *extra_end = extra + std::strlen(extra);
    while (next_option(&extra, extra_end, &option, &length)) {
      std::fputc('@', stdout);
      std::fwrite(option, 1, length, stdout);
    }
    std::fputc('\n', stdout);
  }
}

void forget_multilib_state() { multilib_state = {}; }

void reset_multilib_state() {
  forget_multilib_state();
  arena_release_all(&multilib_arena);
}
