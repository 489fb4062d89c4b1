#include "paths/prefix_list.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

struct PrefixLists {
  PrefixList exec = {nullptr, 0, "exec"};
  PrefixList startfile = {nullptr, 0, "startfile"};
  PrefixList include = {nullptr, 0, "include"};
  // The entries insert_prefix made and their texts (made with the first).
  GrowArena entries = {};
  bool entries_ready = false;
};
PrefixLists prefix_lists;

}  // namespace

PrefixList &exec_prefixes = prefix_lists.exec;
PrefixList &startfile_prefixes = prefix_lists.startfile;
PrefixList &include_prefixes = prefix_lists.include;

void reset_prefix_lists_state() {
  if (prefix_lists.entries_ready) {
    arena_release_all(&prefix_lists.entries);
  }
  prefix_lists = {};
}

namespace {

constexpr const char PLACEHOLDER_ROOT[] = "/vyx/dummy";
constexpr std::size_t PLACEHOLDER_LENGTH = sizeof PLACEHOLDER_ROOT - 1;

// A root variable whose value starts with another reference is expanded
// again. A value that leads back to itself (KIV_ROOT set to "@KIV") would
// expand forever, so the expansion stops with a fatal error once this many
// references have been expanded for one prefix; no sensible installation
// chains anywhere near this many root variables.
constexpr int MAX_ROOT_EXPANSIONS = 32;

// Replaces the "@NAME" or "$NAME" reference at the start of the text by the
// value of its variable ("NAME_ROOT" for "@", "NAME" itself for "$").
void expand_leading_reference(std::string *text, int expansions_done) {
  std::size_t name_end = 1;
  while (name_end < text->size() && !is_path_separator((*text)[name_end])) {
    ++name_end;
  }
  std::string variable = text->substr(1, name_end - 1);
  if ((*text)[0] == '@') {
    variable += "_ROOT";
  }
  if (expansions_done >= MAX_ROOT_EXPANSIONS) {
    stop_with_error("root variable `%s' refers back to itself", variable.c_str());
  }
  const char *value = os_getenv(variable.c_str());
  std::size_t value_length;
  if (!value) {
    value = PLACEHOLDER_ROOT;
    value_length = PLACEHOLDER_LENGTH;
  } else {
    value_length = std::strlen(value);
    if (value_length > 0 && is_path_separator(value[value_length - 1])) {
      --value_length;
    }
  }
  text->replace(0, name_end, value, value_length);
}

PrefixEntry *last_entry(PrefixList *list) {
  if (list->tail && !list->tail->next) {
    return list->tail;
  }
  PrefixEntry *entry = list->head;
  while (entry->next) {
    entry = entry->next;
  }
  return entry;
}

// The prefix with its root resolved, before the separators are written.
std::string resolved_prefix(const char *prefix, const char *key) {
  std::string text;
  if (key && std::strncmp(prefix, PLACEHOLDER_ROOT, PLACEHOLDER_LENGTH) == 0) {
    if (key[0] != '$') {
      text = "@";
    }
    text += key;
    text += prefix + PLACEHOLDER_LENGTH;
    for (int expansions = 0; !text.empty() && (text[0] == '@' || text[0] == '$'); ++expansions) {
      expand_leading_reference(&text, expansions);
    }
  } else {
    text = prefix;
  }
  return text;
}

GrowArena *entry_arena() {
  if (!prefix_lists.entries_ready) {
    arena_init(&prefix_lists.entries, 0, alignof(PrefixEntry), checked_alloc, std::free);
    prefix_lists.entries_ready = true;
  }
  return &prefix_lists.entries;
}

}  // namespace

OwnedText resolve_prefix_root(const char *prefix, const char *key) {
  std::string text = resolved_prefix(prefix, key);
  OwnedText result = copy_substring(text.data(), text.size());
  write_separators(result.get());
  return result;
}

void insert_prefix(PrefixList *list, const char *prefix, const char *key, bool at_front,
                   int *used_flag) {
  std::string resolved = resolved_prefix(prefix, key);
  GrowArena *arena = entry_arena();
  char *text = arena_finish_string(arena, resolved.data(), resolved.size());
  write_separators(text);
  int32_t length = static_cast<int32_t>(resolved.size());
  if (length > list->longest_prefix) {
    list->longest_prefix = length;
  }

  const PrefixEntry made = {text, nullptr, used_flag};
  arena_append(arena, &made, sizeof made);
  auto *entry = reinterpret_cast<PrefixEntry *>(arena_finish_object(arena));
  if (used_flag) {
    *used_flag = 0;
  }

  if (!list->head) {
    list->head = entry;
    list->tail = entry;
  } else if (at_front) {
    list->tail = last_entry(list);
    entry->next = list->head;
    list->head = entry;
  } else {
    last_entry(list)->next = entry;
    list->tail = entry;
  }
}

void warn_unused_prefixes(PrefixList *list) {
  for (PrefixEntry *entry = list->head; entry; entry = entry->next) {
    if (entry->used_flag && *entry->used_flag == 0) {
      report_error("file path prefix `%s' never used", entry->prefix_text);
      *entry->used_flag = 1;
    }
  }
}
