#include "interp/validation.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "cmdline/scan.h"
#include "interp/interp_internal.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"

namespace {

// The switch filter of one group: the text after the markers up to the first
// ":" or "}". A group that names no switch (a suffix group, or a text that ends
// before the filter does) gives false.
// `stop`, when given, is the first ":" or "}" at or after position (or end),
// so that a text of many groups is not rescanned from each of them.
bool parse_filter(const char *position, const char *end, std::string_view *filter, bool *is_prefix,
                  const char *stop = nullptr) {
  const char *p = position;
  // "^" is not a marker here: a filter written after it keeps the "^".
  if (p < end && *p == '|') {
    ++p;
  }
  if (p < end && *p == '!') {
    ++p;
  }
  bool suffix_group = false;
  if (p < end && *p == '.') {
    suffix_group = true;
    ++p;
  }
  const char *start = p;
  if (stop) {
    p = stop;
  }
  while (p < end && *p != ':' && *p != '}') {
    ++p;
  }
  if (p == end || suffix_group) {
    return false;
  }
  std::size_t length = static_cast<std::size_t>(p - start);
  *is_prefix = length > 0 && start[length - 1] == '*';
  *filter = std::string_view(start, *is_prefix ? length - 1 : length);
  return true;
}

bool filter_names(std::string_view filter, bool is_prefix, const char *text) {
  std::string_view switch_text(text);
  return is_prefix ? switch_text.starts_with(filter) : switch_text == filter;
}

// The switches in the byte order of their texts, so that the switches one
// filter names are found by binary search instead of a walk over all of them;
// and how many of them are not validated yet. A flag is never cleared and the
// pass does nothing else, so once that count is 0 the rest of the texts
// cannot change anything and are not looked at.
struct SortedSwitches {
  std::vector<SwitchEntry *> entries;
  std::size_t unvalidated = 0;
};

SortedSwitches sort_switches() {
  SortedSwitches sorted;
  sorted.entries.reserve(switch_count > 0 ? switch_count : 0);
  for (int32_t i = 0; i < switch_count; ++i) {
    if (switch_table[i].text) {
      sorted.entries.push_back(&switch_table[i]);
      if (!switch_table[i].validated) {
        ++sorted.unvalidated;
      }
    }
  }
  std::sort(sorted.entries.begin(), sorted.entries.end(),
            [](const SwitchEntry *a, const SwitchEntry *b) {
              return std::string_view(a->text) < std::string_view(b->text);
            });
  return sorted;
}

void mark_named(SortedSwitches &sorted, std::string_view filter, bool is_prefix) {
  // Every text that equals the filter, or begins with it, sorts at or after it,
  // and all of them sit together.
  auto it = std::lower_bound(sorted.entries.begin(), sorted.entries.end(), filter,
                             [](const SwitchEntry *entry, std::string_view wanted) {
                               return std::string_view(entry->text) < wanted;
                             });
  for (; it != sorted.entries.end() && filter_names(filter, is_prefix, (*it)->text); ++it) {
    if (!(*it)->validated) {
      (*it)->validated = 1;
      --sorted.unvalidated;
    }
  }
}

void mark_group(SortedSwitches &sorted, const char *position, const char *end, const char *stop) {
  std::string_view filter;
  bool is_prefix = false;
  if (parse_filter(position, end, &filter, &is_prefix, stop)) {
    mark_named(sorted, filter, is_prefix);
  }
}

// "%<S" names S (or, ending in "*", every switch beginning with the rest) as
// a group's filter does.
void mark_handled_name(SortedSwitches &sorted, const char *position, const char *end) {
  const char *name_end = handled_name_end(position, end);
  std::size_t length = static_cast<std::size_t>(name_end - position);
  if (length == 0) {
    return;
  }
  bool is_prefix = position[length - 1] == '*';
  mark_named(sorted, std::string_view(position, is_prefix ? length - 1 : length), is_prefix);
}

// Every "%{" of the text starts a group and every "%<" names a handled
// switch, wherever they stand; nothing else of the spec language is
// interpreted.
void mark_in_text(SortedSwitches &sorted, const char *text) {
  if (!text || sorted.unvalidated == 0) {
    return;
  }
  const char *end = text + std::strlen(text);
  const char *stop = text;  // the first ":" or "}" at or after it, once found
  for (const char *p = text; p + 1 < end; ++p) {
    p = static_cast<const char *>(std::memchr(p, '%', static_cast<std::size_t>(end - 1 - p)));
    if (!p) {
      break;
    }
    if (p[1] == '{') {
      if (stop < p + 2) {
        stop = p + 2;
        while (stop < end && *stop != ':' && *stop != '}') {
          ++stop;
        }
      }
      mark_group(sorted, p + 2, end, stop);
    } else if (p[1] == '<') {
      mark_handled_name(sorted, p + 2, end);
    }
    if (sorted.unvalidated == 0) {
      return;
    }
  }
}

}  // namespace

void mark_valid_switches() {
  if (switch_count == 0) {
    return;  // nothing to mark
  }
  SortedSwitches sorted = sort_switches();
  if (compiler_table) {
    for (const CompilerRule *rule = compiler_table; rule->pieces[0] && sorted.unvalidated; ++rule) {
      for (const char *piece : rule->pieces) {
        if (!piece) {
          break;
        }
        mark_in_text(sorted, piece);
      }
    }
  }
  for (const SpecEntry *entry = spec_chain; entry && sorted.unvalidated; entry = entry->next) {
    mark_in_text(sorted, *entry->value_ref);
  }
  mark_in_text(sorted, link_command);
}
