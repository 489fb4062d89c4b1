// The end-to-end harness: runs the built kiv (or the stand-in tools directly)
// in a fresh directory with a controlled environment, and hands back what
// came out: exit status or signal, standard output and error, the tools' log
// parsed into records, the files left in the working directory, and whatever
// was left in the private temporary directory.
//
// Every case gets its own directory D (removed afterwards):
//   D/work    the current directory; the case's files are created here
//   D/tmp     TMPDIR, which must be empty when the run is over
//   D/nopath  PATH: an empty directory, so no program of this machine is found
//   D/tool.log KIV_TOOL_LOG
// The environment starts empty; nothing of the test process leaks in.
//
// Texts coming back (stdout, stderr, log records) are normalised: a temporary
// name (D/tmp, then "/" or "\\", then "cc" and six characters) becomes $TMP1,
// $TMP2, ... in order of first appearance, so a case can say "the same
// temporary file as before"; the tool chain directory becomes $TC and D/work
// becomes $DIR. Separators are compared loosely in the vyx style ("/" and
// "\\" alike; in posix a backslash is no separator); what follows a
// placeholder keeps its own separators. Numbering runs over the
// log records first (in log order), then standard output, then standard error.
//
// A table of cases is an array of Row: a name, the KivCase to run, the
// KivExpect it must meet, and what the table needs beside them (its own
// set-up or checks). E2E_ROWS runs a table through check_kiv, one test per
// row; a table with checks of its own writes its TEST_P around check_kiv.
//
// With KIV_E2E_KEEP set in the test's environment, case directories are kept
// for inspection.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "path_style.h"

namespace e2e {

extern const std::string kiv_binary;     // the built kiv
extern const std::string toolchain_dir;  // the stand-in tool chain, no trailing "/"

struct CaseFile {
  std::string path;     // relative to the working directory; directories are made
  std::string content;
  bool executable = false;  // made executable by its owner
};

// How kiv reaches the stand-in tool chain.
enum class ToolReach {
  compiler_path,  // COMPILER_PATH=<toolchain>
  b_option,       // "-B<toolchain>/" before the case's own arguments
  none,           // not at all (the case arranges it itself)
};

// One record of the tools' log.
struct ToolRecord {
  std::vector<std::string> argv;  // the tool's name, then its arguments
  std::string path;               // argv[0] as the tool received it
  std::string io;                 // standard input and output: 'p' pipe, 'f' file, 'c' device
  std::vector<std::string> env;   // the KIV_TOOL_LOG_ENV fields, "NAME=value" or "NAME"
};

// A signal sent to kiv during its run: once a log record of the tool named
// `after_tool` is there (the tool has started), or at once when empty.
struct SignalPlan {
  int signal = 0;             // 0: none
  std::string after_tool;
  bool whole_group = false;   // to kiv's process group (as a terminal does) instead of kiv alone
};

struct KivCase {
  std::vector<std::string> args = {};  // the words after argv[0]
  std::vector<CaseFile> files = {};
  std::vector<std::string> env = {};  // extra "NAME=value"
  ToolReach reach = ToolReach::compiler_path;
  std::string argv0 = "kiv";         // what kiv sees as argv[0]; the real binary is run
  std::string binary = {};           // the kiv to run (empty: kiv_binary)
  std::string stdin_text = {};       // standard input (empty: /dev/null)
  std::string stdin_file = {};       // else a case file as standard input (empty: /dev/null)
  bool ignore_sigint = false;        // start kiv with SIGINT ignored
  bool ignore_sigchld = false;       // start kiv with SIGCHLD ignored
  bool close_stdout = false;         // start kiv with its standard output closed
  // This process's descriptors kiv gets under the same numbers.
  std::vector<int> inherited_fds = {};
  SignalPlan send = {};
  bool expect_clean_tmpdir = true;   // run_kiv fails the test when D/tmp is not empty afterwards
  bool watch_tmpdir = false;         // count D/tmp's entries every few milliseconds while kiv runs
};

struct RunResult {
  int exit_code = -1;   // -1 when ended by a signal
  int term_signal = 0;  // the signal that ended it, or 0
  std::string out;
  std::string err;
  std::vector<ToolRecord> records;
  std::map<std::string, std::string> files;  // regular files of D/work afterwards (relative name -> content)
  std::vector<std::string> tmp_leftovers;    // names left in D/tmp
  std::size_t tmp_peak_entries = 0;          // with watch_tmpdir: the most entries D/tmp was seen with
  std::string dir;                           // D/work, already removed

  // The records' argument vectors only (name first).
  std::vector<std::vector<std::string>> argvs() const;
  std::vector<std::string> tool_names() const;
};

RunResult run_kiv(const KivCase &c);

// The expected outcome of a case, for tables of cases. Parts left unset
// (or empty) are not checked.
using Words = std::vector<std::string>;
using Lines = std::vector<Words>;

struct KivExpect {
  int exit_code = 0;
  int term_signal = 0;
  bool any_status = false;                   // neither compared: whatever the tools make of the run
  std::optional<std::string> out = {};       // exact
  bool out_not_empty = false;                // something reached standard output
  Words out_has = {};                        // standard output holds each of these texts
  std::optional<std::string> err = {};       // exact
  std::optional<std::string> err_head = {};  // standard error begins with this
  std::optional<std::string> err_tail = {};  // standard error ends with this
  Words err_has = {};                        // standard error holds each of these texts
  Words err_lacks = {};                      // standard error holds none of these texts
  // Texts replaced in standard output and error and in the tools' words
  // before they are compared (for names the harness does not normalise,
  // such as kiv's own directory).
  std::vector<std::pair<std::string, std::string>> replace = {};

  std::optional<Lines> records = {};  // the argument vectors, in log order
  std::optional<Words> tools = {};    // the tools' names, in log order
  bool any_order = false;  // records and tools compared sorted (a pipeline logs in any order)
  Lines has_records = {};  // each of these is one of the argument vectors
  Lines starts = {};       // some argument vector begins with each of these
  std::vector<std::pair<std::string, std::string>> gets = {};  // tool, a word it got in some run
  std::vector<std::pair<std::string, std::string>> not_gets = {};  // tool, a word no run of it got
  std::vector<std::pair<std::string, std::size_t>> runs_of = {};   // tool, how many times it ran

  // Files of the working directory afterwards: the content, or nullopt for "must not exist".
  std::map<std::string, std::optional<std::string>> files = {};
  Words made = {};                       // must exist (content not checked)
  Words absent = {};                     // must not exist
  std::optional<Words> work_files = {};  // exactly these (sorted, the case's own files among them)
  // The case's files are there as they were written, except `removed` (which
  // must be gone), and besides them exactly these.
  std::optional<Words> outputs = {};
  Words removed = {};
};

// Runs the case and checks it against the expectation (gtest failures); the
// result is returned (with `replace` done) for further checks.
RunResult check_kiv(const KivCase &c, const KivExpect &expect);
// The checks of check_kiv on a result the caller has already run (and
// perhaps normalised further); `inputs` are the case's files, for `outputs`.
void check_result(const RunResult &result, const KivExpect &expect,
                  const std::vector<CaseFile> &inputs = {});

// The command lines, words separated by blanks, as argument vectors.
Lines command_lines(const std::vector<std::string> &lines);

// One row of a table of cases: a name, the run, what must come of it, and
// what a table needs beside them (its own set-up or checks) in `extra`.
struct NoExtra {};
template <typename Extra = NoExtra>
struct Row {
  const char *name = "";
  KivCase run = {};
  KivExpect expect = {};
  const char *vyx_only = nullptr;  // the row holds in the vyx style only, for this reason
  Extra extra = {};
};
using KivRow = Row<>;

template <typename Extra>
void PrintTo(const Row<Extra> &row, std::ostream *os) {
  *os << row.name;
}

// A table of cases, each with a `name`, run as one test per case named after
// it: E2E_CASES(Prefix, Fixture, table) after the fixture's TEST_P.
inline constexpr auto case_name = [](const auto &info) { return std::string(info.param.name); };
#define E2E_CASES(prefix, fixture, table) \
  INSTANTIATE_TEST_SUITE_P(prefix, fixture, ::testing::ValuesIn(table), ::e2e::case_name)

// The first statement of a test of a row: skips a vyx-only row in posix.
#define E2E_ROW_STYLE(row)                              \
  do {                                                  \
    if ((row).vyx_only) VYX_STYLE_ONLY((row).vyx_only); \
  } while (0)

// A table of KivRow run through check_kiv, one test Prefix/Suite.Test/Name
// per row; E2E_CASES(OtherPrefix, Suite, table) adds another table to it.
#define E2E_ROWS(prefix, suite, test, table)                       \
  class suite : public ::testing::TestWithParam<::e2e::KivRow> {}; \
  TEST_P(suite, test) {                                            \
    E2E_ROW_STYLE(GetParam());                                     \
    ::e2e::check_kiv(GetParam().run, GetParam().expect);           \
  }                                                                \
  E2E_CASES(prefix, suite, table)

// No tool ran at all.
inline const std::vector<std::vector<std::string>> no_tools;

// An answer on standard output (with the given standard error) and no tool run.
KivExpect answer(std::string out, std::string err = "");
// A fatal error: "kiv: " and the message, status 1, nothing printed, no tool run.
KivExpect fatal(std::string message);

// Every occurrence of `from` in the text replaced by `to`.
std::string replace_all(std::string text, const std::string &from, const std::string &to);

// The machine-and-version subdirectory kiv joins with every prefix, and the
// standard start-file prefixes as "-print-search-dirs" joins them, in the
// style under test (separators and list separators).
inline const std::string machine_version = styled("i386-unknown-vyx\\2.8.1\\");
inline const std::string standard_libraries = styled_list(
    styled("\\vyx\\lib\\") + machine_version + styled(";\\vyx\\lib\\;\\lib\\") + machine_version +
    styled(";\\lib\\;\\usr\\lib\\") + machine_version + styled(";\\usr\\lib\\"));

// Stand-in tools started directly, without kiv: each line is a pipeline whose
// commands are separated by words "|" and connected by real pipes; the lines
// run one after another in the same directory, each to its end. A command's
// first word is a tool name, started from the tool chain directory (or a path,
// used as is, when it holds a "/").
struct PipelineCase {
  std::vector<std::vector<std::string>> lines;
  std::vector<CaseFile> files;
  std::vector<std::string> env;
  std::string stdin_text;  // standard input of the first command of the first line (empty: /dev/null)
};

struct PipelineResult {
  std::vector<int> exit_codes;    // per command, over all lines; -1 when ended by a signal
  std::vector<int> term_signals;  // per command; 0 when it exited
  std::string out;                // standard output of the lines' last commands
  std::string err;                // standard error of all commands
  std::vector<ToolRecord> records;
  std::map<std::string, std::string> files;
  std::vector<std::string> tmp_leftovers;
};

PipelineResult run_pipeline(const PipelineCase &c);

// The words of a command line written with blanks between them (no quoting):
// split_words("cpp -lang-c x.c | cproper -o -").
std::vector<std::string> split_words(const std::string &line);

// A fresh directory of a test's own under TMPDIR (or /tmp), named after the
// tag, for what the harness cannot make in a case's sandbox (named pipes,
// tool directories, unreadable files); removed with all it holds at the end,
// its permissions given back first in case the test took them away.
struct ScratchDir {
  std::string dir;
  explicit ScratchDir(const std::string &tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string path(const std::string &name) const { return dir + "/" + name; }
};

// A scratch directory D laid out for runs the harness does not make: D/work
// (the working directory), D/tmp (TMPDIR), D/nopath (PATH), D/victim (a file
// outside TMPDIR holding "precious\n") and D/tool.log.
struct ScratchPlace {
  ScratchDir place;
  std::string root, work, tmp, nopath, victim, log;
  explicit ScratchPlace(const std::string &tag);
  ~ScratchPlace();
  ScratchPlace(const ScratchPlace &) = delete;
  ScratchPlace &operator=(const ScratchPlace &) = delete;
};

// For tests that start kiv themselves: a vector's words as an argument or
// environment vector (ended by null, pointing into the words), and the
// child's set-up between fork and exec (async-signal-safe only): its own
// process group (group 0) or the given one, 0 to 2 from the descriptors
// (out_fd -1: closed), every other descriptor closed except those kept
// (which stay open across exec), every signal at its default action except
// those asked to be ignored, an empty mask, the working directory.
std::vector<char *> c_vector(std::vector<std::string> &words);
void prepare_child(int group, int in_fd, int out_fd, int err_fd, bool ignore_sigint,
                   bool ignore_sigchld, const char *dir, const std::vector<int> &kept = {});

// Checks that some run of the tool got the word as one of its arguments.
void expect_tool_got(const RunResult &result, const std::string &tool, const std::string &word);

// Small helpers: the monotonic clock in milliseconds, a whole file's bytes
// (empty when it cannot be read), a file written whole, and the names in a
// directory, sorted (empty when it cannot be listed).
long now_ms();
std::string read_whole(const std::string &path);
void write_file(const std::string &path, const std::string &text);
std::vector<std::string> names_in(const std::string &dir);

// In command words and environment values of both kinds of run, "$TC" stands
// for the tool chain directory (as in the normalised results).

}  // namespace e2e
