#include "driver/arg_expansion.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/path_rules.h"
#include "support/arena.h"
#include "support/diagnostics.h"

namespace {

struct ArgExpansionState {
  ArgReallocFn realloc = std::realloc;
};
constinit ArgExpansionState expansion;

}  // namespace

ArgReallocFn &arg_expansion_realloc = expansion.realloc;

void reset_arg_expansion_state() { expansion = ArgExpansionState{}; }

namespace {

// Longest piece of a response-file line that makes one argument.
constexpr std::size_t RESPONSE_LINE_MAX = 511;
// How deep response files of the host's form may name one another: the
// command line's is the first.
constexpr int RESPONSE_NESTING_MAX = 16;
static_assert(RESPONSE_NESTING_MAX == 16, "RESPONSE_TOO_DEEP names the bound");

const char NO_MEMORY_RESPONSE[] = "Out of memory while reading response file\n";
const char NO_MEMORY_WILDCARDS[] = "Out of memory while expanding wildcards\n";
const char CANNOT_READ_RESPONSE[] = "Cannot read response file\n";
const char RESPONSE_LOOP[] = "Response file `%s' is named again inside itself\n";
const char RESPONSE_TOO_DEEP[] = "Response files nested more than 16 deep at `%s'\n";

// The failures of the runtime's expansions: their own text, no program name,
// status 255.
[[noreturn]] void stop_expansion(const char *message) {
  std::fputs(message, stderr);
  end_process(255);
}

void *response_realloc(void *block, std::size_t size) {
  void *moved = arg_expansion_realloc(block, size ? size : 1);
  if (!moved) {
    stop_expansion(NO_MEMORY_RESPONSE);
  }
  return moved;
}

void *response_chunk_alloc(std::size_t size) { return response_realloc(nullptr, size); }

void *wildcard_chunk_alloc(std::size_t size) {
  void *block = arg_expansion_realloc(nullptr, size ? size : 1);
  if (!block) {
    stop_expansion(NO_MEMORY_WILDCARDS);
  }
  return block;
}

// The new vector, built in one pair of arrays that double as they grow.
struct ArgBuilder {
  const char **argv = nullptr;
  unsigned char *marks = nullptr;
  int count = 0;
  int capacity = 0;
};

// False when memory ran out; the builder then still holds what it had.
bool builder_push(ArgBuilder *builder, const char *text, unsigned char mark) {
  if (builder->count == builder->capacity) {
    if (builder->capacity > INT_MAX / 2 - 1) {
      return false;
    }
    int capacity = builder->capacity ? builder->capacity * 2 : 16;
    // One more slot in argv for the end marker.
    void *argv = arg_expansion_realloc(builder->argv, (capacity + 1) * sizeof(const char *));
    if (!argv) {
      return false;
    }
    builder->argv = static_cast<const char **>(argv);
    void *marks = arg_expansion_realloc(builder->marks, capacity);
    if (!marks) {
      return false;
    }
    builder->marks = static_cast<unsigned char *>(marks);
    builder->capacity = capacity;
  }
  builder->argv[builder->count] = text;
  builder->marks[builder->count] = mark;
  ++builder->count;
  return true;
}

void builder_release(ArgBuilder *builder) {
  std::free(builder->argv);
  std::free(builder->marks);
  *builder = ArgBuilder{};
}

// Hands the built vector to the driver in place of the old one.
void replace_vector(ArgVector *args, ArgBuilder *builder) {
  builder->argv[builder->count] = nullptr;
  std::free(args->argv);
  std::free(args->marks);
  args->argc = builder->count;
  args->argv = builder->argv;
  args->marks = builder->marks;
  *builder = ArgBuilder{};
}

void push_or_stop(ArgBuilder *builder, const char *text, unsigned char mark,
                  const char *no_memory_message) {
  if (!builder_push(builder, text, mark)) {
    stop_expansion(no_memory_message);
  }
}

bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// ---- Response files -------------------------------------------------------

bool names_response_file(const ArgVector *args, int i) {
  return args->argv[i][0] == '@' && !(args->marks[i] & (ORIGIN_QUOTED | ORIGIN_WILDCARD));
}

struct ResponseReader {
  ArgBuilder *builder;
  GrowArena arena;  // pieces of overlong lines; set up when the first one appears
  bool arena_ready = false;
};

// Pushes the lines of the text; a line fitting one argument is ended in place.
void push_response_lines(ResponseReader *reader, char *text, std::size_t length) {
  const unsigned char mark = ORIGIN_ALWAYS | ORIGIN_RESPONSE_FILE;
  char *p = text;
  char *end = text + length;
  while (p < end) {
    char *feed = static_cast<char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    char *line_end = feed ? feed : end;
    std::size_t n = static_cast<std::size_t>(line_end - p);
    if (n <= RESPONSE_LINE_MAX) {
      *line_end = '\0';  // the line feed, or the zero byte after the text
      push_or_stop(reader->builder, p, mark, NO_MEMORY_RESPONSE);
    } else {
      if (!reader->arena_ready) {
        arena_init(&reader->arena, 0, 0, response_chunk_alloc, std::free);
        reader->arena_ready = true;
      }
      for (std::size_t at = 0; at < n; at += RESPONSE_LINE_MAX) {
        std::size_t piece = n - at < RESPONSE_LINE_MAX ? n - at : RESPONSE_LINE_MAX;
        const char *copy = arena_finish_string(&reader->arena, p + at, piece);
        push_or_stop(reader->builder, copy, mark, NO_MEMORY_RESPONSE);
      }
    }
    p = feed ? feed + 1 : end;
  }
}

// The response files being read, innermost first: a file named again
// inside itself is a loop.
struct ResponseChain {
  FileIdentity identity;
  bool identified;
  const ResponseChain *outer;
};

[[noreturn]] void stop_response_file(const char *message, const char *name) {
  std::string text = message;
  std::size_t at = text.find("%s");
  text.replace(at, 2, shown_on_one_line(name));
  stop_expansion(text.c_str());
}

// Blanks, tabs, line feeds, carriage returns, form feeds, vertical tabs (and
// zero bytes, which no argument can hold) separate the words of the host's
// response files.
bool separates_response_words(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

// The tokeniser of the host's response files: forms the next word of the
// text in place and returns its start, or null when only separators are
// left before `end`. Single quotes keep everything up to the next one as it
// is; within double quotes a backslash makes a following double quote or
// backslash literal and is itself literal before anything else; elsewhere a
// backslash takes the next character as it is. Quotes make a word even
// when nothing stands between them (an empty argument). A quote the file
// never closes ends with the file. *quoted tells whether the word held any
// quote or backslash: then it names no response file. No word is longer
// than the text it came from, so writing never overtakes reading.
char *next_response_word(char **in_position, char *end, char **out_position, bool *quoted) {
  char *in = *in_position;
  char *out = *out_position;
  while (in < end && separates_response_words(*in)) {
    ++in;
  }
  if (in == end) {
    *in_position = in;
    return nullptr;
  }
  char *start = out;
  *quoted = false;
  while (in < end && !separates_response_words(*in)) {
    char c = *in++;
    if (c == '\'') {
      *quoted = true;
      while (in < end && *in != '\'') {
        *out++ = *in++;
      }
      in += in < end;  // the closing quote
    } else if (c == '"') {
      *quoted = true;
      while (in < end && *in != '"') {
        if (*in == '\\' && in + 1 < end && (in[1] == '"' || in[1] == '\\')) {
          ++in;
        }
        *out++ = *in++;
      }
      in += in < end;
    } else if (c == '\\' && in < end) {
      *quoted = true;
      *out++ = *in++;
    } else {
      *out++ = c;
    }
  }
  in += in < end;  // the separator; the word's zero byte may take its place
  *out++ = '\0';
  *in_position = in;
  *out_position = out;
  return start;
}

bool push_response_file(ResponseReader *reader, const char *name, const ResponseChain *outer,
                        int depth);

// Pushes the words of a response file of the host's form; an unquoted word
// beginning with "@" names a response file in turn and is replaced by its
// words, or stays when that file cannot be opened.
void push_response_words(ResponseReader *reader, char *text, std::size_t length,
                         const ResponseChain *chain, int depth) {
  const unsigned char mark = ORIGIN_ALWAYS | ORIGIN_RESPONSE_FILE;
  char *in = text;
  char *out = text;
  bool quoted = false;
  while (char *word = next_response_word(&in, text + length, &out, &quoted)) {
    if (quoted || word[0] != '@' || !push_response_file(reader, word + 1, chain, depth + 1)) {
      push_or_stop(reader->builder, word, mark, NO_MEMORY_RESPONSE);
    }
  }
}

// Reads the response file and pushes its arguments: its lines, or in the
// host's form its words. False when it cannot be opened (the argument that
// named it stays); a read error ends the process, and so do a file named
// again inside itself and files nested too deep.
bool push_response_file(ResponseReader *reader, const char *name, const ResponseChain *outer,
                        int depth) {
  char *text = nullptr;
  std::size_t length = 0;
  switch (os_read_text_file_with(name, response_realloc, &text, &length)) {
    case TEXT_OPEN_FAILED:
      return false;
    case TEXT_STATUS_FAILED:
    case TEXT_READ_FAILED:
      stop_expansion(CANNOT_READ_RESPONSE);
    case TEXT_READ_OK:
      break;
  }
  // The text block holds the arguments from now on and is never released.
  if (!HOST_RESPONSE_FILES) {
    push_response_lines(reader, text, length);
    return true;
  }
  ResponseChain chain{{}, false, outer};
  chain.identified = os_file_identity(name, &chain.identity);
  for (const ResponseChain *reading = outer; reading && chain.identified;
       reading = reading->outer) {
    if (reading->identified && same_file(reading->identity, chain.identity)) {
      stop_response_file(RESPONSE_LOOP, name);
    }
  }
  if (depth > RESPONSE_NESTING_MAX) {
    stop_response_file(RESPONSE_TOO_DEEP, name);
  }
  push_response_words(reader, text, length, &chain, depth);
  return true;
}

// ---- Wildcards --------------------------------------------------------------

bool holds_wildcard(const char *text) { return std::strpbrk(text, "*?") != nullptr; }

bool is_wildcard_candidate(const ArgVector *args, int i) {
  return holds_wildcard(args->argv[i]) &&
         !(args->marks[i] & (ORIGIN_QUOTED | ORIGIN_RESPONSE_FILE));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct WildcardMatch {
  ArgBuilder *builder;
  GrowArena *arena;
  const char *pattern;  // the whole argument
  std::size_t directory_length;
  bool fold_case;
  int matches;
};

bool visit_directory_entry(const char *name, void *context) {
  auto *match = static_cast<WildcardMatch *>(context);
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    return true;
  }
  if (!wildcard_match(match->pattern + match->directory_length, name, match->fold_case)) {
    return true;
  }
  GrowArena *arena = match->arena;
  arena_append(arena, match->pattern, match->directory_length);
  if (match->fold_case) {
    for (const char *p = name; *p; ++p) {
      arena_append_byte(arena, ascii_lower(*p));
    }
  } else {
    arena_append(arena, name, std::strlen(name));
  }
  arena_append_byte(arena, '\0');
  push_or_stop(match->builder, arena_finish_object(arena), ORIGIN_ALWAYS | ORIGIN_WILDCARD,
               NO_MEMORY_WILDCARDS);
  ++match->matches;
  return true;
}

}  // namespace

ArgVector make_arg_vector(int argc, const char *const *argv) {
  if (argc < 0 || !argv) {
    argc = 0;
  }
  // Start-up memory: running out here is the driver's ordinary fatal error.
  auto **copy = static_cast<const char **>(checked_alloc((argc + 1) * sizeof(const char *)));
  auto *marks = static_cast<unsigned char *>(checked_alloc(argc + 1));
  for (int i = 0; i < argc; ++i) {
    copy[i] = argv[i];
    marks[i] = ORIGIN_ALWAYS;
  }
  copy[argc] = nullptr;
  marks[argc] = ORIGIN_ALWAYS;
  return {argc, copy, marks};
}

int32_t preload_minutes(const char *value) {
  if (!value) {
    return 0;
  }
  errno = 0;
  char *end = nullptr;
  long number = std::strtol(value, &end, 0);
  if (end == value || *end != '\0' || errno == ERANGE) {
    return 0;
  }
  if (number <= 0 || number > INT32_MAX / 60) {
    return 0;
  }
  return static_cast<int32_t>(number);
}

void request_preload(const char *variable) {
  if (preload_minutes(os_getenv(variable)) <= 0) {
    return;
  }
  // A usable request. The preload server of the target platform has no
  // counterpart here, and an unreachable server is no error: nothing to do.
}

namespace {

// The tokeniser of insert_env_options: forms the next word of the text in
// place and returns its start, or null when only separators are left. `*in`
// is where reading goes on, `*out` where the next word is written; no word is
// longer than the text it came from, so writing never overtakes reading.
char *next_env_word(char **in_position, char **out_position) {
  char *in = *in_position;
  char *out = *out_position;
  while (is_word_separator(*in)) {
    ++in;
  }
  if (!*in) {
    *in_position = in;
    return nullptr;
  }
  char *start = out;
  bool quoted = false;
  while (*in && (quoted || !is_word_separator(*in))) {
    if (*in == '\\') {
      std::size_t backslashes = 0;
      while (*in == '\\') {
        ++backslashes;
        ++in;
      }
      if (*in == '"') {
        for (std::size_t k = 0; k < backslashes / 2; ++k) {
          *out++ = '\\';
        }
        if (backslashes % 2) {
          *out++ = '"';
        } else {
          quoted = !quoted;
        }
        ++in;
      } else {
        for (std::size_t k = 0; k < backslashes; ++k) {
          *out++ = '\\';
        }
      }
    } else if (*in == '"') {
      quoted = !quoted;
      ++in;
    } else {
      *out++ = *in++;
    }
  }
  if (*in) {
    ++in;  // the separator; the word's zero byte may take its place
  }
  *out++ = '\0';
  *in_position = in;
  *out_position = out;
  return start;
}

}  // namespace

void insert_env_options(ArgVector *args, const char *variable) {
  if (args->argc < 1) {
    return;
  }
  const char *value = os_getenv(variable);
  if (!value || !*value) {
    return;
  }
  // The words are formed in place in one copy of the value.
  std::size_t length = std::strlen(value);
  auto *words = static_cast<char *>(arg_expansion_realloc(nullptr, length + 1));
  if (!words) {
    return;
  }
  std::memcpy(words, value, length + 1);

  // The vector rebuilt: argv[0], the variable's words, the other arguments.
  ArgBuilder builder;
  bool ok = builder_push(&builder, args->argv[0], args->marks[0]);
  int word_count = 0;
  char *in = words;
  char *out = words;
  while (ok) {
    char *word = next_env_word(&in, &out);
    if (!word) {
      break;
    }
    ok = builder_push(&builder, word, ORIGIN_ALWAYS | ORIGIN_ENVIRONMENT);
    ++word_count;
  }
  for (int i = 1; ok && i < args->argc; ++i) {
    ok = builder_push(&builder, args->argv[i], args->marks[i]);
  }
  if (!ok || word_count == 0) {
    // Out of memory: the variable is ignored. No words: nothing changes.
    builder_release(&builder);
    std::free(words);
    return;
  }
  replace_vector(args, &builder);
}

void expand_response_files(ArgVector *args) {
  int first = 1;
  while (first < args->argc && !names_response_file(args, first)) {
    ++first;
  }
  if (first >= args->argc) {
    return;
  }
  ArgBuilder builder;
  ResponseReader reader{&builder, {}, false};
  for (int i = 0; i < args->argc; ++i) {
    // A file that cannot be opened is no response file after all: the
    // argument stays.
    if (i >= first && names_response_file(args, i) &&
        push_response_file(&reader, args->argv[i] + 1, nullptr, 1)) {
      continue;
    }
    push_or_stop(&builder, args->argv[i], args->marks[i], NO_MEMORY_RESPONSE);
  }
  replace_vector(args, &builder);
}

void expand_wildcards(ArgVector *args) {
  if (!DRIVER_EXPANDS_WILDCARDS) {
    return;  // the shell that started the driver has expanded them
  }
  int first = 1;
  while (first < args->argc && !is_wildcard_candidate(args, first)) {
    ++first;
  }
  if (first >= args->argc) {
    return;
  }
  ArgBuilder builder;
  GrowArena arena;
  arena_init(&arena, 0, 0, wildcard_chunk_alloc, std::free);
  char *directory = nullptr;  // scratch: the directory part as its own text
  std::size_t directory_room = 0;
  for (int i = 0; i < args->argc; ++i) {
    if (i >= first && is_wildcard_candidate(args, i)) {
      const char *pattern = args->argv[i];
      std::size_t directory_length = path_directory_length(pattern);
      if (directory_length + 1 > directory_room) {
        directory_room = directory_length + 1;
        directory = static_cast<char *>(arg_expansion_realloc(directory, directory_room));
        if (!directory) {
          stop_expansion(NO_MEMORY_WILDCARDS);
        }
      }
      std::memcpy(directory, pattern, directory_length);
      directory[directory_length] = '\0';
      WildcardMatch match{
          &builder, &arena, pattern, directory_length, !os_keeps_name_case(directory), 0};
      os_list_directory(directory, visit_directory_entry, &match);
      if (match.matches > 0) {
        continue;
      }
    }
    push_or_stop(&builder, args->argv[i], args->marks[i], NO_MEMORY_WILDCARDS);
  }
  std::free(directory);
  replace_vector(args, &builder);
}

bool wildcard_match(const char *pattern, const char *name, bool fold_case) {
  // Greedy with one point of return: after a mismatch, the last "*" takes one
  // more character. Earlier stars never need to take more.
  const char *star = nullptr;
  const char *star_name = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = ++pattern;
      star_name = name;
      continue;
    }
    bool same = fold_case ? ascii_lower(*pattern) == ascii_lower(*name) : *pattern == *name;
    if (*pattern && (*pattern == '?' || same)) {
      ++pattern;
      ++name;
      continue;
    }
    if (star) {
      pattern = star;
      name = ++star_name;
      continue;
    }
    return false;
  }
  while (*pattern == '*') {
    ++pattern;
  }
  return !*pattern;
}
