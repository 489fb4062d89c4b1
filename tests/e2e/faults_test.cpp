// kiv under faults, through the real binary and the stand-in tool chain: tools
// that fail, die, stop reading or are missing; signals to kiv before, during
// and between its children; unusable temporary directories, vanished inputs,
// bad specs files and unwritable outputs. Every case checks the exit status,
// the messages, that TMPDIR is empty afterwards (the harness does), that the
// working directory holds nothing new but the expected outputs, and that every
// input file is byte for byte what it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// ---- Helpers ---------------------------------------------------------------------

struct Scratch : ScratchDir {
  Scratch() : ScratchDir("kiv-faults") {}
};

// The inputs are unchanged, and besides them the working directory holds
// exactly `outputs`.
void expect_work_files(const RunResult &result, const std::vector<CaseFile> &inputs,
                       const std::vector<std::string> &outputs) {
  std::set<std::string> expected(outputs.begin(), outputs.end());
  for (const CaseFile &input : inputs) {
    expected.insert(input.path);
    auto found = result.files.find(input.path);
    if (found == result.files.end()) {
      ADD_FAILURE() << "input " << input.path << " is gone";
    } else {
      EXPECT_EQ(found->second, input.content) << "input " << input.path << " changed";
    }
  }
  std::set<std::string> actual;
  for (const auto &file : result.files) actual.insert(file.first);
  EXPECT_EQ(actual, expected);
}

void sleep_ms(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&wait, nullptr);
}

// Field 3 (state) and field 4 (parent) of /proc/PID/stat.
bool process_stat(pid_t pid, char *state, pid_t *parent) {
  std::string text = read_whole("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  long ppid = 0;
  if (!(fields >> *state >> ppid)) return false;
  *parent = static_cast<pid_t>(ppid);
  return true;
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    char state;
    pid_t ppid;
    if (process_stat(pid, &state, &ppid) && ppid == parent) out.push_back(pid);
  }
  std::sort(out.begin(), out.end());
  return out;
}

char state_of(pid_t pid) {
  char state = '?';
  pid_t ppid;
  return process_stat(pid, &state, &ppid) ? state : '?';
}

constexpr long watch_limit_ms = 10000;

// Polls `ready` every millisecond; false when it did not come true in time.
template <typename Ready>
bool await(Ready ready) {
  for (long deadline = now_ms() + watch_limit_ms; now_ms() < deadline; sleep_ms(1)) {
    if (ready()) return true;
  }
  return false;
}

// The running kiv: the test's child that has become the kiv binary.
pid_t await_kiv() {
  std::error_code error;
  fs::path kiv = fs::canonical(kiv_binary, error);
  pid_t found = 0;
  await([&] {
    for (pid_t pid : children_of(getpid())) {
      std::error_code ignored;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == kiv) {
        found = pid;
        return true;
      }
    }
    return false;
  });
  return found;
}

const CaseFile source = {"x.c", "int x;\n"};

// ---- Tools that fail ---------------------------------------------------------------

struct ToolFaultCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string kiv_message;            // kiv's own line ("" for none)
  std::vector<std::string> tools;     // the tools that ran, in log order
  std::vector<std::string> outputs;   // files made in the working directory
  std::string source_text = "int x;\n";
};

// Under -pipe the tools run at the same time: which of them got to report
// what before kiv ended is not fixed, only kiv's own line and its status.
bool is_pipeline(const ToolFaultCase &c) {
  return std::find(c.args.begin(), c.args.end(), "-pipe") != c.args.end();
}

// More than a pipe holds: a writer whose reader has gone cannot finish
// unless kiv has dropped every copy of the pipe's read end.
const std::string big_source = std::string(300000, ';') + "\n";

const std::vector<std::string> compile = {"-c", "x.c"};
const std::vector<std::string> compile_piped = {"-pipe", "-c", "x.c"};
const std::vector<std::string> c_p_a = {"cpp", "cproper", "as"};

const ToolFaultCase tool_fault_cases[] = {
    // A non-zero exit code: no message of kiv's own, the output is removed,
    // later commands of the input do not run.
    {"PreprocessorExits", compile, {"KIV_TOOL_FAIL=cpp:1"}, "", {"cpp"}, {}},
    {"CompilerExits", compile, {"KIV_TOOL_FAIL=cproper:2"}, "", {"cpp", "cproper"}, {}},
    {"AssemblerExits", compile, {"KIV_TOOL_FAIL=as:1"}, "", c_p_a, {}},
    {"LinkerExits", {"x.c", "-o", "x.exe"}, {"KIV_TOOL_FAIL=ld:1", "LIBRARY_PATH=$TC"}, "",
     {"cpp", "cproper", "as", "ld"}, {"x.exe"}},
    {"FirstOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=cpp:1"}, "", c_p_a, {}},
    {"MiddleOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=cproper:1"}, "", c_p_a, {}},
    {"LastOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=as:1"}, "", c_p_a, {}},
    // Killed by a signal: a fatal error.
    {"PreprocessorKilled", compile, {"KIV_TOOL_SIGNAL=cpp:11"},
     "kiv: Internal compiler error: program cpp got fatal signal 11\n", {"cpp"}, {}},
    {"AssemblerKilled", compile, {"KIV_TOOL_SIGNAL=as:6"},
     "kiv: Internal compiler error: program as got fatal signal 6\n", c_p_a, {}},
    {"LinkerKilled", {"x.c"}, {"KIV_TOOL_SIGNAL=ld:9", "LIBRARY_PATH=$TC"},
     "kiv: Internal compiler error: program ld got fatal signal 9\n", {"cpp", "cproper", "as", "ld"}, {}},
    {"FirstOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=cpp:11"},
     "kiv: Internal compiler error: program cpp got fatal signal 11\n", c_p_a, {}},
    {"MiddleOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=cproper:15"},
     "kiv: Internal compiler error: program cproper got fatal signal 15\n", c_p_a, {}},
    {"LastOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=as:11"},
     "kiv: Internal compiler error: program as got fatal signal 11\n", c_p_a, {}},
    // A reader that quits without reading: its writer dies by SIGPIPE, or,
    // ignoring SIGPIPE, fails its write with EPIPE; kiv does not hang.
    {"CompilerQuitsUnreadWriterGetsSigpipe", compile_piped, {"KIV_TOOL_QUIT=cproper:0"},
     "kiv: Internal compiler error: program cpp got fatal signal 13\n", c_p_a, {}, big_source},
    {"AssemblerQuitsUnreadWriterGetsSigpipe", compile_piped, {"KIV_TOOL_QUIT=as:0"},
     "kiv: Internal compiler error: program cproper got fatal signal 13\n", c_p_a, {}, big_source},
    {"CompilerQuitsUnreadWriterGetsEpipe", compile_piped, {"KIV_TOOL_QUIT=cproper:0", "KIV_TOOL_IGNORE=cpp:13"},
     "", c_p_a, {}, big_source},
    {"AssemblerQuitsWithSuccessUnread", compile_piped,
     {"KIV_TOOL_QUIT=as:0", "KIV_TOOL_IGNORE=cproper:13"}, "", c_p_a, {}, big_source},
};

void PrintTo(const ToolFaultCase &c, std::ostream *os) { *os << c.name; }

class ToolFaultTest : public ::testing::TestWithParam<ToolFaultCase> {};

TEST_P(ToolFaultTest, FailsCleanly) {
  const ToolFaultCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.env = c.env;
  run.files = {{"x.c", c.source_text}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.term_signal, 0);
  if (is_pipeline(c)) {
    // Whatever the tools said, kiv said its own message and nothing else.
    // kiv writes a message in pieces, so a tool's line may land inside it.
    std::size_t kiv_count = 0;
    for (std::size_t at = 0; (at = result.err.find("kiv", at)) != std::string::npos; at += 3) ++kiv_count;
    if (c.kiv_message.empty()) {
      EXPECT_EQ(kiv_count, 0u) << result.err;
    } else {
      EXPECT_EQ(kiv_count, 1u) << result.err;
      std::string body = c.kiv_message.substr(5, c.kiv_message.size() - 6);  // after "kiv: ", before the line feed
      EXPECT_NE(result.err.find(body), std::string::npos) << result.err;
    }
    std::vector<std::string> tools = result.tool_names();
    std::sort(tools.begin(), tools.end());
    std::vector<std::string> expected = c.tools;
    std::sort(expected.begin(), expected.end());
    // A tool still starting when kiv ended on a fatal error may be gone
    // before it logged; the ones that ran are among those expected.
    for (const std::string &tool : tools) {
      EXPECT_NE(std::find(expected.begin(), expected.end(), tool), expected.end()) << tool;
    }
    if (c.kiv_message.empty()) {
      EXPECT_EQ(tools, expected);
    }
  } else {
    EXPECT_EQ(result.err, c.kiv_message);
    EXPECT_EQ(result.tool_names(), c.tools);
  }
  expect_work_files(result, run.files, c.outputs);
}

E2E_CASES(Faults, ToolFaultTest, tool_fault_cases);

// The program of a failed link is the linker's to remove: the built-in link
// command names it with %{o*} ("LinkerExits" above keeps x.exe), and a link
// command that marks it with %W{o*} has kiv delete it.
TEST(FaultsLink, AMarkedProgramOfAFailedLinkIsDeleted) {
  KivCase run;
  run.args = {"-specs=w.specs", "x.c", "-o", "p.exe"};
  run.env = {"KIV_TOOL_FAIL=ld:1", "LIBRARY_PATH=$TC"};
  run.files = {{"x.c", "int x;\n"}, {"w.specs", "*link_command:\nld %W{o*} %o\n\n"}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as", "ld"}));
  expect_work_files(result, run.files, {});
}

// A tool that cannot be found: the stand-in tool chain without it.
struct MissingToolCase {
  const char *name;
  const char *missing;
  bool piped;
  std::vector<std::string> tools;  // logged before kiv stopped (checked without -pipe)
};

const MissingToolCase missing_tool_cases[] = {
    {"Preprocessor", "cpp", false, {}},
    {"Compiler", "cproper", false, {"cpp"}},
    {"Assembler", "as", false, {"cpp", "cproper"}},
    {"PipedPreprocessor", "cpp", true, {}},
    {"PipedCompiler", "cproper", true, {}},
    {"PipedAssembler", "as", true, {}},
};

void PrintTo(const MissingToolCase &c, std::ostream *os) { *os << c.name; }

class MissingToolTest : public ::testing::TestWithParam<MissingToolCase> {};

TEST_P(MissingToolTest, StopsWithInstallationProblem) {
  const MissingToolCase &c = GetParam();
  Scratch scratch;
  for (const char *tool : {"cpp", "cproper", "as"}) {
    if (std::string(tool) != c.missing) fs::create_symlink(toolchain_dir + "/" + tool, scratch.path(tool));
  }
  KivCase run;
  run.reach = ToolReach::none;
  run.env = {"COMPILER_PATH=" + scratch.dir};
  run.args = c.piped ? compile_piped : compile;
  run.files = {source};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  std::string message = std::string("kiv: installation problem, cannot exec `") + c.missing +
                        "': No such file or directory\n";
  if (c.piped) {
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  } else {
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.tool_names(), c.tools);
  }
  expect_work_files(result, run.files, {});
}

E2E_CASES(Faults, MissingToolTest, missing_tool_cases);

// ---- Signals to kiv --------------------------------------------------------------

enum class Stage {
  before,          // kiv blocked in start-up, reading a specs file from a named pipe
  during,          // while the compiler proper sleeps
  during_piped,    // while the compiler proper sleeps in a -pipe pipeline
  between,         // the preprocessor has ended, the compiler proper not yet started
};

struct SignalCase {
  const char *name;
  int signal;
  Stage stage;
  bool whole_group;  // to kiv's process group, as a terminal does
};

const SignalCase signal_cases[] = {
    {"IntBefore", SIGINT, Stage::before, false},
    {"TermBefore", SIGTERM, Stage::before, false},
    {"HupBeforeToGroup", SIGHUP, Stage::before, true},
    {"PipeBefore", SIGPIPE, Stage::before, false},
    {"IntDuring", SIGINT, Stage::during, false},
    {"IntDuringToGroup", SIGINT, Stage::during, true},
    {"TermDuring", SIGTERM, Stage::during, false},
    {"TermDuringToGroup", SIGTERM, Stage::during, true},
    {"HupDuring", SIGHUP, Stage::during, false},
    {"HupDuringToGroup", SIGHUP, Stage::during, true},
    {"PipeDuring", SIGPIPE, Stage::during, false},
    {"IntDuringPipeline", SIGINT, Stage::during_piped, false},
    {"TermDuringPipelineToGroup", SIGTERM, Stage::during_piped, true},
    {"PipeDuringPipeline", SIGPIPE, Stage::during_piped, false},
    {"IntBetween", SIGINT, Stage::between, false},
    {"TermBetween", SIGTERM, Stage::between, false},
    {"HupBetweenToGroup", SIGHUP, Stage::between, true},
    {"PipeBetween", SIGPIPE, Stage::between, false},
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

void send(pid_t kiv, const SignalCase &c) { kill(c.whole_group ? -kiv : kiv, c.signal); }

// Before any child: kiv has opened the named pipe given as its specs file
// (its signal handlers are in place by then) and waits for text that never
// comes. The pipe is closed only once kiv has ended.
void signal_before(const std::string &fifo, const SignalCase &c) {
  int fd = -1;
  if (!await([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) {
    ADD_FAILURE() << "kiv never opened its specs file";
    return;
  }
  pid_t kiv = await_kiv();
  if (kiv > 0) {
    send(kiv, c);
    if (!await([&] { return state_of(kiv) == 'Z' || state_of(kiv) == '?'; })) ADD_FAILURE() << "kiv lives on";
  }
  close(fd);
}

// Between two children: kiv is stopped while the preprocessor runs, the
// preprocessor ends, the signal is sent and kiv continues. It meets the
// signal before it can reap the preprocessor and start the next command.
void signal_between(const SignalCase &c) {
  pid_t kiv = await_kiv();
  pid_t child = 0;
  if (kiv <= 0 || !await([&] {
        std::vector<pid_t> children = children_of(kiv);
        return !children.empty() && (child = children[0]) > 0;
      })) {
    ADD_FAILURE() << "kiv started no child";
    return;
  }
  kill(kiv, SIGSTOP);
  EXPECT_TRUE(await([&] { return state_of(kiv) == 'T' || state_of(kiv) == 't'; }));
  EXPECT_TRUE(await([&] { return state_of(child) == 'Z'; })) << "the preprocessor did not end";
  send(kiv, c);
  kill(kiv, SIGCONT);
}

TEST_P(SignalTest, EndsByTheSignalWithoutLitter) {
  const SignalCase &c = GetParam();
  Scratch scratch;
  KivCase run;
  run.files = {source};
  run.args = compile;
  std::thread watcher;
  std::vector<std::string> tools;
  switch (c.stage) {
    case Stage::before: {
      std::string fifo = scratch.path("specs");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      run.args.insert(run.args.begin(), "-specs=" + fifo);
      watcher = std::thread(signal_before, fifo, c);
      break;
    }
    case Stage::during:
    case Stage::during_piped:
      // Long enough that a signal that fails to end kiv shows as a slow case.
      run.env = {"KIV_TOOL_SLEEP=cproper:3000"};
      if (c.stage == Stage::during_piped) run.args.insert(run.args.begin(), "-pipe");
      run.send = {c.signal, "cproper", c.whole_group};
      tools = c.stage == Stage::during ? std::vector<std::string>{"cpp", "cproper"} : c_p_a;
      break;
    case Stage::between:
      run.env = {"KIV_TOOL_SLEEP=cpp:150"};
      watcher = std::thread(signal_between, c);
      tools = {"cpp"};
      break;
  }
  RunResult result = run_kiv(run);
  if (watcher.joinable()) watcher.join();
  EXPECT_EQ(result.term_signal, c.signal) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> ran = result.tool_names();
  std::sort(ran.begin(), ran.end());
  std::sort(tools.begin(), tools.end());
  if (c.stage == Stage::during_piped) {
    // The other tools of the pipeline, started with the compiler proper, may
    // have been ended before they logged.
    EXPECT_TRUE(std::includes(tools.begin(), tools.end(), ran.begin(), ran.end()));
    EXPECT_TRUE(std::binary_search(ran.begin(), ran.end(), "cproper"));
  } else {
    EXPECT_EQ(ran, tools);
  }
  expect_work_files(result, run.files, {});
}

E2E_CASES(Faults, SignalTest, signal_cases);

// ---- The environment around kiv ---------------------------------------------------------

// TMPDIR unusable: the next candidate holds the temporary files (the
// harness's TMPDIR, reached relatively as TMP or TEMP), or the working
// directory when none is usable. In posix TMP and TEMP are not read and the
// files go to /tmp, never to the working directory.
struct TmpdirCase {
  const char *name;
  std::vector<std::string> env;
  std::string temp_prefix;  // how the preprocessor's output name begins, in the vyx form
};

// Not writable for anyone, the superuser included.
const char *const unwritable_dir = "/proc/sys";

const TmpdirCase tmpdir_cases[] = {
    {"TmpdirMissing", {"TMPDIR=../nosuch", "TMP=../tmp"}, "../tmp\\cc"},
    {"TmpdirIsAFile", {"TMPDIR=x.c", "TMP=../tmp"}, "../tmp\\cc"},
    {"TmpdirNotWritable", {std::string("TMPDIR=") + unwritable_dir, "TEMP=../tmp"}, "../tmp\\cc"},
    {"TmpdirAndTmpUnusable", {"TMPDIR=../nosuch", "TMP=x.c", "TEMP=../tmp/"}, "../tmp/cc"},
    {"NoneUsable", {"TMPDIR=../nosuch", "TMP=x.c", std::string("TEMP=") + unwritable_dir}, ".\\cc"},
};

void PrintTo(const TmpdirCase &c, std::ostream *os) { *os << c.name; }

class TmpdirTest : public ::testing::TestWithParam<TmpdirCase> {};

TEST_P(TmpdirTest, NextCandidateHoldsTheTemporaryFiles) {
  const TmpdirCase &c = GetParam();
  ASSERT_NE(access(unwritable_dir, W_OK), 0);
  KivCase run;
  run.env = c.env;
  run.args = compile;
  run.files = {source};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(result.tool_names(), c_p_a);
  const std::string &temp = result.records[0].argv.back();
  const std::string temp_prefix = posix_style ? std::string("/tmp/cc") : styled(c.temp_prefix);
  EXPECT_EQ(temp.rfind(temp_prefix, 0), 0u) << temp;
  EXPECT_EQ(temp.size(), temp_prefix.size() + 6) << temp;
  expect_work_files(result, run.files, {"x.o"});
}

E2E_CASES(Faults, TmpdirTest, tmpdir_cases);

// Files that are not what they should be: an input removed after the
// command line was read (by the command of an earlier input), specs files
// that cannot be read, outputs in a directory that does not exist.
struct FileFaultCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<CaseFile> files;
  std::string err;
  std::vector<std::string> tools;
  std::vector<std::string> outputs = {};
  std::vector<std::string> env = {};
};

const FileFaultCase file_fault_cases[] = {
    {"InputDeletedBeforeItsTurn",
     {"-specs=rm.specs", "-c", "first.rm", "x.c"},
     {{"rm.specs", ".rm:\n/bin/rm x.c \n"}, {"first.rm", ""}, source},
     "cpp: cannot open input file 'x.c': No such file or directory\n", {"cpp"}},
    {"SpecsFileIsDirectory", {"-specs=dir", "-c", "x.c"}, {{"dir/keep", ""}, source},
     "kiv: dir: Is a directory\n", {}},
    {"SpecsFileMissing", {"-specs=nosuch", "-c", "x.c"}, {source}, "kiv: nosuch: No such file or directory\n", {}},
    {"ObjectInMissingDirectory", {"-c", "x.c", "-o", "nodir/x.o"}, {source},
     "as: cannot create output file 'nodir/x.o': No such file or directory\n", c_p_a},
    {"ExecutableInMissingDirectory", {"x.c", "-o", "nodir/x.exe"}, {source},
     "ld: cannot create output file 'nodir/x.exe': No such file or directory\n", {"cpp", "cproper", "as", "ld"},
     {}, {"LIBRARY_PATH=$TC"}},
    // A command that would write over an input, named as written or another
    // way, or as the object named after it, does not run at all.
    {"OutputNamesTheInput", {"-E", "n.c", "-o", "n.c"}, {{"n.c", "#include \"nosuch.h\"\n"}},
     "kiv: input file `n.c' would be overwritten\n", {}},
    {"OutputNamesTheInputAnotherWay", {"-S", "s.c", "-o", "./s.c"}, {{"s.c", "#pragma kiv_syntax_error\n"}},
     "kiv: input file `s.c' would be overwritten by `./s.c'\n", {"cpp"}},
    {"ObjectNamedAfterTheInputIsTheInput", {"-x", "c", "-c", "r.o"}, {{"r.o", "int q;\n"}},
     "kiv: input file `r.o' would be overwritten\n", {"cpp", "cproper"}},
    {"ObjectIsAnotherInput", {"-c", "x.c", "x.o"}, {source, {"x.o", "#kiv:object\n"}},
     "kiv: input file `x.o' would be overwritten\n", {"cpp", "cproper"}},
    {"CompileOverTheInput", {"-c", "a.c", "-o", "a.c"}, {{"a.c", "int a;\n"}},
     "kiv: input file `a.c' would be overwritten\n", {"cpp", "cproper"}},
    {"LinkOverTheInput", {"a.c", "-o", "a.c"}, {{"a.c", "int a;\n"}},
     "kiv: input file `a.c' would be overwritten\n", c_p_a},
    {"LinkOverAnObjectInput", {"a.c", "b.o", "-o", "./b.o"}, {{"a.c", "int a;\n"}, {"b.o", "#kiv:object\n"}},
     "kiv: input file `b.o' would be overwritten by `./b.o'\n", c_p_a},
    {"SavedIntermediateIsTheInput", {"-save-temps", "-x", "c", "-c", "a.i"}, {{"a.i", "int a;\n"}},
     "kiv: input file `a.i' would be overwritten\n", {}},
    // The other inputs still compile; nothing is linked.
    {"OtherInputsStillCompile", {"-save-temps", "b.c", "-x", "c", "a.i", "-o", "app.exe"},
     {{"b.c", "int b;\n"}, {"a.i", "int a;\n"}}, "kiv: input file `a.i' would be overwritten\n", c_p_a,
     {"b.i", "b.s", "b.o"}},
};

void PrintTo(const FileFaultCase &c, std::ostream *os) { *os << c.name; }

class FileFaultTest : public ::testing::TestWithParam<FileFaultCase> {};

TEST_P(FileFaultTest, FailsCleanly) {
  const FileFaultCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = c.files;
  run.env = c.env;
  std::vector<CaseFile> unchanged = c.files;
  std::erase_if(unchanged, [](const CaseFile &f) { return f.path == "x.c"; });
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.tool_names(), c.tools);
  bool input_deleted = std::string(c.name) == "InputDeletedBeforeItsTurn";
  expect_work_files(result, input_deleted ? unchanged : c.files, c.outputs);
}

E2E_CASES(Faults, FileFaultTest, file_fault_cases);

// Which names the overwrite check compares. The inputs are the files a
// program reads: words handed to the linker ("-Wl,", "-Xlinker") are not,
// even when the output has their name, as in the usual link of a shared
// library. Only a regular file can be written over: the null device as input
// and output is a flag probe, and goes through. The files a line writes
// include the dependency file (named by "-Wp,-MD,", or the default name
// under -MD/-MMD), a file named after "-MF" or "-dependency-file" in a
// user's rule (the host rules hand the latter to the compiler proper), and the
// "-aux-info" file.
struct OverwriteCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<CaseFile> files;
  const char *overwritten;  // the name refused (as the message has it), or null when the run goes through
  std::vector<std::string> tools;
  std::vector<std::string> outputs = {};
  std::vector<std::string> env = {};
  const char *input = nullptr;  // the input's own name, when the refused name is another
};

const CaseFile object = {"m.o", "#kiv:object\n"};
const CaseFile a_source = {"a.c", "int a;\n"};
const std::vector<std::string> linked = {"LIBRARY_PATH=$TC"};
const std::vector<std::string> c_p_a_ld = {"cpp", "cproper", "as", "ld"};

const OverwriteCase overwrite_cases[] = {
    {"SharedLibraryNamedBySoname", {"m.o", "-Wl,-soname,libfoo.so.1", "-o", "libfoo.so.1"}, {object},
     nullptr, {"ld"}, {"libfoo.so.1"}, linked},
    {"SonameInTwoLinkerWords", {"m.o", "-Wl,-soname", "-Wl,prog", "-o", "prog"}, {object}, nullptr,
     {"ld"}, {"prog"}, linked},
    {"SonameThroughXlinker", {"m.o", "-Xlinker", "-soname", "-Xlinker", "prog", "-o", "prog"}, {object},
     nullptr, {"ld"}, {"prog"}, linked},
    {"NullDeviceCompiled", {"-c", "-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr, c_p_a},
    {"NullDevicePreprocessed", {"-E", "-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr, {"cpp"}},
    {"NullDeviceToAssembler", {"-S", "-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr,
     {"cpp", "cproper"}},
    {"NullDeviceLinked", {"-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr, c_p_a_ld, {}, linked},
    {"DepfileFromWpMD", {"-c", "a.c", "-Wp,-MD,a.c"}, {a_source}, "a.c", {}},
    {"DepfileFromWpMMDAnotherWay", {"-c", "a.c", "-Wp,-MMD,./a.c"}, {a_source}, "./a.c", {}, {}, {}, "a.c"},
    {"DefaultDepfileIsTheInput", {"-MD", "-c", "-x", "c", "a.d"}, {{"a.d", "int a;\n"}}, "a.d", {}},
    {"DefaultMMDDepfileIsTheInput", {"-MMD", "-c", "-x", "c", "a.d"}, {{"a.d", "int a;\n"}}, "a.d", {}},
    {"DepfileOfItsOwn", {"-c", "a.c", "-Wp,-MD,a.dep"}, {a_source}, nullptr, c_p_a, {"a.dep", "a.o"}},
    {"DepfileAfterMF", {"-specs=mf.specs", "-c", "a.mf"},
     {{"mf.specs", ".mf:\ncpp -MD -MF %b.mf %i\n"}, {"a.mf", "int a;\n"}}, "a.mf", {}},
    {"DepfileAfterDependencyFile", {"-specs=df.specs", "-c", "a.df"},
     {{"df.specs", ".df:\ncproper -dependency-file %b.df %i\n"}, {"a.df", "int a;\n"}}, "a.df", {}},
    {"AuxInfoIsTheInput", {"-c", "a.c", "-aux-info", "a.c"}, {a_source}, "a.c", {"cpp"}},
    {"AuxInfoOfItsOwn", {"-c", "a.c", "-aux-info", "a.aux"}, {a_source}, nullptr, c_p_a, {"a.o"}},
};

void PrintTo(const OverwriteCase &c, std::ostream *os) { *os << c.name; }

class OverwriteTest : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwriteTest, RefusesOnlyAnInputFileWritten) {
  const OverwriteCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = c.files;
  run.env = c.env;
  RunResult result = run_kiv(run);
  if (c.overwritten) {
    EXPECT_EQ(result.exit_code, 1);
    std::string expected = c.input ? std::string("kiv: input file `") + c.input +
                                         "' would be overwritten by `" + c.overwritten + "'\n"
                                   : std::string("kiv: input file `") + c.overwritten +
                                         "' would be overwritten\n";
    EXPECT_EQ(result.err, expected);
  } else {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(result.tool_names(), c.tools);
  expect_work_files(result, c.files, c.outputs);
}

E2E_CASES(Faults, OverwriteTest, overwrite_cases);

// A specs file nobody may read, the superuser included when it is made
// unreadable by its mode alone (then a file of the system stands in).
TEST(FaultsSpecs, UnreadableSpecsFileIsFatal) {
  Scratch scratch;
  std::string specs = scratch.path("specs");
  std::ofstream(specs) << "*cpp:\n-DX\n";
  chmod(specs.c_str(), 0);
  if (access(specs.c_str(), R_OK) == 0) specs = "/proc/sys/vm/compact_memory";
  if (access(specs.c_str(), F_OK) != 0 || access(specs.c_str(), R_OK) == 0) GTEST_SKIP() << "no unreadable file";
  KivCase run;
  run.args = {"-specs=" + specs, "-c", "x.c"};
  run.files = {source};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "kiv: " + specs + ": Permission denied\n");
  EXPECT_TRUE(result.records.empty());
  expect_work_files(result, run.files, {});
}

// Started with its standard output closed, kiv puts the null device there (a
// pipe end must never become descriptor 1), but an answer or a preprocessed
// result meant for standard output then reaches nobody: that is a write
// error, not a success. Work that does not write there is not affected.
struct ClosedOutputCase {
  const char *name;
  std::vector<std::string> args;
  bool fails;
  std::vector<std::string> tools = {};
};

const ClosedOutputCase closed_output_cases[] = {
    {"DumpVersion", {"-dumpversion"}, true},
    {"DumpMachine", {"-dumpmachine"}, true},
    {"DumpSpecs", {"-dumpspecs"}, true},
    {"PrintSearchDirs", {"-print-search-dirs"}, true},
    {"PrintProgName", {"-print-prog-name=cpp"}, true},
    {"PrintMultiLib", {"-print-multi-lib"}, true},
    {"Preprocess", {"-E", "x.c"}, true},
    {"Dependencies", {"-M", "x.c"}, true},
    {"PreprocessIntoFile", {"-E", "x.c", "-o", "x.i"}, false, {"cpp"}},
    {"PreprocessIntoJoinedFile", {"-E", "x.c", "-ox.i"}, false, {"cpp"}},
    {"Compile", {"-c", "x.c"}, false, c_p_a},
    {"VersionOnStandardError", {"-v"}, false},
    // "-" as the output is standard output, for every step and the link.
    {"PreprocessToDash", {"-E", "x.c", "-o", "-"}, true},
    {"CompileToDash", {"-S", "x.c", "-o", "-"}, true},
    {"AssembleToDash", {"-c", "x.c", "-o", "-"}, true},
    {"LinkToDash", {"x.c", "-o", "-"}, true},
    {"DashJoined", {"-c", "x.c", "-o-"}, true},
    {"LastOutputIsDash", {"-S", "x.c", "-o", "x.s", "-o", "-"}, true},
    {"LastOutputIsAFile", {"-S", "x.c", "-o", "-", "-o", "x.s"}, false, {"cpp", "cproper"}},
    {"DashAsInput", {"-E", "-x", "c", "-", "-o", "-"}, true},
};

void PrintTo(const ClosedOutputCase &c, std::ostream *os) { *os << c.name; }

class ClosedOutputTest : public ::testing::TestWithParam<ClosedOutputCase> {};

TEST_P(ClosedOutputTest, AnswersFailOthersRun) {
  const ClosedOutputCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = {source};
  run.close_stdout = true;
  RunResult result = run_kiv(run);
  if (c.fails) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "kiv: error writing to standard output: Bad file descriptor\n");
  } else {
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  EXPECT_EQ(result.tool_names(), c.tools);
}

E2E_CASES(Faults, ClosedOutputTest, closed_output_cases);

// "-o -" names standard output, not a file: when the step fails, a file
// of the user's that happens to be called "-" is no failed output to delete.
struct DashOutputCase {
  const char *name;
  std::vector<std::string> args;
  std::string failing;  // the tool that does its job, then fails
};

const DashOutputCase dash_output_cases[] = {
    {"Preprocess", {"-E", "x.c", "-o", "-"}, "cpp"},
    {"Compile", {"-S", "x.c", "-o", "-"}, "cproper"},
    {"Assemble", {"-c", "x.c", "-o", "-"}, "as"},
    {"Link", {"x.c", "-o", "-"}, "ld"},
};

void PrintTo(const DashOutputCase &c, std::ostream *os) { *os << c.name; }

class DashOutputTest : public ::testing::TestWithParam<DashOutputCase> {};

TEST_P(DashOutputTest, FileNamedDashSurvivesAFailure) {
  const DashOutputCase &c = GetParam();
  KivCase run;
  run.args = c.args;
  run.files = {source, {"-", "keep\n"}};
  run.env = {"KIV_TOOL_FAIL=" + c.failing + ":1", "LIBRARY_PATH=$TC"};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.out, "");  // the result went to standard output
  ASSERT_EQ(result.files.count("-"), 1u);
  EXPECT_EQ(result.files.at("-"), "keep\n");
}

E2E_CASES(Faults, DashOutputTest, dash_output_cases);

}  // namespace
}  // namespace e2e
