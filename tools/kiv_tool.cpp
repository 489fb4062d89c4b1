// The stand-in tool chain: one small program that plays every program kiv
// runs (cpp, the compilers proper, ratfor, as, ld, vyxomfld), chosen by the
// name it was started under. It does no real translation. It records every
// call in a log, checks that its input came from the right kind of
// predecessor, and writes an output whose first line says what kind of file it
// is, so a mis-wired pipeline or a wrong temporary file fails loudly.
// tools/README.md describes the markers, the log format and the controls.
//
// "kiv_tool --install DIR" copies the program under every tool name into DIR
// and writes the start files the link step looks for.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool_log.h"
#include "tool_times.h"

namespace {

constexpr const char *tool_names[] = {"cpp",   "cproper", "cproperplus", "cproperobj", "fproper",
                                      "adx1",  "ratfor",  "as",          "ld",         "vyxomfld"};

constexpr const char *start_file_stems[] = {"crt0",    "gcrt0",   "mcrt0",  "dll0",
                                            "binmode", "sigsysv", "sigbsd", "smallcnv"};

std::string tool_name;  // the name this call plays, for messages

[[noreturn]] void die(const std::string &message) {
  std::string line = tool_name + ": " + message + "\n";
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
  std::exit(1);
}

// The tool chain kiv is built to drive: every program of the target platform
// accepts "\\" as a directory separator; on a POSIX host (the posix path
// style) a backslash is an ordinary character of a name.
#if defined(KIV_PATH_STYLE_POSIX)
constexpr bool backslash_separates = false;
#else
constexpr bool backslash_separates = true;
#endif
constexpr const char *separators = backslash_separates ? "/\\" : "/";

std::string native_path(std::string_view path) {
  std::string out(path);
  for (char &c : out) {
    if (backslash_separates && c == '\\') c = '/';
  }
  return out;
}

std::string leaf_of(std::string_view path) {
  std::size_t cut = path.find_last_of(separators);
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool ends_with_nocase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_fd(int fd, std::string *text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text->append(buffer, static_cast<std::size_t>(n));
  }
}

bool read_file(const std::string &path, std::string *text) {
  int fd = open(native_path(path).c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = read_fd(fd, text);
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

bool is_stdio_name(const std::string &name) { return name.empty() || name == "-"; }

// Reads an input operand; "-" or none means standard input.
std::string read_input(const std::string &operand) {
  std::string text;
  if (is_stdio_name(operand)) {
    if (!read_fd(0, &text)) die(std::string("cannot read standard input: ") + std::strerror(errno));
  } else if (!read_file(operand, &text)) {
    die("cannot open input file '" + operand + "': " + std::strerror(errno));
  }
  return text;
}

void write_output(const std::string &operand, std::string_view text) {
  if (is_stdio_name(operand)) {
    if (!write_all(1, text)) die(std::string("cannot write standard output: ") + std::strerror(errno));
    return;
  }
  int fd = open(native_path(operand).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot create output file '" + operand + "': " + std::strerror(errno));
  if (!write_all(fd, text)) die("cannot write output file '" + operand + "': " + std::strerror(errno));
  close(fd);
}

// ---- The log -------------------------------------------------------------

using tool_log::append_escaped;

char descriptor_kind(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return '-';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISREG(st.st_mode)) return 'f';
  if (S_ISCHR(st.st_mode)) return 'c';
  return '?';
}

// One record per call, written with one O_APPEND write so that the tools of
// a pipeline, running at the same time, never interleave their records.
void log_call(int argc, char **argv) {
  const char *log_name = std::getenv("KIV_TOOL_LOG");
  if (!log_name || !*log_name) return;
  std::string line;
  append_escaped(&line, tool_name);
  line += '\t';
  append_escaped(&line, argv[0]);
  line += '\t';
  line += descriptor_kind(0);
  line += descriptor_kind(1);
  line += '\t';
  std::vector<std::string> env_fields;
  if (const char *wanted = std::getenv("KIV_TOOL_LOG_ENV")) {
    std::string_view list(wanted);
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string name(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      if (name.empty()) continue;
      const char *value = std::getenv(name.c_str());
      env_fields.push_back(value ? name + "=" + value : name);
    }
  }
  line += std::to_string(env_fields.size());
  for (const std::string &field : env_fields) {
    line += '\t';
    append_escaped(&line, field);
  }
  for (int i = 1; i < argc; ++i) {
    line += '\t';
    append_escaped(&line, argv[i]);
  }
  line += '\n';
  int fd = open(native_path(log_name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) die(std::string("cannot open the tool log: ") + std::strerror(errno));
  if (!write_all(fd, line)) die(std::string("cannot write the tool log: ") + std::strerror(errno));
  close(fd);
}

// ---- Test controls ---------------------------------------------------------

// Looks NAME:VALUE up in a comma-separated list held by an environment variable.
bool control_value(const char *variable, long *value) {
  const char *text = std::getenv(variable);
  if (!text) return false;
  std::string_view list(text);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || item.substr(0, colon) != tool_name) continue;
    std::string number(item.substr(colon + 1));
    char *end = nullptr;
    long parsed = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end) die(std::string("bad value in ") + variable + ": '" + number + "'");
    *value = parsed;
    return true;
  }
  return false;
}

void sleep_if_asked() {
  long ms = 0;
  if (control_value("KIV_TOOL_SLEEP", &ms) && ms > 0) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
}

// KIV_TOOL_IGNORE: the signal is ignored from the start (a writer that meets
// a closed pipe then sees EPIPE instead of dying by SIGPIPE).
void ignore_signal_if_asked() {
  long sig = 0;
  if (control_value("KIV_TOOL_IGNORE", &sig)) signal(static_cast<int>(sig), SIG_IGN);
}

// KIV_TOOL_QUIT: exits with that code at once, reading no input and writing
// no output, so that a predecessor in a pipeline writes into a closed pipe.
void quit_if_asked() {
  long code = 0;
  if (control_value("KIV_TOOL_QUIT", &code)) std::exit(static_cast<int>(code));
}

// Called once the input is read, so that a tool dying in the middle of a
// pipeline never leaves its predecessor blocked on a full pipe.
void die_by_signal_if_asked() {
  long sig = 0;
  if (!control_value("KIV_TOOL_SIGNAL", &sig)) return;
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(static_cast<int>(sig), SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, static_cast<int>(sig));
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(static_cast<int>(sig));
  die("signal " + std::to_string(sig) + " did not end the process");
}

// Called after the output is written, so that a failing tool leaves its
// output behind like a real one that fails late.
int exit_code_asked(int code) {
  long asked = 0;
  return control_value("KIV_TOOL_FAIL", &asked) ? static_cast<int>(asked) : code;
}

// ---- Markers -----------------------------------------------------------------

constexpr std::string_view marker_prefix = "#kiv:";

struct Marked {
  bool marked = false;
  std::string kind;       // the first line after "#kiv:", when marked
  std::string_view body;  // everything after the marker line (or the whole text)
};

Marked split_marker(const std::string &text) {
  Marked m;
  m.body = text;
  if (text.compare(0, marker_prefix.size(), marker_prefix) == 0) {
    std::size_t eol = text.find('\n');
    m.marked = true;
    m.kind = text.substr(marker_prefix.size(),
                         (eol == std::string::npos ? text.size() : eol) - marker_prefix.size());
    m.body = eol == std::string::npos ? std::string_view() : std::string_view(text).substr(eol + 1);
  }
  return m;
}

bool kind_is(const Marked &m, std::string_view word) {
  return m.kind == word || (m.kind.size() > word.size() && m.kind.compare(0, word.size(), word) == 0 &&
                            m.kind[word.size()] == ' ');
}

std::string describe_input(const std::string &operand) {
  return is_stdio_name(operand) ? std::string("standard input") : "'" + operand + "'";
}

void refuse_empty(const std::string &operand, const std::string &text) {
  if (text.empty() && operand != "/dev/null") die("empty input from " + describe_input(operand));
}

// ---- Argument vectors ------------------------------------------------------------

// Options that take the next word as their argument, the same rule for every tool:
// single letters D, U, o, e, T, u, I, m, x, L, A standing alone, and these words.
bool takes_separate_argument(std::string_view option, bool linker) {
  if (option.size() == 2 && std::string_view("DUoeTuImxLA").find(option[1]) != std::string_view::npos)
    return true;
  static constexpr std::string_view words[] = {
      "-Tdata",     "-Ttext",       "-Tbss",     "-include",     "-imacros",
      "-aux-info",  "-idirafter",   "-iprefix",  "-iwithprefix", "-iwithprefixbefore",
      "-isystem",   "-Zstack",      "-dumpbase", "-MD",          "-MMD",
      "-MF",        "-MT",          "-MQ",       "-adxO"};  // adx1: the object file's name
  for (std::string_view word : words) {
    if (option == word) return true;
  }
  // The OMF linker's own option words come as "-O" followed by the word; a
  // shared library's own name follows "-soname".
  return linker && (option == "-O" || option == "-soname");
}

struct Option {
  std::string name;
  std::string value;  // the separate argument, or empty
};

struct ParsedArgs {
  std::vector<Option> options;
  std::vector<std::string> operands;  // "-" alone is an operand
  std::string output;                 // -o, "" when absent
  bool output_given = false;

  bool has(std::string_view name) const {
    for (const Option &o : options) {
      if (o.name == name) return true;
    }
    return false;
  }
};

ParsedArgs parse_args(int argc, char **argv, bool linker) {
  ParsedArgs parsed;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.size() < 2 || word[0] != '-') {
      parsed.operands.push_back(word);
      continue;
    }
    Option option{word, ""};
    if (takes_separate_argument(word, linker)) {
      if (i + 1 >= argc) die("missing argument to '" + word + "'");
      option.value = argv[++i];
    }
    if (word == "-o") {
      parsed.output = option.value;
      parsed.output_given = true;
    } else if (word.compare(0, 2, "-o") == 0) {  // "-oFILE", as real tools take it
      parsed.output = word.substr(2);
      parsed.output_given = true;
    }
    parsed.options.push_back(option);
  }
  return parsed;
}

std::string single_input(const ParsedArgs &args) {
  if (args.operands.size() > 1) die("more than one input file: '" + args.operands[1] + "'");
  return args.operands.empty() ? std::string() : args.operands[0];
}

// ---- cpp -----------------------------------------------------------------------

struct Preprocessor {
  std::vector<std::string> user_dirs;    // -I
  std::vector<std::string> system_dirs;  // -isystem, -idirafter
  bool missing_headers_are_generated = false;  // -MG
  std::string out;
  std::vector<std::string> deps;         // in order of first inclusion
  std::vector<bool> dep_is_system;
  int depth = 0;
};

// The headers of ISO C (up to C17) and of POSIX.1-2017, by name.
constexpr std::string_view standard_headers[] = {
    // ISO C
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h",
    "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h", "stdatomic.h",
    "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h",
    "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
    // POSIX
    "aio.h", "arpa/inet.h", "cpio.h", "dirent.h", "dlfcn.h", "fcntl.h", "fmtmsg.h", "fnmatch.h", "ftw.h",
    "glob.h", "grp.h", "iconv.h", "langinfo.h", "libgen.h", "monetary.h", "mqueue.h", "ndbm.h", "net/if.h",
    "netdb.h", "netinet/in.h", "netinet/tcp.h", "nl_types.h", "poll.h", "pthread.h", "pwd.h", "regex.h",
    "sched.h", "search.h", "semaphore.h", "spawn.h", "strings.h", "stropts.h", "sys/ipc.h", "sys/mman.h",
    "sys/msg.h", "sys/resource.h", "sys/select.h", "sys/sem.h", "sys/shm.h", "sys/socket.h", "sys/stat.h",
    "sys/statvfs.h", "sys/time.h", "sys/times.h", "sys/types.h", "sys/uio.h", "sys/un.h", "sys/utsname.h",
    "sys/wait.h", "syslog.h", "tar.h", "termios.h", "trace.h", "ulimit.h", "unistd.h", "utime.h", "utmpx.h",
    "wordexp.h"};

bool is_standard_header(std::string_view name) {
  for (std::string_view known : standard_headers) {
    if (name == known) return true;
  }
  return false;
}

bool file_readable(const std::string &path) { return access(native_path(path).c_str(), R_OK) == 0; }

std::string join_dir(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || (backslash_separates && last == '\\')) ? dir + name : dir + "/" + name;
}

std::string directory_of(const std::string &path) {
  std::size_t cut = path.find_last_of(separators);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void add_dep(Preprocessor *pp, const std::string &path, bool system) {
  std::string name = native_path(path);
  for (const std::string &seen : pp->deps) {
    if (seen == name) return;
  }
  pp->deps.push_back(name);
  pp->dep_is_system.push_back(system);
}

void preprocess_text(Preprocessor *pp, const std::string &shown_name, const std::string &text, bool emit);

void preprocess_file(Preprocessor *pp, const std::string &path, bool emit) {
  std::string text;
  if (!read_file(path, &text)) die("cannot open '" + path + "': " + std::strerror(errno));
  preprocess_text(pp, native_path(path), text, emit);
}

// Handles one "#include" line; returns false when the line is no include.
bool handle_include(Preprocessor *pp, const std::string &shown_name, int line_number,
                    std::string_view line, bool emit) {
  std::size_t p = line.find_first_not_of(" \t");
  if (p == std::string_view::npos || line[p] != '#') return false;
  p = line.find_first_not_of(" \t", p + 1);
  if (p == std::string_view::npos || line.compare(p, 7, "include") != 0) return false;
  p = line.find_first_not_of(" \t", p + 7);
  if (p == std::string_view::npos || (line[p] != '"' && line[p] != '<')) return false;
  char close_char = line[p] == '"' ? '"' : '>';
  std::size_t end = line.find(close_char, p + 1);
  if (end == std::string_view::npos) return false;
  bool quoted = close_char == '"';
  std::string name(line.substr(p + 1, end - p - 1));

  std::vector<std::string> candidates;
  if (quoted) candidates.push_back(join_dir(directory_of(shown_name), name));
  for (const std::string &dir : pp->user_dirs) candidates.push_back(join_dir(dir, name));
  for (const std::string &dir : pp->system_dirs) candidates.push_back(join_dir(dir, name));
  for (const std::string &candidate : candidates) {
    if (file_readable(candidate)) {
      if (++pp->depth > 64) die(shown_name + ":" + std::to_string(line_number) + ": #include nested too deeply");
      add_dep(pp, candidate, !quoted);
      if (emit) pp->out += "# 1 \"" + native_path(candidate) + "\"\n";
      preprocess_file(pp, candidate, emit);
      if (emit) pp->out += "# " + std::to_string(line_number + 1) + " \"" + shown_name + "\"\n";
      --pp->depth;
      return true;
    }
  }
  // The C library is not part of the stand-in world: a standard C or POSIX
  // header that no directory holds is taken as there and skipped. Any other
  // missing header fails, as a configure probe for it expects.
  if (!quoted && is_standard_header(name)) return true;
  if (pp->missing_headers_are_generated) {
    add_dep(pp, name, false);
    return true;
  }
  die(shown_name + ":" + std::to_string(line_number) + ": " + name + ": No such file or directory");
}

void preprocess_text(Preprocessor *pp, const std::string &shown_name, const std::string &text, bool emit) {
  std::size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    std::size_t eol = text.find('\n', start);
    std::size_t stop = eol == std::string::npos ? text.size() : eol;
    std::string_view line(text.data() + start, stop - start);
    ++line_number;
    if (!handle_include(pp, shown_name, line_number, line, emit) && emit) {
      pp->out.append(line);
      pp->out += '\n';
    }
    start = stop + 1;
  }
}

std::string dependency_target(const std::string &input, bool omf) {
  std::string leaf = is_stdio_name(input) ? std::string("stdin") : leaf_of(input);
  std::size_t dot = leaf.rfind('.');
  if (dot != std::string::npos && dot > 0) leaf.resize(dot);
  return leaf + (omf ? ".obj" : ".o");
}

std::string dependency_rule(const Preprocessor &pp, const std::string &input, bool omf, bool user_only) {
  std::string rule = dependency_target(input, omf) + ":";
  rule += " " + (is_stdio_name(input) ? std::string("-") : native_path(input));
  for (std::size_t i = 0; i < pp.deps.size(); ++i) {
    if (user_only && pp.dep_is_system[i]) continue;
    rule += " " + pp.deps[i];
  }
  return rule + "\n";
}

int run_cpp(int argc, char **argv) {
  ParsedArgs args = parse_args(argc, argv, false);
  Preprocessor pp;
  std::string lang = "c";
  std::vector<std::string> pre_includes, macro_files;
  std::string md_file, mmd_file;
  for (const Option &o : args.options) {
    if (o.name.rfind("-lang-", 0) == 0) lang = o.name.substr(6);
    else if (o.name == "-I") pp.user_dirs.push_back(o.value);
    else if (o.name.rfind("-I", 0) == 0 && o.name != "-I-") pp.user_dirs.push_back(o.name.substr(2));
    else if (o.name == "-isystem" || o.name == "-idirafter") pp.system_dirs.push_back(o.value);
    else if (o.name == "-include") pre_includes.push_back(o.value);
    else if (o.name == "-imacros") macro_files.push_back(o.value);
    else if (o.name == "-MD") md_file = o.value;
    else if (o.name == "-MMD") mmd_file = o.value;
    else if (o.name == "-MG") pp.missing_headers_are_generated = true;
  }
  if (args.operands.size() > 2) die("too many operands: '" + args.operands[2] + "'");
  std::string input = args.operands.empty() ? std::string() : args.operands[0];
  std::string output = args.output_given ? args.output : args.operands.size() > 1 ? args.operands[1] : "";
  bool omf = args.has("-Zomf");

  std::string text = read_input(input);
  die_by_signal_if_asked();
  Marked marked = split_marker(text);
  if (marked.marked) die(describe_input(input) + " is not a source file (#kiv:" + marked.kind + ")");

  for (const std::string &file : macro_files) {
    add_dep(&pp, file, false);
    preprocess_file(&pp, file, false);
  }
  pp.out = "#kiv:cpp-output " + lang + "\n";
  for (const std::string &file : pre_includes) {
    add_dep(&pp, file, false);
    pp.out += "# 1 \"" + native_path(file) + "\"\n";
    preprocess_file(&pp, file, true);
  }
  std::string shown = is_stdio_name(input) ? std::string("<stdin>") : native_path(input);
  pp.out += "# 1 \"" + shown + "\"\n";
  preprocess_text(&pp, shown, text, true);

  if (!md_file.empty()) write_output(md_file, dependency_rule(pp, input, omf, false));
  if (!mmd_file.empty()) write_output(mmd_file, dependency_rule(pp, input, omf, true));
  if (args.has("-M") || args.has("-MM")) {
    write_output(output, dependency_rule(pp, input, omf, !args.has("-M")));
  } else {
    write_output(output, pp.out);
  }
  return 0;
}

// The one input of a stage tool: its arguments, its name and its text, read
// whole, then the signal a test asked for; an empty input is refused unless
// `empty_allowed`.
struct StageInput {
  ParsedArgs args;
  std::string name;
  std::string text;
};

StageInput read_stage_input(int argc, char **argv, bool empty_allowed) {
  StageInput stage{parse_args(argc, argv, false), {}, {}};
  stage.name = single_input(stage.args);
  stage.text = read_input(stage.name);
  die_by_signal_if_asked();
  if (!empty_allowed) refuse_empty(stage.name, stage.text);
  return stage;
}

// ---- ratfor ------------------------------------------------------------------------

int run_ratfor(int argc, char **argv) {
  StageInput stage = read_stage_input(argc, argv, true);
  const ParsedArgs &args = stage.args;
  const std::string &input = stage.name;
  Marked marked = split_marker(stage.text);
  if (marked.marked) die(describe_input(input) + " is not a Ratfor source (#kiv:" + marked.kind + ")");
  std::string shown = is_stdio_name(input) ? std::string("<stdin>") : native_path(input);
  write_output(args.output, "#kiv:fortran\n# 1 \"" + shown + "\"\n" + stage.text);
  return 0;
}

// ---- The compilers proper ------------------------------------------------------------

// Reports the first line holding the syntax-error marker, with the source name
// and line that the preprocessor's line markers give (or the input's own).
bool find_syntax_error(const std::string &input, std::string_view body) {
  std::string file = is_stdio_name(input) ? std::string("<stdin>") : native_path(input);
  long line_number = 1;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t eol = body.find('\n', start);
    std::size_t stop = eol == std::string_view::npos ? body.size() : eol;
    std::string_view line = body.substr(start, stop - start);
    start = stop + 1;
    if (line.size() > 3 && line[0] == '#' && line[1] == ' ' && line[2] >= '0' && line[2] <= '9') {
      std::size_t quote = line.find('"');
      std::size_t end_quote = line.rfind('"');
      if (quote != std::string_view::npos && end_quote > quote) {
        line_number = std::strtol(std::string(line.substr(2)).c_str(), nullptr, 10);
        file = std::string(line.substr(quote + 1, end_quote - quote - 1));
        continue;
      }
    }
    std::size_t p = line.find_first_not_of(" \t");
    if (p != std::string_view::npos && line.substr(p).rfind("#pragma kiv_syntax_error", 0) == 0) {
      std::string message = file + ":" + std::to_string(line_number) + ": syntax error\n";
      write_all(2, message);
      return true;
    }
    ++line_number;
  }
  return false;
}

int run_compiler_proper(int argc, char **argv) {
  StageInput stage = read_stage_input(argc, argv, false);
  const ParsedArgs &args = stage.args;
  const std::string &input = stage.name;
  Marked marked = split_marker(stage.text);
  if (marked.marked) {
    bool fortran = tool_name == "fproper";
    bool accepted = (kind_is(marked, "cpp-output") && !kind_is(marked, "cpp-output asm")) ||
                    (fortran && kind_is(marked, "fortran"));
    if (!accepted) die(describe_input(input) + " is no input for a compiler (#kiv:" + marked.kind + ")");
  }
  if (find_syntax_error(input, marked.body)) return 1;
  std::string out = "#kiv:asm " + tool_name + "\n";
  out.append(marked.body);
  write_output(args.output, out);
  return 0;
}

// ---- as ----------------------------------------------------------------------------

int run_as(int argc, char **argv) {
  StageInput stage = read_stage_input(argc, argv, false);
  const ParsedArgs &args = stage.args;
  const std::string &input = stage.name;
  Marked marked = split_marker(stage.text);
  if (marked.marked && !kind_is(marked, "asm") && !kind_is(marked, "cpp-output asm"))
    die(describe_input(input) + " is not assembler source (#kiv:" + marked.kind + ")");
  std::string out = args.has("-Zomf") ? "#kiv:omf-object\n" : "#kiv:object\n";
  out.append(marked.body);
  write_output(args.output_given ? args.output : std::string("a.out"), out);
  return 0;
}

// ---- ld and vyxomfld ------------------------------------------------------------------

bool is_library_file(const std::string &name) {
  return ends_with_nocase(name, ".a") || ends_with_nocase(name, ".lib") || ends_with_nocase(name, ".def") ||
         ends_with_nocase(name, ".res");
}

int run_linker(int argc, char **argv) {
  ParsedArgs args = parse_args(argc, argv, true);
  bool omf = tool_name == "vyxomfld";
  std::string wanted = omf ? "omf-object" : "object";
  std::string out = "#kiv:executable\nlinker " + tool_name + "\n";
  std::vector<std::string> bodies;
  for (const std::string &operand : args.operands) {
    if (operand == "-") die("standard input is no object file");
    std::string text;
    if (!read_file(operand, &text)) die("cannot find '" + operand + "': " + std::strerror(errno));
    if (is_library_file(operand)) {
      out += "library " + operand + "\n";
      continue;
    }
    Marked marked = split_marker(text);
    if (!marked.marked || marked.kind != wanted) {
      die("'" + operand + "' is not an " + (omf ? "OMF " : "") + "object file" +
          (marked.marked ? " (#kiv:" + marked.kind + ")" : std::string()));
    }
    out += "object " + operand + "\n";
    bodies.emplace_back(marked.body);
  }
  for (const Option &o : args.options) {
    if (o.name.rfind("-l", 0) == 0) out += "library " + o.name + "\n";
  }
  die_by_signal_if_asked();
  for (const std::string &body : bodies) out += body;
  write_output(args.output_given ? args.output : std::string("a.out"), out);
  return 0;
}

// ---- Installation -------------------------------------------------------------------

int install(const char *directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path dir(directory);
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) die("cannot tell where this program is: " + error.message());
  for (const char *sub : {"", "st", "mt"}) {
    fs::create_directories(dir / sub, error);
    if (error) die("cannot create '" + (dir / sub).string() + "': " + error.message());
  }
  for (const char *name : tool_names) {
    fs::path target = dir / name;
    fs::remove(target, error);
    if (!fs::copy_file(self, target, error)) die("cannot copy to '" + target.string() + "': " + error.message());
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec, error);
  }
  for (const char *sub : {"", "st", "mt"}) {
    for (const char *stem : start_file_stems) {
      for (bool omf_object : {false, true}) {
        std::string name = std::string(stem) + (omf_object ? ".obj" : ".o");
        std::string where = std::string(*sub ? sub : ".") + "/" + name;
        std::string text = std::string(omf_object ? "#kiv:omf-object\n" : "#kiv:object\n") + "startfile " +
                           where + "\n";
        write_output((dir / sub / name).string(), text);
      }
    }
  }
  write_output((dir / "stamp").string(), "kiv stand-in tool chain\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  tool_name = argc > 0 ? leaf_of(argv[0]) : std::string("kiv_tool");
  if (ends_with_nocase(tool_name, ".exe")) tool_name.resize(tool_name.size() - 4);
  if (argc == 3 && std::strcmp(argv[1], "--install") == 0) return install(argv[2]);

  // A version question: "--version" anywhere, or "-v" (also "-version",
  // "-V") as the only argument. One line on standard output, nothing written,
  // status 0, as configure scripts and libtool expect of a tool.
  bool version_asked = argc == 2 && (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "-V") == 0 ||
                                     std::strcmp(argv[1], "-version") == 0);
  for (int i = 1; i < argc && !version_asked; ++i) version_asked = std::strcmp(argv[i], "--version") == 0;

  // Ignored from the very start: a signal sent once the log shows the call
  // is never taken by the default action.
  ignore_signal_if_asked();
  log_call(argc, argv);
  tool_times::start(tool_name);
  sleep_if_asked();
  quit_if_asked();
  if (version_asked) {
    std::string line = tool_name + " (kiv stand-in tool chain) 2.8.1\n";
    return write_all(1, line) ? 0 : 1;
  }
  int code;
  if (tool_name == "cpp") code = run_cpp(argc, argv);
  else if (tool_name == "ratfor") code = run_ratfor(argc, argv);
  else if (tool_name == "as") code = run_as(argc, argv);
  else if (tool_name == "ld" || tool_name == "vyxomfld") code = run_linker(argc, argv);
  else if (tool_name == "cproper" || tool_name == "cproperplus" || tool_name == "cproperobj" ||
           tool_name == "fproper" || tool_name == "adx1")
    code = run_compiler_proper(argc, argv);
  else die("unknown tool name (install me under one of the tool chain's names)");
  return code == 0 ? exit_code_asked(0) : code;
}
