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

// Under -pipe the tools run at the same time: which of them got to report
// what before kiv ended is not fixed, only kiv's own line and its status.
// Such a row keeps kiv's line and the tools in its extra.
struct PipelineFault {
  bool pipeline = false;
  std::string kiv_message = "";
  Words tools = {};
};

// A tool that fails while x.c (holding `source_text`) compiles: status 1,
// kiv's own line ("" for none) and no other, these tools run in log order,
// the inputs unchanged and besides them only `outputs`.
Row<PipelineFault> tool_fault(const char *name, Words args, Words env, std::string kiv_message,
                              Words tools, Words outputs, std::string source_text = "int x;\n") {
  Row<PipelineFault> row = {
      .name = name,
      .run = {.args = args, .files = {{"x.c", source_text}}, .env = std::move(env)},
      .expect = {.exit_code = 1, .outputs = std::move(outputs)}};
  if (std::find(args.begin(), args.end(), "-pipe") != args.end()) {
    if (kiv_message.empty()) {
      row.expect.tools = tools;
      row.expect.any_order = true;
    }
    row.extra = {true, std::move(kiv_message), std::move(tools)};
  } else {
    row.expect.err = std::move(kiv_message);
    row.expect.tools = std::move(tools);
  }
  return row;
}

const std::string big_source = std::string(300000, ';') + "\n";

const std::vector<std::string> compile = {"-c", "x.c"};
const std::vector<std::string> compile_piped = {"-pipe", "-c", "x.c"};
const std::vector<std::string> c_p_a = {"cpp", "cproper", "as"};

const Row<PipelineFault> tool_fault_cases[] = {
    // A non-zero exit code: no message of kiv's own, the output is removed,
    // later commands of the input do not run.
    tool_fault("PreprocessorExits", compile, {"KIV_TOOL_FAIL=cpp:1"}, "", {"cpp"}, {}),
    tool_fault("CompilerExits", compile, {"KIV_TOOL_FAIL=cproper:2"}, "", {"cpp", "cproper"}, {}),
    tool_fault("AssemblerExits", compile, {"KIV_TOOL_FAIL=as:1"}, "", c_p_a, {}),
    tool_fault("LinkerExits", {"x.c", "-o", "x.exe"}, {"KIV_TOOL_FAIL=ld:1", "LIBRARY_PATH=$TC"},
               "", {"cpp", "cproper", "as", "ld"}, {"x.exe"}),
    tool_fault("FirstOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=cpp:1"}, "", c_p_a, {}),
    tool_fault("MiddleOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=cproper:1"}, "", c_p_a, {}),
    tool_fault("LastOfPipelineExits", compile_piped, {"KIV_TOOL_FAIL=as:1"}, "", c_p_a, {}),
    // Killed by a signal: a fatal error.
    tool_fault("PreprocessorKilled", compile, {"KIV_TOOL_SIGNAL=cpp:11"},
               "kiv: Internal compiler error: program cpp got fatal signal 11\n", {"cpp"}, {}),
    tool_fault("AssemblerKilled", compile, {"KIV_TOOL_SIGNAL=as:6"},
               "kiv: Internal compiler error: program as got fatal signal 6\n", c_p_a, {}),
    tool_fault("LinkerKilled", {"x.c"}, {"KIV_TOOL_SIGNAL=ld:9", "LIBRARY_PATH=$TC"},
               "kiv: Internal compiler error: program ld got fatal signal 9\n",
               {"cpp", "cproper", "as", "ld"}, {}),
    tool_fault("FirstOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=cpp:11"},
               "kiv: Internal compiler error: program cpp got fatal signal 11\n", c_p_a, {}),
    tool_fault("MiddleOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=cproper:15"},
               "kiv: Internal compiler error: program cproper got fatal signal 15\n", c_p_a, {}),
    tool_fault("LastOfPipelineKilled", compile_piped, {"KIV_TOOL_SIGNAL=as:11"},
               "kiv: Internal compiler error: program as got fatal signal 11\n", c_p_a, {}),
    // A reader that quits without reading: its writer dies by SIGPIPE, or,
    // ignoring SIGPIPE, fails its write with EPIPE; kiv does not hang.
    tool_fault("CompilerQuitsUnreadWriterGetsSigpipe", compile_piped, {"KIV_TOOL_QUIT=cproper:0"},
               "kiv: Internal compiler error: program cpp got fatal signal 13\n", c_p_a, {},
               big_source),
    tool_fault("AssemblerQuitsUnreadWriterGetsSigpipe", compile_piped, {"KIV_TOOL_QUIT=as:0"},
               "kiv: Internal compiler error: program cproper got fatal signal 13\n", c_p_a, {},
               big_source),
    tool_fault("CompilerQuitsUnreadWriterGetsEpipe", compile_piped,
               {"KIV_TOOL_QUIT=cproper:0", "KIV_TOOL_IGNORE=cpp:13"}, "", c_p_a, {}, big_source),
    tool_fault("AssemblerQuitsWithSuccessUnread", compile_piped,
               {"KIV_TOOL_QUIT=as:0", "KIV_TOOL_IGNORE=cproper:13"}, "", c_p_a, {}, big_source),
};

class ToolFaultTest : public ::testing::TestWithParam<Row<PipelineFault>> {};

TEST_P(ToolFaultTest, FailsCleanly) {
  const Row<PipelineFault> &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  const PipelineFault &c = row.extra;
  if (!c.pipeline) return;
  // Whatever the tools said, kiv said its own message and nothing else.
  // kiv writes a message in pieces, so a tool's line may land inside it.
  std::size_t kiv_count = 0;
  for (std::size_t at = 0; (at = result.err.find("kiv", at)) != std::string::npos; at += 3)
    ++kiv_count;
  if (c.kiv_message.empty()) {
    EXPECT_EQ(kiv_count, 0u) << result.err;
  } else {
    EXPECT_EQ(kiv_count, 1u) << result.err;
    std::string body =
        c.kiv_message.substr(5, c.kiv_message.size() - 6);  // after "kiv: ", before the line feed
    EXPECT_NE(result.err.find(body), std::string::npos) << result.err;
  }
  // A tool still starting when kiv ended on a fatal error may be gone
  // before it logged; the ones that ran are among those expected.
  for (const std::string &tool : result.tool_names()) {
    EXPECT_NE(std::find(c.tools.begin(), c.tools.end(), tool), c.tools.end()) << tool;
  }
}

E2E_CASES(Faults, ToolFaultTest, tool_fault_cases);

// The program of a failed link is the linker's to remove: the built-in link
// command names it with %{o*} ("LinkerExits" above keeps x.exe), and a link
// command that marks it with %W{o*} has kiv delete it.
TEST(FaultsLink, AMarkedProgramOfAFailedLinkIsDeleted) {
  check_kiv({.args = {"-specs=w.specs", "x.c", "-o", "p.exe"},
             .files = {{"x.c", "int x;\n"}, {"w.specs", "*link_command:\nld %W{o*} %o\n\n"}},
             .env = {"KIV_TOOL_FAIL=ld:1", "LIBRARY_PATH=$TC"}},
            {.exit_code = 1, .tools = Words{"cpp", "cproper", "as", "ld"}, .outputs = Words{}});
}

// A tool that cannot be found: the stand-in tool chain without it.
using MissingToolRow = Row<const char *>;  // extra: the tool left out

// The tool chain without `missing`, reached through COMPILER_PATH (set by
// the test): status 1 and the installation problem, the tools logged before
// kiv stopped (checked without -pipe), nothing made.
MissingToolRow missing_tool(const char *name, const char *missing, bool piped, Words tools) {
  std::string message = std::string("kiv: installation problem, cannot exec `") + missing +
                        "': No such file or directory\n";
  MissingToolRow row = {
      .name = name,
      .run = {.args = piped ? compile_piped : compile, .files = {source}, .reach = ToolReach::none},
      .expect = {.exit_code = 1, .outputs = Words{}},
      .extra = missing};
  if (piped) {
    row.expect.err_has = {message};
  } else {
    row.expect.err = message;
    row.expect.tools = std::move(tools);
  }
  return row;
}

const MissingToolRow missing_tool_cases[] = {
    missing_tool("Preprocessor", "cpp", false, {}),
    missing_tool("Compiler", "cproper", false, {"cpp"}),
    missing_tool("Assembler", "as", false, {"cpp", "cproper"}),
    missing_tool("PipedPreprocessor", "cpp", true, {}),
    missing_tool("PipedCompiler", "cproper", true, {}),
    missing_tool("PipedAssembler", "as", true, {}),
};

class MissingToolTest : public ::testing::TestWithParam<MissingToolRow> {};

TEST_P(MissingToolTest, StopsWithInstallationProblem) {
  const MissingToolRow &row = GetParam();
  Scratch scratch;
  for (const char *tool : {"cpp", "cproper", "as"}) {
    if (std::string(tool) != row.extra)
      fs::create_symlink(toolchain_dir + "/" + tool, scratch.path(tool));
  }
  KivCase run = row.run;
  run.env = {"COMPILER_PATH=" + scratch.dir};
  check_kiv(run, row.expect);
}

E2E_CASES(Faults, MissingToolTest, missing_tool_cases);

// ---- Signals to kiv --------------------------------------------------------------

enum class Stage {
  before,          // kiv blocked in start-up, reading a specs file from a named pipe
  during,          // while the compiler proper sleeps
  during_piped,    // while the compiler proper sleeps in a -pipe pipeline
  between,         // the preprocessor has ended, the compiler proper not yet started
};

// When and how the signal comes.
struct StagedSignal {
  Stage stage = Stage::before;
  SignalPlan plan = {};  // the signal, and whether to kiv's process group (as a terminal does)
};
using SignalRow = Row<StagedSignal>;

// kiv -c x.c ends by the signal, says nothing, and leaves only its input;
// the tools that ran (checked in the test under -pipe).
SignalRow staged(const char *name, int signal, Stage stage, bool whole_group) {
  SignalRow row = {.name = name,
                   .run = {.args = compile, .files = {source}},
                   .expect = {.term_signal = signal, .err = "", .outputs = Words{}},
                   .extra = {stage, {signal, "", whole_group}}};
  switch (stage) {
    case Stage::before:  // the test's thread sends it
      row.expect.tools = Words{};
      break;
    case Stage::during:
    case Stage::during_piped:
      // Long enough that a signal that fails to end kiv shows as a slow case.
      row.run.env = {"KIV_TOOL_SLEEP=cproper:3000"};
      if (stage == Stage::during_piped) row.run.args.insert(row.run.args.begin(), "-pipe");
      row.run.send = {signal, "cproper", whole_group};
      if (stage == Stage::during) row.expect.tools = Words{"cpp", "cproper"};
      row.expect.any_order = true;
      break;
    case Stage::between:  // the test's thread sends it
      row.run.env = {"KIV_TOOL_SLEEP=cpp:150"};
      row.expect.tools = Words{"cpp"};
      break;
  }
  return row;
}

const SignalRow signal_cases[] = {
    staged("IntBefore", SIGINT, Stage::before, false),
    staged("TermBefore", SIGTERM, Stage::before, false),
    staged("HupBeforeToGroup", SIGHUP, Stage::before, true),
    staged("PipeBefore", SIGPIPE, Stage::before, false),
    staged("IntDuring", SIGINT, Stage::during, false),
    staged("IntDuringToGroup", SIGINT, Stage::during, true),
    staged("TermDuring", SIGTERM, Stage::during, false),
    staged("TermDuringToGroup", SIGTERM, Stage::during, true),
    staged("HupDuring", SIGHUP, Stage::during, false),
    staged("HupDuringToGroup", SIGHUP, Stage::during, true),
    staged("PipeDuring", SIGPIPE, Stage::during, false),
    staged("IntDuringPipeline", SIGINT, Stage::during_piped, false),
    staged("TermDuringPipelineToGroup", SIGTERM, Stage::during_piped, true),
    staged("PipeDuringPipeline", SIGPIPE, Stage::during_piped, false),
    staged("IntBetween", SIGINT, Stage::between, false),
    staged("TermBetween", SIGTERM, Stage::between, false),
    staged("HupBetweenToGroup", SIGHUP, Stage::between, true),
    staged("PipeBetween", SIGPIPE, Stage::between, false),
};

class SignalTest : public ::testing::TestWithParam<SignalRow> {};

void send(pid_t kiv, const SignalPlan &c) { kill(c.whole_group ? -kiv : kiv, c.signal); }

// Before any child: kiv has opened the named pipe given as its specs file
// (its signal handlers are in place by then) and waits for text that never
// comes. The pipe is closed only once kiv has ended.
void signal_before(const std::string &fifo, const SignalPlan &c) {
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
void signal_between(const SignalPlan &c) {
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
  const SignalRow &row = GetParam();
  Scratch scratch;
  KivCase run = row.run;
  std::thread watcher;
  if (row.extra.stage == Stage::before) {
    std::string fifo = scratch.path("specs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run.args.insert(run.args.begin(), "-specs=" + fifo);
    watcher = std::thread(signal_before, fifo, row.extra.plan);
  } else if (row.extra.stage == Stage::between) {
    watcher = std::thread(signal_between, row.extra.plan);
  }
  RunResult result = check_kiv(run, row.expect);
  if (watcher.joinable()) watcher.join();
  if (row.extra.stage == Stage::during_piped) {
    // The other tools of the pipeline, started with the compiler proper, may
    // have been ended before they logged.
    std::vector<std::string> ran = result.tool_names(), tools = c_p_a;
    std::sort(ran.begin(), ran.end());
    std::sort(tools.begin(), tools.end());
    EXPECT_TRUE(std::includes(tools.begin(), tools.end(), ran.begin(), ran.end()));
    EXPECT_TRUE(std::binary_search(ran.begin(), ran.end(), "cproper"));
  }
}

E2E_CASES(Faults, SignalTest, signal_cases);

// ---- The environment around kiv ---------------------------------------------------------

// TMPDIR unusable: the next candidate holds the temporary files (the
// harness's TMPDIR, reached relatively as TMP or TEMP), or the working
// directory when none is usable. In posix TMP and TEMP are not read and the
// files go to /tmp, never to the working directory.
using TmpdirRow =
    Row<std::string>;  // extra: how the preprocessor's output name begins, in the vyx form

// kiv -c x.c with this environment compiles, its temporary files where
// the row says (checked in the test), and leaves only x.o.
TmpdirRow tmpdir(const char *name, Words env, std::string temp_prefix) {
  return {.name = name,
          .run = {.args = compile, .files = {source}, .env = std::move(env)},
          .expect = {.err = "", .tools = c_p_a, .outputs = Words{"x.o"}},
          .extra = std::move(temp_prefix)};
}

const char *const unwritable_dir = "/proc/sys";

const TmpdirRow tmpdir_cases[] = {
    tmpdir("TmpdirMissing", {"TMPDIR=../nosuch", "TMP=../tmp"}, "../tmp\\cc"),
    tmpdir("TmpdirIsAFile", {"TMPDIR=x.c", "TMP=../tmp"}, "../tmp\\cc"),
    tmpdir("TmpdirNotWritable", {std::string("TMPDIR=") + unwritable_dir, "TEMP=../tmp"},
           "../tmp\\cc"),
    tmpdir("TmpdirAndTmpUnusable", {"TMPDIR=../nosuch", "TMP=x.c", "TEMP=../tmp/"}, "../tmp/cc"),
    tmpdir("NoneUsable", {"TMPDIR=../nosuch", "TMP=x.c", std::string("TEMP=") + unwritable_dir},
           ".\\cc"),
};

class TmpdirTest : public ::testing::TestWithParam<TmpdirRow> {};

TEST_P(TmpdirTest, NextCandidateHoldsTheTemporaryFiles) {
  const TmpdirRow &row = GetParam();
  ASSERT_NE(access(unwritable_dir, W_OK), 0);
  RunResult result = check_kiv(row.run, row.expect);
  ASSERT_FALSE(result.records.empty());
  const std::string &temp = result.records[0].argv.back();
  const std::string temp_prefix = posix_style ? std::string("/tmp/cc") : styled(row.extra);
  EXPECT_EQ(temp.rfind(temp_prefix, 0), 0u) << temp;
  EXPECT_EQ(temp.size(), temp_prefix.size() + 6) << temp;
}

E2E_CASES(Faults, TmpdirTest, tmpdir_cases);

// Files that are not what they should be: an input removed after the
// command line was read (by the command of an earlier input), specs files
// that cannot be read, outputs in a directory that does not exist.
// Status 1 with this on standard error after these tools ran; the inputs
// unchanged (but the one a command deleted, in `removed`) and besides them
// only `outputs`.
KivRow file_fault(const char *name, Words args, std::vector<CaseFile> files, std::string err,
                  Words tools, Words outputs = {}, Words env = {}, Words removed = {}) {
  return {.name = name,
          .run = {.args = std::move(args), .files = std::move(files), .env = std::move(env)},
          .expect = {.exit_code = 1,
                     .err = std::move(err),
                     .tools = std::move(tools),
                     .outputs = std::move(outputs),
                     .removed = std::move(removed)}};
}

const KivRow file_fault_cases[] = {
    file_fault("InputDeletedBeforeItsTurn", {"-specs=rm.specs", "-c", "first.rm", "x.c"},
               {{"rm.specs", ".rm:\n/bin/rm x.c \n"}, {"first.rm", ""}, source},
               "cpp: cannot open input file 'x.c': No such file or directory\n", {"cpp"}, {}, {},
               {"x.c"}),
    file_fault("SpecsFileIsDirectory", {"-specs=dir", "-c", "x.c"}, {{"dir/keep", ""}, source},
               "kiv: dir: Is a directory\n", {}),
    file_fault("SpecsFileMissing", {"-specs=nosuch", "-c", "x.c"}, {source},
               "kiv: nosuch: No such file or directory\n", {}),
    file_fault("ObjectInMissingDirectory", {"-c", "x.c", "-o", "nodir/x.o"}, {source},
               "as: cannot create output file 'nodir/x.o': No such file or directory\n", c_p_a),
    file_fault("ExecutableInMissingDirectory", {"x.c", "-o", "nodir/x.exe"}, {source},
               "ld: cannot create output file 'nodir/x.exe': No such file or directory\n",
               {"cpp", "cproper", "as", "ld"}, {}, {"LIBRARY_PATH=$TC"}),
    // A command that would write over an input, named as written or another
    // way, or as the object named after it, does not run at all.
    file_fault("OutputNamesTheInput", {"-E", "n.c", "-o", "n.c"},
               {{"n.c", "#include \"nosuch.h\"\n"}}, "kiv: input file `n.c' would be overwritten\n",
               {}),
    file_fault("OutputNamesTheInputAnotherWay", {"-S", "s.c", "-o", "./s.c"},
               {{"s.c", "#pragma kiv_syntax_error\n"}},
               "kiv: input file `s.c' would be overwritten by `./s.c'\n", {"cpp"}),
    file_fault("ObjectNamedAfterTheInputIsTheInput", {"-x", "c", "-c", "r.o"},
               {{"r.o", "int q;\n"}}, "kiv: input file `r.o' would be overwritten\n",
               {"cpp", "cproper"}),
    file_fault("ObjectIsAnotherInput", {"-c", "x.c", "x.o"}, {source, {"x.o", "#kiv:object\n"}},
               "kiv: input file `x.o' would be overwritten\n", {"cpp", "cproper"}),
    file_fault("CompileOverTheInput", {"-c", "a.c", "-o", "a.c"}, {{"a.c", "int a;\n"}},
               "kiv: input file `a.c' would be overwritten\n", {"cpp", "cproper"}),
    file_fault("LinkOverTheInput", {"a.c", "-o", "a.c"}, {{"a.c", "int a;\n"}},
               "kiv: input file `a.c' would be overwritten\n", c_p_a),
    file_fault("LinkOverAnObjectInput", {"a.c", "b.o", "-o", "./b.o"},
               {{"a.c", "int a;\n"}, {"b.o", "#kiv:object\n"}},
               "kiv: input file `b.o' would be overwritten by `./b.o'\n", c_p_a),
    file_fault("SavedIntermediateIsTheInput", {"-save-temps", "-x", "c", "-c", "a.i"},
               {{"a.i", "int a;\n"}}, "kiv: input file `a.i' would be overwritten\n", {}),
    // The other inputs still compile; nothing is linked.
    file_fault("OtherInputsStillCompile", {"-save-temps", "b.c", "-x", "c", "a.i", "-o", "app.exe"},
               {{"b.c", "int b;\n"}, {"a.i", "int a;\n"}},
               "kiv: input file `a.i' would be overwritten\n", c_p_a, {"b.i", "b.s", "b.o"}),
};

E2E_ROWS(Faults, FileFaultTest, FailsCleanly, file_fault_cases);

// Which names the overwrite check compares. The inputs are the files a
// program reads: words handed to the linker ("-Wl,", "-Xlinker") are not,
// even when the output has their name, as in the usual link of a shared
// library. Only a regular file can be written over: the null device as input
// and output is a flag probe, and goes through. The files a line writes
// include the dependency file (named by "-Wp,-MD,", or the default name
// under -MD/-MMD), a file named after "-MF" or "-dependency-file" in a
// user's rule (the host rules hand the latter to the compiler proper), and the
// "-aux-info" file.
// `overwritten`: the name refused (as the message has it), or null when the
// run goes through; `input`: the input's own name, when the refused name is
// another. The inputs stay unchanged, and only `outputs` are made.
KivRow overwrite(const char *name, Words args, std::vector<CaseFile> files, const char *overwritten,
                 Words tools, Words outputs = {}, Words env = {}, const char *input = nullptr) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args), .files = std::move(files), .env = std::move(env)},
                .expect = {.err = "", .tools = std::move(tools), .outputs = std::move(outputs)}};
  if (overwritten) {
    row.expect.exit_code = 1;
    row.expect.err =
        input ? std::string("kiv: input file `") + input + "' would be overwritten by `" +
                    overwritten + "'\n"
              : std::string("kiv: input file `") + overwritten + "' would be overwritten\n";
  }
  return row;
}

const CaseFile object = {"m.o", "#kiv:object\n"};
const CaseFile a_source = {"a.c", "int a;\n"};
const std::vector<std::string> linked = {"LIBRARY_PATH=$TC"};
const std::vector<std::string> c_p_a_ld = {"cpp", "cproper", "as", "ld"};

const KivRow overwrite_cases[] = {
    overwrite("SharedLibraryNamedBySoname", {"m.o", "-Wl,-soname,libfoo.so.1", "-o", "libfoo.so.1"},
              {object}, nullptr, {"ld"}, {"libfoo.so.1"}, linked),
    overwrite("SonameInTwoLinkerWords", {"m.o", "-Wl,-soname", "-Wl,prog", "-o", "prog"}, {object},
              nullptr, {"ld"}, {"prog"}, linked),
    overwrite("SonameThroughXlinker",
              {"m.o", "-Xlinker", "-soname", "-Xlinker", "prog", "-o", "prog"}, {object}, nullptr,
              {"ld"}, {"prog"}, linked),
    overwrite("NullDeviceCompiled", {"-c", "-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr,
              c_p_a),
    overwrite("NullDevicePreprocessed", {"-E", "-x", "c", "/dev/null", "-o", "/dev/null"}, {},
              nullptr, {"cpp"}),
    overwrite("NullDeviceToAssembler", {"-S", "-x", "c", "/dev/null", "-o", "/dev/null"}, {},
              nullptr, {"cpp", "cproper"}),
    overwrite("NullDeviceLinked", {"-x", "c", "/dev/null", "-o", "/dev/null"}, {}, nullptr,
              c_p_a_ld, {}, linked),
    overwrite("DepfileFromWpMD", {"-c", "a.c", "-Wp,-MD,a.c"}, {a_source}, "a.c", {}),
    overwrite("DepfileFromWpMMDAnotherWay", {"-c", "a.c", "-Wp,-MMD,./a.c"}, {a_source}, "./a.c",
              {}, {}, {}, "a.c"),
    overwrite("DefaultDepfileIsTheInput", {"-MD", "-c", "-x", "c", "a.d"}, {{"a.d", "int a;\n"}},
              "a.d", {}),
    overwrite("DefaultMMDDepfileIsTheInput", {"-MMD", "-c", "-x", "c", "a.d"},
              {{"a.d", "int a;\n"}}, "a.d", {}),
    overwrite("DepfileOfItsOwn", {"-c", "a.c", "-Wp,-MD,a.dep"}, {a_source}, nullptr, c_p_a,
              {"a.dep", "a.o"}),
    overwrite("DepfileAfterMF", {"-specs=mf.specs", "-c", "a.mf"},
              {{"mf.specs", ".mf:\ncpp -MD -MF %b.mf %i\n"}, {"a.mf", "int a;\n"}}, "a.mf", {}),
    overwrite("DepfileAfterDependencyFile", {"-specs=df.specs", "-c", "a.df"},
              {{"df.specs", ".df:\ncproper -dependency-file %b.df %i\n"}, {"a.df", "int a;\n"}},
              "a.df", {}),
    overwrite("AuxInfoIsTheInput", {"-c", "a.c", "-aux-info", "a.c"}, {a_source}, "a.c", {"cpp"}),
    overwrite("AuxInfoOfItsOwn", {"-c", "a.c", "-aux-info", "a.aux"}, {a_source}, nullptr, c_p_a,
              {"a.o"}),
};

E2E_ROWS(Faults, OverwriteTest, RefusesOnlyAnInputFileWritten, overwrite_cases);

// A specs file nobody may read, the superuser included when it is made
// unreadable by its mode alone (then a file of the system stands in).
TEST(FaultsSpecs, UnreadableSpecsFileIsFatal) {
  Scratch scratch;
  std::string specs = scratch.path("specs");
  std::ofstream(specs) << "*cpp:\n-DX\n";
  chmod(specs.c_str(), 0);
  if (access(specs.c_str(), R_OK) == 0) specs = "/proc/sys/vm/compact_memory";
  if (access(specs.c_str(), F_OK) != 0 || access(specs.c_str(), R_OK) == 0) GTEST_SKIP() << "no unreadable file";
  check_kiv({.args = {"-specs=" + specs, "-c", "x.c"}, .files = {source}},
            {.exit_code = 1,
             .err = "kiv: " + specs + ": Permission denied\n",
             .records = no_tools,
             .outputs = Words{}});
}

// Started with its standard output closed, kiv puts the null device there (a
// pipe end must never become descriptor 1), but an answer or a preprocessed
// result meant for standard output then reaches nobody: that is a write
// error, not a success. Work that does not write there is not affected.
// kiv with its standard output closed: `fails` with the write error, or
// runs through; these tools ran.
KivRow closed_output(const char *name, Words args, bool fails, Words tools = {}) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args), .files = {source}, .close_stdout = true},
                .expect = {.tools = std::move(tools)}};
  if (fails) {
    row.expect.exit_code = 1;
    row.expect.err = "kiv: error writing to standard output: Bad file descriptor\n";
  }
  return row;
}

const KivRow closed_output_cases[] = {
    closed_output("DumpVersion", {"-dumpversion"}, true),
    closed_output("DumpMachine", {"-dumpmachine"}, true),
    closed_output("DumpSpecs", {"-dumpspecs"}, true),
    closed_output("PrintSearchDirs", {"-print-search-dirs"}, true),
    closed_output("PrintProgName", {"-print-prog-name=cpp"}, true),
    closed_output("PrintMultiLib", {"-print-multi-lib"}, true),
    closed_output("Preprocess", {"-E", "x.c"}, true),
    closed_output("Dependencies", {"-M", "x.c"}, true),
    closed_output("PreprocessIntoFile", {"-E", "x.c", "-o", "x.i"}, false, {"cpp"}),
    closed_output("PreprocessIntoJoinedFile", {"-E", "x.c", "-ox.i"}, false, {"cpp"}),
    closed_output("Compile", {"-c", "x.c"}, false, c_p_a),
    closed_output("VersionOnStandardError", {"-v"}, false),
    // "-" as the output is standard output, for every step and the link.
    closed_output("PreprocessToDash", {"-E", "x.c", "-o", "-"}, true),
    closed_output("CompileToDash", {"-S", "x.c", "-o", "-"}, true),
    closed_output("AssembleToDash", {"-c", "x.c", "-o", "-"}, true),
    closed_output("LinkToDash", {"x.c", "-o", "-"}, true),
    closed_output("DashJoined", {"-c", "x.c", "-o-"}, true),
    closed_output("LastOutputIsDash", {"-S", "x.c", "-o", "x.s", "-o", "-"}, true),
    closed_output("LastOutputIsAFile", {"-S", "x.c", "-o", "-", "-o", "x.s"}, false,
                  {"cpp", "cproper"}),
    closed_output("DashAsInput", {"-E", "-x", "c", "-", "-o", "-"}, true),
};

E2E_ROWS(Faults, ClosedOutputTest, AnswersFailOthersRun, closed_output_cases);

// "-o -" names standard output, not a file: when the step fails, a file
// of the user's that happens to be called "-" is no failed output to delete.
// The tool that does its job, then fails: status 1, the result on standard
// output, the file "-" as it was.
KivRow dash_output(const char *name, Words args, std::string failing) {
  return {.name = name,
          .run = {.args = std::move(args),
                  .files = {source, {"-", "keep\n"}},
                  .env = {"KIV_TOOL_FAIL=" + failing + ":1", "LIBRARY_PATH=$TC"}},
          .expect = {.exit_code = 1, .out_not_empty = true, .files = {{"-", "keep\n"}}}};
}

const KivRow dash_output_cases[] = {
    dash_output("Preprocess", {"-E", "x.c", "-o", "-"}, "cpp"),
    dash_output("Compile", {"-S", "x.c", "-o", "-"}, "cproper"),
    dash_output("Assemble", {"-c", "x.c", "-o", "-"}, "as"),
    dash_output("Link", {"x.c", "-o", "-"}, "ld"),
};

E2E_ROWS(Faults, DashOutputTest, FileNamedDashSurvivesAFailure, dash_output_cases);

}  // namespace
}  // namespace e2e
