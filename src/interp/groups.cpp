// Conditional groups "%{...}" and the output of recorded switches.
//
// A group tests a switch (exactly, or by a prefix ending in "*") or the
// current input's suffix, and then inserts its body or writes the matching
// switches. Whether a switch counts as given is decided once per switch, at
// its first test, and stays fixed for the rest of the run.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/scan.h"
#include "interp/expand.h"
#include "interp/interp_internal.h"
#include "support/diagnostics.h"

namespace {

bool starts_with(const char *text, const char *prefix, std::size_t length) {
  return std::strncmp(text, prefix, length) == 0;
}

bool equals(const char *text, const char *other, std::size_t length) {
  return std::strncmp(text, other, length) == 0 && text[length] == '\0';
}

// Whether the switch text occurs after the position: the command line's
// later-switch index makes each liveness decision one lookup instead of a
// walk over the later switches.
bool occurs_after(const std::string &text, int32_t position) {
  const auto &last = command_line_index.last_switch;
  auto found = last.find(text);
  return found != last.end() && found->second > position;
}

// The switches "%<" marked in the spec being run (their entries' `handled`
// flags), so that forgetting them costs only what was marked.
struct GroupsState {
  std::vector<int32_t> handled_marked;
};

GroupsState groups_state;

}  // namespace

void reset_groups_state() { groups_state = {}; }

const char *handled_name_end(const char *position, const char *end) {
  const char *p = position;
  while (p != end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '}') {
    ++p;
  }
  return p;
}

void mark_switches_handled(const char *name, std::size_t length) {
  bool prefix = length > 0 && name[length - 1] == '*';
  std::size_t compared = prefix ? length - 1 : length;
  for (int32_t i = 0; i < switch_count; ++i) {
    SwitchEntry &entry = switch_table[i];
    bool named =
        prefix ? starts_with(entry.text, name, compared) : equals(entry.text, name, compared);
    if (named && !entry.handled) {
      entry.handled = true;
      groups_state.handled_marked.push_back(i);
    }
  }
}

bool switch_is_handled(int32_t index) {
  return index >= 0 && index < switch_count && switch_table[index].handled;
}

void forget_handled_switches() {
  // A table handed over since the marks were made starts unmarked; the
  // marks name only entries within the table's count.
  for (int32_t i : groups_state.handled_marked) {
    if (i < switch_count) {
      switch_table[i].handled = false;
    }
  }
  groups_state.handled_marked.clear();
}

namespace {

// Whether a later switch than the one at index overrides it: any later "O"
// switch overrides an "O" switch; "Wno-x" and "Wx" (likewise "f" and "m")
// override each other.
bool superseded_by_later(int32_t index) {
  const char *text = switch_table[index].text;
  char first = text[0];
  if (first != 'O' && first != 'W' && first != 'f' && first != 'm') {
    return false;
  }
  if (first == 'O') {
    return command_line_index.last_o_switch > index;
  }
  return occurs_after(opposite_list_option(text), index);
}

struct GroupText {
  bool no_blanks;     // "^"
  bool dash_on_fail;  // "|"
  bool negated;       // "!"
  bool suffix;        // "."
  const char *filter;
  std::size_t filter_length;
  bool has_body;
  TextSpan body;
  const char *after;  // just after the closing "}"
};

GroupText parse_group(const char *p, const char *end) {
  GroupText group{};
  const char *start = p;
  if (p != end && *p == '^') group.no_blanks = true, ++p;
  if (p != end && *p == '|') group.dash_on_fail = true, ++p;
  if (p != end && *p == '!') group.negated = true, ++p;
  if (p != end && *p == '.') group.suffix = true, ++p;
  group.filter = p;
  while (p != end && *p != ':' && *p != '}') {
    ++p;
  }
  if (p == end) {
    stop_with_spec_error("spec group `%%{%.*s' has no closing `}'", static_cast<int>(end - start),
                         start);
  }
  group.filter_length = static_cast<std::size_t>(p - group.filter);
  if (*p == '}') {
    group.body = TextSpan{p, p};
    group.after = p + 1;
    return group;
  }
  group.has_body = true;
  const char *body = p + 1;
  const char *close = closing_brace(body, end);
  if (!close) {
    stop_with_spec_error("spec group `%%{%.*s' has no closing `}'",
                         static_cast<int>(body - start - 1), start);
  }
  group.body = TextSpan{body, close};
  group.after = close + 1;
  return group;
}

bool body_has_tail_escape(TextSpan body) {
  for (const char *p = body.begin; p + 1 < body.end; ++p) {
    if (p[0] == '%' && p[1] == '*') {
      return true;
    }
  }
  return false;
}

const TextSpan no_tail{nullptr, nullptr};

}  // namespace

int switch_is_live(int32_t index, int32_t prefix_length) {
  if (prefix_length == 0 || prefix_length == 1) {
    return 1;
  }
  SwitchEntry &entry = switch_table[index];
  if (entry.live != 0) {
    return entry.live == 1 ? 1 : 0;
  }
  if (superseded_by_later(index)) {
    entry.validated = 1;
    entry.live = -1;
    return 0;
  }
  entry.live = 1;
  return 1;
}

void emit_switch(int32_t index, bool omit_name, bool with_blanks) {
  SwitchEntry &entry = switch_table[index];
  if (!omit_name) {
    append_to_word("-", 1);
    expand_spec(entry.text, LITERAL_TEXT);
  }
  if (entry.arg_list) {
    for (const char **arg = entry.arg_list; *arg; ++arg) {
      if (with_blanks) {
        end_word();
        // An empty argument is a word of its own ('-D ""' reaches the
        // program as "-D" and an empty word), never the next word's place.
        append_to_word("", 0);
      }
      expand_spec(*arg, LITERAL_TEXT);
    }
  }
  end_word();
  entry.validated = 1;
}

namespace {

// The filter of a switch group: a switch text, or a prefix ending in "*".
struct SwitchFilter {
  bool prefix;
  std::size_t length;  // of the text or the prefix, without the "*"
};

SwitchFilter switch_filter(const GroupText &group) {
  bool prefix = group.filter_length > 0 && group.filter[group.filter_length - 1] == '*';
  return SwitchFilter{prefix, prefix ? group.filter_length - 1 : group.filter_length};
}

// "%{.S:X}" and "%{!.S:X}": the body when the current input's suffix is (or
// is not) S.
const char *expand_suffix_group(const GroupText &group) {
  if (group.dash_on_fail) {
    stop_with_spec_error("spec group `%%{|.' may not test a suffix");
  }
  if (!group.has_body) {
    stop_with_spec_error("suffix group `%%{.%.*s}' has no body",
                         static_cast<int>(group.filter_length), group.filter);
  }
  const char *extension = current_input.extension ? current_input.extension : "";
  bool holds = equals(extension, group.filter, group.filter_length);
  if (holds != group.negated && expand_spec(group.body, SPEC_TEXT, no_tail) != 0) {
    return nullptr;
  }
  return group.after;
}

// "%{S*}": writes every live switch beginning with S that "%<" left alone.
const char *write_prefixed_switches(const GroupText &group, SwitchFilter filter) {
  auto prefix_length = static_cast<int32_t>(filter.length);
  for (int32_t i = 0; i < switch_count; ++i) {
    if (starts_with(switch_table[i].text, group.filter, filter.length) && !switch_is_handled(i) &&
        switch_is_live(i, prefix_length)) {
      emit_switch(i, false, !group.no_blanks);
    }
  }
  return group.after;
}

// "%{S*:X}" whose body has "%*": the body once per live switch beginning
// with S that "%<" left alone, "%*" standing for the rest of its text.
const char *expand_body_per_switch(const GroupText &group, SwitchFilter filter) {
  for (int32_t i = 0; i < switch_count; ++i) {
    const char *text = switch_table[i].text;
    if (!starts_with(text, group.filter, filter.length) || switch_is_handled(i) ||
        !switch_is_live(i, -1)) {
      continue;
    }
    TextSpan tail{text + filter.length, text + std::strlen(text)};
    // A failed command or "%e" in the body stops the spec like any body.
    if (expand_spec(group.body, SPEC_TEXT, tail) != 0) {
      return nullptr;
    }
    emit_switch(i, true, true);
  }
  return group.after;
}

// "%{S}", "%{S:X}", "%{!S:X}", "%{S*:X}" and the "|" forms: the body (or the
// switch itself) when a live switch matches, or does not with "!"; a "-" for
// a "|" group that does not hold.
const char *expand_switch_test_group(const GroupText &group, SwitchFilter filter) {
  bool present = false;
  int32_t matched = -1;
  if (filter.prefix) {
    // Every match is examined, so each gets its liveness decided.
    auto prefix_length = static_cast<int32_t>(filter.length);
    for (int32_t i = 0; i < switch_count; ++i) {
      if (starts_with(switch_table[i].text, group.filter, filter.length) &&
          switch_is_live(i, prefix_length)) {
        present = true;
      }
    }
  } else {
    for (int32_t i = 0; i < switch_count; ++i) {
      if (equals(switch_table[i].text, group.filter, group.filter_length) &&
          switch_is_live(i, -1)) {
        present = true;
        matched = i;
        break;
      }
    }
  }

  if (present != group.negated) {
    if (group.has_body) {
      if (expand_spec(group.body, SPEC_TEXT, no_tail) != 0) {
        return nullptr;
      }
    } else if (matched >= 0 && !switch_is_handled(matched)) {
      emit_switch(matched, false, !group.no_blanks);
    }
    // "%{!S}" holds when S is absent and has no switch to write: nothing.
  } else if (group.dash_on_fail) {
    append_to_word("-", 1);
  }
  return group.after;
}

}  // namespace

const char *expand_brace_group(const char *position, const char *end) {
  GroupText group = parse_group(position, end);
  if (group.suffix) {
    return expand_suffix_group(group);
  }
  SwitchFilter filter = switch_filter(group);
  if (filter.prefix && !group.has_body) {
    return write_prefixed_switches(group, filter);
  }
  if (filter.prefix && !group.negated && body_has_tail_escape(group.body)) {
    return expand_body_per_switch(group, filter);
  }
  return expand_switch_test_group(group, filter);
}
