#include "specs/specs_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "paths/lookup.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "specs/compiler_table.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"
#include "support/owned_text.h"
#include "support/text.h"

namespace {

// A file that includes itself, directly or through others, would be read
// without end. Files may nest this deep; one more is a fatal error that names
// the file and suggests the likely cause. A depth bound also catches cycles
// that reach the same file under different spellings of its path.
constexpr int max_specs_nesting = 64;

// How deep the files being read nest: back at 0 on every way out of a file,
// a fatal hook's unwinding included.
struct SpecsReaderState {
  int nesting = 0;
};
constinit SpecsReaderState reader;

struct NestingGuard {
  NestingGuard() { ++reader.nesting; }
  ~NestingGuard() { --reader.nesting; }
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;
};

// The parse state of one file: its name, its text and its kind, and the
// line count up to the last entry met, for the source of each entry (the
// name is copied once, for the entries that keep it).
struct SpecsText {
  const char *path;
  const char *start;
  const char *end;
  bool is_main_file;
  const char *kept_path = nullptr;
  const char *counted_to = nullptr;
  int32_t line = 1;
};

// The source of the entry starting at `entry`; entries are met in file
// order, so the file's lines are counted once in all.
SpecSource source_of(SpecsText *file, const char *entry) {
  if (!file->kept_path) {
    file->kept_path = keep_specs_text(file->path, std::strlen(file->path));
    file->counted_to = file->start;
  }
  file->line += static_cast<int32_t>(std::count(file->counted_to, entry, '\n'));
  file->counted_to = entry;
  return SpecSource{file->kept_path, file->line};
}

int offset_in(const SpecsText &file, const char *position) {
  return static_cast<int>(position - file.start);
}

// A fatal error in the entry or directive that starts at `entry`: the message,
// then, under -v, the file and the line the entry starts on (counted here
// from the file's start).
[[noreturn, gnu::format(printf, 3, 4)]] void stop_in_entry(const SpecsText &file, const char *entry,
                                                           const char *format, ...) {
  va_list args;
  va_start(args, format);
  report_error_list(format, args);
  va_end(args);
  if (verbose_level) {
    long line = 1 + std::count(file.start, entry, '\n');
    report_error("in specs file %s: the entry starting at line %ld", file.path, line);
  }
  stop_after_reports();
}

// Whether the line starts with the word followed by a blank; on success
// `after` is the position after the blanks that follow the word.
bool directive_word(const char *line, const char *line_end, const char *word, const char **after) {
  std::size_t length = std::strlen(word);
  if (static_cast<std::size_t>(line_end - line) <= length || std::memcmp(line, word, length) != 0 ||
      !is_blank(line[length])) {
    return false;
  }
  const char *p = line + length;
  while (p < line_end && is_blank(*p)) {
    ++p;
  }
  *after = p;
  return true;
}

void read_specs_file(const char *path, bool is_main_file);

// "%include <name>" and "%include_noerr <name>"; `p` is where "<" belongs.
void include_specs_file(const SpecsText &file, const char *line, const char *p,
                        const char *line_end, bool must_exist) {
  if (p == line_end || *p != '<' || line_end[-1] != '>') {
    stop_in_entry(file, line, "specs %%include syntax malformed after %d characters",
                  offset_in(file, p) + 2);
  }
  OwnedText name(copy_substring(p + 1, static_cast<std::size_t>(line_end - 1 - (p + 1))));
  OwnedText found = search_prefixes(&startfile_prefixes, name.get(), SEARCH_READ);
  if (found) {
    read_specs_file(found.get(), false);
  } else if (must_exist) {
    read_specs_file(name.get(), false);
  } else if (verbose_level) {
    std::fprintf(stderr, "Could not find specs file %s\n", name.get());
  }
}

// "%rename old new"; `p` is where the old name belongs.
void rename_spec(const SpecsText &file, const char *line, const char *p, const char *line_end) {
  auto malformed = [&file, line](const char *at) {
    stop_in_entry(file, line, "specs %%rename syntax malformed after %d characters",
                  offset_in(file, at));
  };
  if (p == line_end || !is_ascii_letter(*p)) {
    malformed(p);
  }
  const char *old_name = p;
  while (p < line_end && !is_white_space(*p)) {
    ++p;
  }
  std::size_t old_length = static_cast<std::size_t>(p - old_name);
  if (p == line_end || !is_blank(*p)) {
    malformed(p);
  }
  while (p < line_end && is_blank(*p)) {
    ++p;
  }
  if (p == line_end || !is_ascii_letter(*p)) {
    malformed(p);
  }
  const char *new_name = p;
  while (p < line_end && !is_white_space(*p)) {
    ++p;
  }
  std::size_t new_length = static_cast<std::size_t>(p - new_name);
  if (p != line_end) {
    malformed(p);
  }

  OwnedText old_text(copy_substring(old_name, old_length));
  SpecEntry *old_entry = find_spec(old_text.get(), static_cast<int32_t>(old_length));
  if (!old_entry) {
    stop_in_entry(file, line, "specs %s spec was not found to be renamed", old_text.get());
  }
  if (old_length != new_length || std::memcmp(old_name, new_name, old_length) != 0) {
    OwnedText new_text(copy_substring(new_name, new_length));
    if (verbose_level) {
      std::fprintf(stderr, "rename spec %s to %s\n", old_text.get(), new_text.get());
    }
    // The text is still where the old entry's definition wrote it.
    define_spec(new_text.get(), *old_entry->value_ref, old_entry->source);
    clear_spec_value(old_entry);
  }
}

// A directive line of a user file, from its "%" to its line feed (or the end).
void apply_directive(const SpecsText &file, const char *line, const char *line_end) {
  const char *after = nullptr;
  if (directive_word(line, line_end, "%include", &after)) {
    include_specs_file(file, line, after, line_end, true);
  } else if (directive_word(line, line_end, "%include_noerr", &after)) {
    include_specs_file(file, line, after, line_end, false);
  } else if (directive_word(line, line_end, "%rename", &after)) {
    rename_spec(file, line, after, line_end);
  } else {
    stop_in_entry(file, line, "specs unknown %% command after %d characters",
                  offset_in(file, line));
  }
}

// The body from `start` to `end` without backslash-line-feed pairs and
// without "#" comments (each comment's line feed stays). Every other
// character stays, so a body that runs to the end of the text keeps the
// file's final line feed.
char *copy_body(const char *start, const char *end) {
  char *body = static_cast<char *>(checked_alloc(static_cast<std::size_t>(end - start) + 1));
  char *out = body;
  for (const char *p = start; p < end;) {
    if (p[0] == '\\' && p + 1 < end && p[1] == '\n') {
      p += 2;
    } else if (*p == '#') {
      while (p < end && *p != '\n') {
        ++p;
      }
    } else {
      *out++ = *p++;
    }
  }
  *out = '\0';
  return body;
}

// A text that goes on to where it lives from now on (the link command, a
// compiler rule) is kept with the specs' texts; a spec's value is copied by
// the list.
void apply_entry(std::string_view name, OwnedText body, SpecSource source) {
  if (name == "*link_command") {
    link_command = keep_specs_text(body.get(), std::strlen(body.get()));
    link_command_source = source;
  } else if (name.starts_with('*')) {
    OwnedText spec_name(copy_substring(name.data() + 1, name.size() - 1));
    define_spec(spec_name.get(), body.get(), source);
  } else {
    // An empty name also sets the link command.
    const char *text = keep_specs_text(body.get(), std::strlen(body.get()));
    append_compiler_rule(keep_specs_text(name.data(), name.size()), text, source);
    if (name.empty()) {
      link_command = text;
      link_command_source = source;
    }
  }
}

// An entry "name: body" starting at `item`; returns where parsing goes on.
const char *parse_entry(SpecsText &file, const char *item) {
  const char *colon = item;
  while (colon < file.end && *colon != ':' && *colon != '\n') {
    ++colon;
  }
  if (colon == file.end || *colon != ':') {
    stop_in_entry(file, item, "specs file malformed after %d characters", offset_in(file, colon));
  }
  const char *name_end = colon;
  while (name_end > item && is_blank(name_end[-1])) {
    --name_end;
  }

  const char *body = skip_spec_whitespace(colon + 1, file.end);
  if (body == file.end || body + 1 == file.end) {
    stop_in_entry(file, item, "specs file malformed after %d characters", offset_in(file, body));
  }
  const char *body_end = body;
  while (body_end < file.end &&
         !(body_end[0] == '\n' && body_end + 1 < file.end && body_end[1] == '\n')) {
    ++body_end;
  }

  apply_entry(std::string_view(item, static_cast<std::size_t>(name_end - item)),
              OwnedText(copy_body(body, body_end)), source_of(&file, item));
  return body_end;
}

void parse_specs_text(SpecsText &file) {
  const char *p = file.start;
  for (;;) {
    p = skip_spec_whitespace(p, file.end);
    if (p == file.end) {
      return;
    }
    if (*p == '%' && !file.is_main_file) {
      const char *line_end =
          static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(file.end - p)));
      if (!line_end) {
        line_end = file.end;
      }
      apply_directive(file, p, line_end);
      p = line_end < file.end ? line_end + 1 : file.end;
    } else {
      p = parse_entry(file, p);
    }
  }
}

void read_specs_file(const char *path, bool is_main_file) {
  if (reader.nesting >= max_specs_nesting) {
    stop_with_error("specs file %s is nested more than %d levels deep (does it include itself?)",
                    path, max_specs_nesting);
  }
  NestingGuard guard;

  if (verbose_level) {
    std::fprintf(stderr, "Reading specs from %s\n", path);
  }
  char *text = nullptr;
  std::size_t length = 0;
  if (os_read_text_file(path, &text, &length) != TEXT_READ_OK) {
    stop_with_errno(path);
  }
  // Freed on every way out, including a harness's fatal hook unwinding.
  OwnedText owner(text);
  SpecsText file{path, text, text + length, is_main_file};
  // Names and bodies become texts ended by a null character: one inside
  // would cut them short and change what the file says ("\0*cpp:" an entry
  // of the empty name, a rule for every file), so the file is refused there.
  if (const char *nul = static_cast<const char *>(std::memchr(text, '\0', length))) {
    stop_in_entry(file, nul, "specs file malformed after %d characters", offset_in(file, nul));
  }
  parse_specs_text(file);

  if (!link_command) {
    stop_with_error("spec file has no spec for linking");
  }
}

}  // namespace

const char *skip_spec_whitespace(const char *position, const char *end) {
  const char *p = position;
  for (;;) {
    // Three line feeds: stop on the empty line that the second one begins.
    if (end - p >= 3 && p[0] == '\n' && p[1] == '\n' && p[2] == '\n') {
      return p + 1;
    }
    if (p < end && (is_blank(*p) || *p == '\n')) {
      ++p;
    } else if (p < end && *p == '#') {
      while (p < end && *p != '\n') {
        ++p;
      }
      if (p < end) {
        ++p;
      }
    } else {
      return p;
    }
  }
}

void load_specs_file(const char *path, bool is_main_file) { read_specs_file(path, is_main_file); }
