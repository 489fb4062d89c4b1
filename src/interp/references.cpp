// References to other spec text: the spec-variable letters, "%(name)",
// "%[name]" (with every "-D" name made reserved) and the predefined macros
// "%p" and "%P". The referenced text is expanded where it is, as spec text.
//
// A spec that reaches itself again through references would expand without
// end, so the specs being expanded are kept on a small stack and a repeat
// stops the driver naming the spec.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cmdline/scan.h"
#include "interp/interp_internal.h"
#include "specs/spec_chain.h"
#include "support/arena.h"
#include "support/diagnostics.h"
#include "support/text.h"

namespace {

// Rewritten texts ("%[", "%p", "%P") are built in the arena, set up on
// first use; each stays valid while it is expanded, and the memory is given
// back only by reset_references_state.
struct Rewrites {
  GrowArena arena = {};
  bool ready = false;
};
Rewrites rewrites;

GrowArena *rewrite_start() {
  if (!rewrites.ready) {
    arena_init(&rewrites.arena, 0, 0, checked_alloc, std::free);
    rewrites.ready = true;
  }
  return &rewrites.arena;
}

TextSpan rewrite_finish() {
  std::size_t n = arena_object_size(&rewrites.arena);
  arena_append_byte(&rewrites.arena, '\0');
  const char *text = arena_finish_object(&rewrites.arena);
  return TextSpan{text, text + n};
}

void put(GrowArena *out, const char *text, std::size_t n) { arena_append(out, text, n); }
void put(GrowArena *out, const char *text) { arena_append(out, text, std::strlen(text)); }

// The errors found on the way into a spec are the spec's that refers to it,
// the innermost still on the stack (the stack is emptied for the next run by
// run_spec, and unwinds scope by scope where a test's fatal hook unwinds).
struct SpecScope {
  SpecScope(const char *const *value_slot, std::string_view name) {
    auto name_length = static_cast<int32_t>(name.size());
    if (++spec_run.references_expanded > MAX_REFERENCES_PER_SPEC) {
      stop_with_spec_error("spec `%.*s' is expanded more than %d times in one spec",
                           static_cast<int>(name_length), name.data(), MAX_REFERENCES_PER_SPEC);
    }
    for (int i = 0; i < spec_run.active_spec_count; ++i) {
      if (spec_run.active_specs[i].value_slot == value_slot) {
        stop_with_spec_error("spec `%.*s' refers to itself", static_cast<int>(name_length),
                             name.data());
      }
    }
    if (spec_run.active_spec_count == MAX_EXPANSION_DEPTH) {
      stop_with_spec_error("spec nesting is deeper than %d levels", MAX_EXPANSION_DEPTH);
    }
    spec_run.active_specs[spec_run.active_spec_count++] =
        ActiveSpec{value_slot, name.data(), name_length};
  }
  ~SpecScope() {
    if (spec_run.active_spec_count > 0) {
      --spec_run.active_spec_count;
    }
  }
  SpecScope(const SpecScope &) = delete;
  SpecScope &operator=(const SpecScope &) = delete;
};

int32_t expand_value(const char *const *value_slot, const char *name, int32_t name_length) {
  SpecScope scope(value_slot, std::string_view(name, static_cast<std::size_t>(name_length)));
  return expand_spec(*value_slot, SPEC_TEXT);
}

bool begins_with_define(const char *p) { return p[0] == '-' && p[1] == 'D'; }
bool ends_word(char c) { return c == '\0' || is_blank(c); }
bool ends_name(char c) { return ends_word(c) || c == '='; }

bool is_reserved_name(const char *name) {
  return (name[0] == '_' && name[1] == '_') || (name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z');
}

// Copies from p up to a blank, a tab or the end; returns where it stopped.
const char *copy_word(GrowArena *out, const char *p) {
  const char *start = p;
  while (!ends_word(*p)) {
    ++p;
  }
  put(out, start, static_cast<std::size_t>(p - start));
  return p;
}

// Copies a blank or tab, skips anything else.
const char *keep_blank(GrowArena *out, const char *p) {
  if (is_blank(*p)) {
    arena_append_byte(out, *p);
  }
  return p + 1;
}

// The spec variables are references into the spec list's state, known only
// at link time: each row names its variable through a function, so that the
// table itself stays a constant.
struct NamedLetter {
  char letter;
  const char *const *(*value_slot)();
  const char *name;
};

constexpr NamedLetter spec_letters[] = {
    {'1', []() -> const char *const * { return &spec_cproper; }, "cproper"},
    {'2', []() -> const char *const * { return &spec_cproperplus; }, "cproperplus"},
    {'a', []() -> const char *const * { return &spec_asm; }, "asm"},
    {'A', []() -> const char *const * { return &spec_asm_final; }, "asm_final"},
    {'c', []() -> const char *const * { return &spec_signed_char; }, "signed_char"},
    {'C', []() -> const char *const * { return &spec_cpp; }, "cpp"},
    {'E', []() -> const char *const * { return &spec_endfile; }, "endfile"},
    {'l', []() -> const char *const * { return &spec_link; }, "link"},
    {'L', []() -> const char *const * { return &spec_lib; }, "lib"},
    {'G', []() -> const char *const * { return &spec_libkiv; }, "libkiv"},
    {'S', []() -> const char *const * { return &spec_startfile; }, "startfile"},
};

// The lines after the message of stop_with_spec_error.
void report_spec_place() {
  SpecSource source;
  if (spec_run.active_spec_count > 0) {
    const ActiveSpec &innermost = spec_run.active_specs[spec_run.active_spec_count - 1];
    report_error("in spec `%.*s'", static_cast<int>(innermost.name_length), innermost.name);
    // Looked up only now: the normal path keeps the name alone.
    if (const SpecEntry *entry = find_spec(innermost.name, innermost.name_length)) {
      source = entry->source;
    }
  } else if (spec_run.site && spec_run.site->rule_key) {
    report_error("in the rule for `%s'", spec_run.site->rule_key);
    source = spec_run.site->source;
  } else if (spec_run.site && spec_run.site->link_command) {
    report_error("in the link command");
    source = spec_run.site->source;
  } else {
    return;
  }
  if (!verbose_level) {
    return;
  }
  if (source.file) {
    report_error("in specs file %s: the entry starting at line %ld", source.file,
                 static_cast<long>(source.line));
  } else {
    report_error("in the built-in specs");
  }
}

}  // namespace

void stop_with_spec_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  report_error_list(format, args);
  va_end(args);
  report_spec_place();
  stop_after_reports();
}

void reset_references_state() {
  if (rewrites.ready) {
    arena_release_all(&rewrites.arena);
  }
  rewrites = {};
}

int32_t expand_spec_variable(char letter) {
  for (const NamedLetter &entry : spec_letters) {
    if (entry.letter == letter) {
      return expand_value(entry.value_slot(), entry.name,
                          static_cast<int32_t>(std::strlen(entry.name)));
    }
  }
  return 0;
}

TextSpan rewrite_reserved_names(const char *value) {
  GrowArena *out = rewrite_start();
  const char *p = value ? value : "";
  bool pending = false;
  for (;;) {
    if (begins_with_define(p)) {
      put(out, "-D__");
      p += 2;
      pending = true;
      continue;
    }
    if (pending && (ends_word(*p) || *p == '=' || *p == '}')) {
      put(out, "__");
      pending = false;
    }
    if (*p == '\0') {
      break;
    }
    arena_append_byte(out, *p++);
  }
  return rewrite_finish();
}

TextSpan plain_predefines(const char *value) {
  GrowArena *out = rewrite_start();
  const char *p = value ? value : "";
  while (*p) {
    p = begins_with_define(p) ? copy_word(out, p) : keep_blank(out, p);
  }
  return rewrite_finish();
}

TextSpan reserved_predefines(const char *value) {
  GrowArena *out = rewrite_start();
  const char *v = value ? value : "";

  // Every "-D" word with its name made reserved.
  for (const char *p = v; *p;) {
    if (!begins_with_define(p)) {
      p = keep_blank(out, p);
      continue;
    }
    put(out, "-D");
    p += 2;
    bool close = !is_reserved_name(p);
    if (close) {
      put(out, "__");
    }
    const char *name = p;
    while (!ends_name(*p)) {
      ++p;
    }
    put(out, name, static_cast<std::size_t>(p - name));
    if (close) {
      put(out, "__");
    }
    p = copy_word(out, p);
  }

  // The names that were not reserved, with two underscores in front only.
  arena_append_byte(out, ' ');
  for (const char *p = v; *p;) {
    if (!begins_with_define(p)) {
      p = keep_blank(out, p);
      continue;
    }
    p += 2;
    if (is_reserved_name(p)) {
      while (!ends_word(*p)) {
        ++p;
      }
      continue;
    }
    put(out, "-D__");
    p = copy_word(out, p);
  }

  // The assertions.
  arena_append_byte(out, ' ');
  for (const char *p = v; *p;) {
    p = (p[0] == '-' && p[1] == 'A') ? copy_word(out, p) : keep_blank(out, p);
  }
  return rewrite_finish();
}

int32_t expand_predefines(bool reserved_form) {
  SpecScope scope(&spec_predefines, "predefines");
  TextSpan text =
      reserved_form ? reserved_predefines(spec_predefines) : plain_predefines(spec_predefines);
  return expand_spec(text, SPEC_TEXT, TextSpan{nullptr, nullptr});
}

int32_t expand_named_reference(const char **position, const char *end) {
  const char *p = *position;
  bool reserved_form = *p == '[';
  const char *name = ++p;
  while (p != end && *p != ')' && *p != ']') {
    ++p;
  }
  auto name_length = static_cast<int32_t>(p - name);
  *position = p == end ? p : p + 1;

  SpecEntry *entry = find_spec(name, name_length);
  if (!entry) {
    return 0;
  }
  const char *const *value_slot = entry->value_ref;
  SpecScope scope(value_slot, std::string_view(name, static_cast<std::size_t>(name_length)));
  if (!reserved_form) {
    return expand_spec(*value_slot, SPEC_TEXT);
  }
  return expand_spec(rewrite_reserved_names(*value_slot), SPEC_TEXT, TextSpan{nullptr, nullptr});
}
