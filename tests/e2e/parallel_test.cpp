// Inputs compiled at the same time (KIV_JOBS): the same tool command lines,
// exit status, messages and files as the sequential loop, for every language
// of the compiler table, under -pipe and -save-temps, with failing inputs,
// inputs writing files of the same name, a tool killed by a signal and a
// signal to kiv's process group; each line compared with the inputs when it
// starts, each input's temporary files gone when it ends, signals that act
// during an expansion, a jobserver that cannot be used, and more programs
// than the table of started programs holds.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "cpu_affinity.h"
#include "harness.h"

namespace e2e {
namespace {

// The command lines of a run as a sorted list, each temporary name shown as
// $TMP: inputs running at once meet their temporary names in another order.
std::vector<std::string> command_set(const RunResult &result) {
  static const std::regex temp_name("\\$TMP[0-9]+");
  std::vector<std::string> lines;
  for (const auto &argv : result.argvs()) {
    std::string line;
    for (const std::string &word : argv) line += (line.empty() ? "" : " ") + word;
    lines.push_back(std::regex_replace(line, temp_name, "$TMP"));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> sorted_lines(const std::string &text) {
  static const std::regex temp_name("\\$TMP[0-9]+");
  std::vector<std::string> lines = lines_of(std::regex_replace(text, temp_name, "$TMP"));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The files of a run with every temporary name in their texts (an executable
// lists its objects) shown as $TMP.
std::map<std::string, std::string> files_of(const RunResult &result) {
  static const std::regex temp_name("[^\\s]*kiv-e2e-[^/]*/tmp[/\\\\]cc[A-Za-z0-9]{6}");
  std::map<std::string, std::string> files;
  for (const auto &[name, content] : result.files) {
    files[name] = std::regex_replace(content, temp_name, "$TMP");
  }
  return files;
}

RunResult run_with_jobs(KivCase c, const std::string &jobs) {
  if (!jobs.empty()) c.env.push_back("KIV_JOBS=" + jobs);
  return run_kiv(c);
}

// One source per row of the compiler table, in a form its first tool takes.
const std::vector<CaseFile> every_language = {
    {"c1.c", "int c1;\n"},     {"m1.m", "int m1;\n"},      {"i1.i", "int i1;\n"},
    {"s1.s", "mov s1\n"},      {"a1.S", "mov a1\n"},       {"p1.cc", "int p1;\n"},
    {"p2.cpp", "int p2;\n"},   {"p3.C", "int p3;\n"},      {"p4.ii", "int p4;\n"},
    {"f1.f", "      f1\n"},    {"f2.F", "      f2\n"},     {"f3.fpp", "      f3\n"},
    {"r1.r", "r1\n"},          {"d1.adb", "d1;\n"},        {"d2.ads", "d2;\n"},
    {"q1.pas", "q1;\n"},       {"q2.p", "q2;\n"},
};

std::vector<std::string> names_of(const std::vector<CaseFile> &files) {
  std::vector<std::string> names;
  for (const CaseFile &file : files) names.push_back(file.path);
  return names;
}

// Standard error compared line by line (sorted) rather than whole when the
// messages of inputs that run at once interleave (a row's extra).
using SequentialRow = Row<bool>;

// The arguments, then the inputs of `files` (all but objects).
SequentialRow same_as_sequential(const char *name, Words args, std::vector<CaseFile> files,
                                 Words env = {}, bool messages_interleave = true) {
  for (const std::string &input : names_of(files)) {
    if (input.size() < 2 || input.substr(input.size() - 2) != ".o") args.push_back(input);
  }
  return {.name = name,
          .run = {.args = std::move(args), .files = std::move(files), .env = std::move(env)},
          .expect = {},
          .extra = messages_interleave};
}

const std::vector<CaseFile> three_sources = {
    {"x.c", "int x;\n"}, {"w.c", "int w;\n"}, {"v.c", "int v;\n"}};
const std::vector<CaseFile> one_bad_source = {
    {"x.c", "int x;\n"},
    {"bad.c", "int b;\n#pragma kiv_syntax_error\n"},
    {"w.c", "int w;\n"},
    // A stale object of the failing input: the line that fails is the
    // compiler proper, before the assembler's line names bad.o, so the
    // sequential loop leaves it alone.
    {"bad.o", "stale\n"}};
const std::vector<CaseFile> same_leaf = {
    {"a/x.c", "int from_a;\n"}, {"b/x.c", "int from_b;\n"}, {"w.c", "int w;\n"}};

const SequentialRow same_as_sequential_cases[] = {
    same_as_sequential("EveryLanguage", {"-c"}, every_language),
    same_as_sequential("EveryLanguagePipe", {"-pipe", "-c"}, every_language),
    same_as_sequential("EveryLanguageSaveTemps", {"-save-temps", "-c"}, every_language),
    same_as_sequential("EveryLanguageVerbose", {"-v", "-c"}, every_language),
    same_as_sequential("Link", {"-O2", "-o", "app.exe"}, three_sources, {"LIBRARY_PATH=$TC"}),
    same_as_sequential("LinkPipe", {"-pipe", "-o", "app.exe"}, three_sources, {"LIBRARY_PATH=$TC"}),
    same_as_sequential("OneInputFails", {"-c"}, one_bad_source),
    same_as_sequential("OneInputFailsNoLink", {}, one_bad_source, {"LIBRARY_PATH=$TC"}),
    same_as_sequential("OneInputFailsPipe", {"-pipe", "-c"}, one_bad_source),
    same_as_sequential("AssemblerFailsEverywhere", {"-c"}, three_sources, {"KIV_TOOL_FAIL=as:1"}),
    // The expansion's own errors, one per input, and an input whose
    // compiler is not installed.
    same_as_sequential("ExpansionErrors", {"-c", "-pg", "-fomit-frame-pointer"}, three_sources),
    // a/x.c and b/x.c both write x.o (and x.i, x.s, x.d): one after the
    // other, b's last.
    same_as_sequential("SameOutputName", {"-c"}, same_leaf),
    same_as_sequential("SameSavedTemps", {"-save-temps", "-c"}, same_leaf),
    same_as_sequential("SameDependencyFile", {"-c", "-MD"}, same_leaf),
    same_as_sequential("SameLinkedName", {"-o", "app.exe"}, same_leaf, {"LIBRARY_PATH=$TC"}),
    // Each output goes to standard output: the sequential loop's order.
    same_as_sequential("PreprocessToStandardOutput", {"-E"}, three_sources, {}, false),
};

class SameAsSequentialTest : public ::testing::TestWithParam<SequentialRow> {};

// The expectation is the sequential run's outcome.
TEST_P(SameAsSequentialTest, ForOneTwoAndEightJobs) {
  const SequentialRow &row = GetParam();
  const KivCase &run = row.run;
  RunResult sequential = run_kiv(run);
  ASSERT_FALSE(sequential.records.empty()) << sequential.err;

  for (const char *jobs : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    RunResult parallel = run_with_jobs(run, jobs);
    EXPECT_EQ(parallel.exit_code, sequential.exit_code) << parallel.err;
    EXPECT_EQ(parallel.term_signal, 0);
    EXPECT_EQ(command_set(parallel), command_set(sequential));
    EXPECT_EQ(files_of(parallel), files_of(sequential));
    EXPECT_EQ(parallel.out, sequential.out);
    if (row.extra && std::string(jobs) != "1") {
      EXPECT_EQ(sorted_lines(parallel.err), sorted_lines(sequential.err));
    } else {
      EXPECT_EQ(parallel.err, sequential.err);
    }
  }
}

E2E_CASES(Parallel, SameAsSequentialTest, same_as_sequential_cases);

// Under -v the lines that are no input's come first, as always, and every
// echo line is whole: each is one of the sequential run's lines.
TEST(ParallelVerbose, SharedLinesFirstAndEveryLineWhole) {
  KivCase run;
  run.args = {"-v", "-c", "x.c", "w.c", "v.c", "u.c"};
  run.files = {{"x.c", "int x;\n"}, {"w.c", "int w;\n"}, {"v.c", "int v;\n"}, {"u.c", "int u;\n"}};
  RunResult sequential = run_kiv(run);
  run.env = {"KIV_JOBS=4", "KIV_TOOL_SLEEP=cproper:50"};
  RunResult parallel = run_kiv(run);
  ASSERT_EQ(parallel.exit_code, 0) << parallel.err;
  std::vector<std::string> lines = lines_of(parallel.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Using builtin specs.");
  EXPECT_EQ(lines[1], "kiv version 2.8.1");
  EXPECT_EQ(sorted_lines(parallel.err), sorted_lines(sequential.err));
}

// KIV_JOBS values: what counts as a number, and the one warning otherwise.
// kiv -c x.c w.c v.c with this KIV_JOBS compiles with this on standard
// error, the lines and files of the sequential loop (checked in the test).
KivRow jobs_value(const char *name, std::string value, std::string err) {
  return {.name = name,
          .run = {.args = {"-c", "x.c", "w.c", "v.c"},
                  .files = three_sources,
                  .env = {"KIV_JOBS=" + value}},
          .expect = {.err = std::move(err)}};
}

const KivRow jobs_value_cases[] = {
    jobs_value("Empty", "", ""),
    jobs_value("One", "1", ""),
    jobs_value("Word", "many", "kiv: Warning: KIV_JOBS value `many' is not a number; ignored\n"),
    jobs_value("Negative", "-2", "kiv: Warning: KIV_JOBS value `-2' is not a number; ignored\n"),
    jobs_value("Trailing", "4x", "kiv: Warning: KIV_JOBS value `4x' is not a number; ignored\n"),
    jobs_value("ControlCharacter", "4\n",
               "kiv: Warning: KIV_JOBS value `4?' is not a number; ignored\n"),
};

class JobsValueTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(JobsValueTest, CompilesAsSequentially) {
  const KivRow &row = GetParam();
  KivCase sequential_run = row.run;
  sequential_run.env = {};
  RunResult sequential = run_kiv(sequential_run);
  RunResult result = check_kiv(row.run, row.expect);
  EXPECT_EQ(command_set(result), command_set(sequential));
  EXPECT_EQ(result.files, sequential.files);
}

E2E_CASES(ParallelJobs, JobsValueTest, jobs_value_cases);

// The most tools running at the same moment, from the stand-ins' start and
// end times (KIV_TOOL_TIMES): an end counts before a start at the same time.
int most_at_once(const std::string &times) {
  std::vector<std::pair<long long, int>> events;
  std::istringstream in(times);
  std::string name;
  long long start = 0;
  long long end = 0;
  long pid = 0;
  while (in >> name >> start >> end >> pid) {
    events.push_back({start, 1});
    events.push_back({end, -1});
  }
  std::sort(events.begin(), events.end());
  int now = 0;
  int most = 0;
  for (const auto &event : events) {
    now += event.second;
    most = std::max(most, now);
  }
  return most;
}

// Runs kiv on the CPUs given alone (its affinity, which it inherits), or
// on those of the test when none are.
struct OnCpus {
  cpu_set_t saved;
  bool restricted = false;
  explicit OnCpus(int count) {
    sched_getaffinity(0, sizeof saved, &saved);
    if (count == 0) return;
    cpu_set_t fewer = first_cpus(saved, count);
    restricted = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~OnCpus() { sched_setaffinity(0, sizeof saved, &saved); }
};

// KIV_JOBS as the number of inputs compiling at once: each value's count is
// the most tools seen running at the same moment, with six inputs whose
// compilers proper take a while, and kiv on three CPUs where the count is
// theirs.
struct AtOnce {
  int cpus = 0;  // the CPUs kiv may run on (0: the test's own)
  int at_once = 0;
};
using AtOnceRow = Row<AtOnce>;

// Six inputs, compiled with this KIV_JOBS, the compilers proper sleeping.
AtOnceRow jobs_at_once(const char *name, std::string value, int cpus, int at_once) {
  AtOnceRow row = {
      .name = name,
      .run = {.args = {"-c"}, .env = {"KIV_JOBS=" + value, "KIV_TOOL_SLEEP=cproper:200"}},
      .expect = {},
      .extra = {cpus, at_once}};
  for (int i = 0; i < 6; ++i) {
    std::string input = "in" + std::to_string(i) + ".c";
    row.run.args.push_back(input);
    row.run.files.push_back({input, "int v" + std::to_string(i) + ";\n"});
  }
  return row;
}

constexpr int KIV_CPUS = 3;
const AtOnceRow jobs_at_once_cases[] = {
    jobs_at_once("Two", "2", 0, 2),
    jobs_at_once("Zero", "0", KIV_CPUS, KIV_CPUS),
    jobs_at_once("Auto", "auto", KIV_CPUS, KIV_CPUS),
    // Beyond the bound: every input at once.
    jobs_at_once("Huge", "99999999999999999999", 0, 6),
    jobs_at_once("Ignored", "many", 0, 1),
};

class JobsAtOnceTest : public ::testing::TestWithParam<AtOnceRow> {};

TEST_P(JobsAtOnceTest, RunsThatManyToolsAtOnce) {
  const AtOnceRow &row = GetParam();
  const AtOnce &c = row.extra;
  cpu_set_t available;
  ASSERT_EQ(sched_getaffinity(0, sizeof available, &available), 0);
  if (CPU_COUNT(&available) <= KIV_CPUS) {
    GTEST_SKIP() << "too few CPUs to tell the counts apart";
  }
  OnCpus cpus(c.cpus);
  if (c.cpus != 0) {
    ASSERT_TRUE(cpus.restricted);
  }
  std::string times = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                      "/kiv-jobs-times-" + std::to_string(getpid()) + "-" + row.name;
  std::remove(times.c_str());
  KivCase run = row.run;
  run.env.push_back("KIV_TOOL_TIMES=" + times);
  RunResult result = check_kiv(run, row.expect);
  std::string logged = read_whole(times);
  std::remove(times.c_str());
  // A line for every tool run.
  EXPECT_EQ(static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n')),
            result.records.size());
  EXPECT_EQ(most_at_once(logged), c.at_once) << logged;
}

E2E_CASES(ParallelJobs, JobsAtOnceTest, jobs_at_once_cases);

// The inputs do run at the same time: three inputs whose compilers proper
// sleep take about one sleep, not three.
TEST(ParallelTiming, InputsOverlap) {
  KivCase run;
  run.args = {"-c", "x.c", "w.c", "v.c"};
  run.files = three_sources;
  run.env = {"KIV_JOBS=3", "KIV_TOOL_SLEEP=cproper:400"};
  long start = now_ms();
  RunResult result = run_kiv(run);
  long elapsed = now_ms() - start;
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_LT(elapsed, 1000);
}

// A tool killed by a signal is fatal, as in the sequential loop: one message,
// status 1, every other running program stopped, no object and no temporary
// file left. Inputs after the failing one may have started; every line run
// is one the sequential loop runs for its input.
TEST(ParallelFatal, ToolKilledBySignalStopsEverything) {
  KivCase run;
  run.args = {"-c", "x.c", "w.c", "v.c", "u.c"};
  run.files = {{"x.c", "int x;\n"}, {"w.c", "int w;\n"}, {"v.c", "int v;\n"}, {"u.c", "int u;\n"}};
  RunResult complete = run_kiv(run);
  std::vector<std::string> possible = command_set(complete);
  run.env = {"KIV_TOOL_SIGNAL=cproper:11"};
  RunResult sequential = run_kiv(run);
  for (const char *jobs : {"2", "8"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    RunResult parallel = run_with_jobs(run, jobs);
    EXPECT_EQ(parallel.exit_code, 1);
    EXPECT_EQ(parallel.err, sequential.err);
    for (const std::string &line : command_set(parallel)) {
      EXPECT_TRUE(std::binary_search(possible.begin(), possible.end(), line)) << line;
    }
    EXPECT_EQ(parallel.files, sequential.files);
    EXPECT_TRUE(parallel.tmp_leftovers.empty());
  }
}

// A program that cannot be started is fatal too: one message, status 1,
// nothing left behind.
TEST(ParallelFatal, ProgramThatCannotStart) {
  KivCase run;
  run.args = {"-specs=my.specs", "-c", "x.zz", "w.zz", "v.zz"};
  run.files = {{"my.specs", ".zz:\ncpp %i -o %b.out\n%b.q\n"}, {"x.zz", "x\n"}, {"w.zz", "w\n"},
               {"v.zz", "v\n"}};
  RunResult result = run_with_jobs(run, "8");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(std::regex_match(
      result.err, std::regex("kiv: installation problem, cannot exec `[xwv].q': No such file or directory\n")))
      << result.err;
  EXPECT_TRUE(result.tmp_leftovers.empty());
}

// A fatal error of the expansion comes where the sequential loop meets it:
// after the lines of its input before it, and after every earlier input,
// with no later input started.
TEST(ParallelFatal, ExpansionFatalErrorAsSequentially) {
  KivCase run;
  run.args = {"-specs=my.specs", "-c", "w.c", "x.zz", "v.c"};
  run.files = {{"my.specs", ".zz:\ncpp %i -o %b.out\n%Q\n"}, {"x.zz", "x\n"}, {"w.c", "int w;\n"},
               {"v.c", "int v;\n"}};
  RunResult sequential = run_kiv(run);
  ASSERT_EQ(sequential.err, "kiv: unknown spec escape `%Q'\nkiv: in the rule for `.zz'\n");
  for (const char *jobs : {"2", "8"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    RunResult parallel = run_with_jobs(run, jobs);
    EXPECT_EQ(parallel.exit_code, 1);
    EXPECT_EQ(parallel.err, sequential.err);
    EXPECT_EQ(command_set(parallel), command_set(sequential));
    EXPECT_EQ(parallel.files, sequential.files);
    EXPECT_TRUE(parallel.tmp_leftovers.empty());
  }
}

// SIGINT to kiv's process group (a terminal's ^C) while several inputs run:
// kiv ends by it, nothing is left in TMPDIR, every input and the stale
// objects (on no failure list yet) are unchanged, and no object is made.
TEST(ParallelSignal, InterruptWhileSeveralInputsRun) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "-pipe" : "temporary files");
    KivCase run;
    run.args = {"-c", "x.c", "w.c", "v.c", "u.c"};
    if (pipe) run.args.insert(run.args.begin(), "-pipe");
    run.files = {{"x.c", "int x;\n"}, {"w.c", "int w;\n"}, {"v.c", "int v;\n"},
                 {"u.c", "int u;\n"}, {"x.o", "stale\n"}};
    run.env = {"KIV_JOBS=4", "KIV_TOOL_SLEEP=cproper:5000"};
    run.send = {SIGINT, "cproper", true};
    long start = now_ms();
    RunResult result = run_kiv(run);
    EXPECT_LT(now_ms() - start, 4000);
    EXPECT_EQ(result.term_signal, SIGINT) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.tmp_leftovers.empty());
    // Under -pipe the stale x.o is on the failure list of the one line that
    // runs: it goes, as in the sequential loop.
    std::map<std::string, std::string> expected;
    for (const CaseFile &file : run.files) expected[file.path] = file.content;
    if (pipe) expected.erase("x.o");
    EXPECT_EQ(result.files, expected);
  }
}

// A line is compared with the input files just before it starts, as in the
// sequential loop: here an earlier line of the same input makes the output
// name a link to the input, and the line writing through it is refused
// (the output named by "%w" and the word after "-o").
//
// Both lines are refused and nothing runs. The line before makes a symbolic
// link or a hard link: a hard link is a regular file of the working
// directory, left as it was (its line refused, it is no failed output to
// delete); the other regular files are the inputs, unchanged.
KivRow line_check(const char *name, std::string rule, bool hard_link = false) {
  KivRow row = {.name = name,
                .run = {.args = {"-specs=my.specs", "-c", "a.zz", "b.zz"},
                        .files = {{"my.specs", rule}, {"a.zz", "mov a\n"}, {"b.zz", "mov b\n"}}},
                .expect = {.exit_code = 1,
                           .records = no_tools,
                           .files = {{"a.zz", "mov a\n"}, {"b.zz", "mov b\n"}, {"my.specs", rule}},
                           .work_files = Words{"a.zz", "b.zz", "my.specs"}}};
  if (hard_link) {
    row.expect.files["a.o"] = "mov a\n";
    row.expect.files["b.o"] = "mov b\n";
    row.expect.work_files = Words{"a.o", "a.zz", "b.o", "b.zz", "my.specs"};
  }
  return row;
}

const KivRow line_check_cases[] = {
    line_check("MarkedOutput", ".zz:\n/bin/ln -s %i %b.o\nas %i -o %w%b.o\n"),
    line_check("WordAfterO", ".zz:\n/bin/ln -s %i %b.o\nas %i -o %b.o\n"),
    line_check("JoinedToO", ".zz:\n/bin/ln -s %i %b.o\nas %i -o%b.o\n"),
    line_check("MarkedOutputHardLink", ".zz:\n/bin/ln %i %b.o\nas %i -o %w%b.o\n", true),
};

class LineCheckTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(LineCheckTest, CheckedWhenTheLineStarts) {
  const KivRow &row = GetParam();
  for (const char *jobs : {"", "2"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    KivCase run = row.run;
    if (*jobs) run.env.push_back(std::string("KIV_JOBS=") + jobs);
    RunResult result = check_kiv(run, row.expect);
    EXPECT_EQ(sorted_lines(result.err),
              (std::vector<std::string>{"kiv: input file `a.zz' would be overwritten by `a.o'",
                                        "kiv: input file `b.zz' would be overwritten by `b.o'"}));
  }
}

E2E_CASES(Parallel, LineCheckTest, line_check_cases);

// Inputs whose lines write one file run one after the other, whatever form
// names the file: the one description of written names decides it, as it
// decides what the overwrite check compares.
TEST(ParallelWrittenFiles, InputsWritingOneFileRunOneAfterTheOther) {
  struct SharedCase {
    std::vector<std::string> words;
    int at_once;
  };
  const SharedCase cases[] = {
      {{}, 2},
      {{"-Wp,-MD,deps.d"}, 1},
      {{"-Wp,-MMD,deps.d"}, 1},
      {{"-Wp,-MF,deps.d"}, 1},
      {{"-Wp,-MFdeps.d"}, 1},
      {{"-aux-info", "protos.h"}, 1},
  };
  for (const SharedCase &c : cases) {
    std::string shown = c.words.empty() ? std::string("(nothing shared)") : c.words[0];
    SCOPED_TRACE(shown);
    std::string times = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                        "/kiv-shared-times-" + std::to_string(getpid());
    std::remove(times.c_str());
    KivCase run;
    run.args = {"-c", "x.c", "w.c"};
    run.args.insert(run.args.end(), c.words.begin(), c.words.end());
    run.files = {three_sources[0], three_sources[1]};
    run.env = {"KIV_JOBS=2", "KIV_TOOL_SLEEP=cproper:300", "KIV_TOOL_TIMES=" + times};
    RunResult result = run_kiv(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string logged = read_whole(times);
    std::remove(times.c_str());
    EXPECT_EQ(most_at_once(logged), c.at_once) << logged;
  }
}

// An input's temporary files go when it ends: with two jobs, at most the
// files of the two running inputs and of the one recorded next exist at
// once (2 each), as the sequential loop holds those of one; a link still
// finds every object.
TEST(ParallelTemporaryFiles, GoneWhenTheirInputEnds) {
  KivCase run;
  run.args = {"-c"};
  for (int i = 0; i < 12; ++i) {
    std::string name = "in" + std::to_string(i) + ".c";
    run.files.push_back({name, "int v" + std::to_string(i) + ";\n"});
    run.args.push_back(name);
  }
  run.env = {"KIV_TOOL_SLEEP=cproper:20"};
  run.watch_tmpdir = true;
  RunResult sequential = run_kiv(run);
  ASSERT_EQ(sequential.exit_code, 0) << sequential.err;
  EXPECT_EQ(sequential.tmp_peak_entries, 2u);
  RunResult parallel = run_with_jobs(run, "2");
  ASSERT_EQ(parallel.exit_code, 0) << parallel.err;
  EXPECT_GE(parallel.tmp_peak_entries, 2u);
  EXPECT_LE(parallel.tmp_peak_entries, 6u);
  EXPECT_EQ(parallel.files, sequential.files);

  run.args.erase(run.args.begin());
  run.args.insert(run.args.end(), {"-o", "app.exe"});
  run.env.push_back("LIBRARY_PATH=$TC");
  RunResult linked = run_with_jobs(run, "2");
  ASSERT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_LE(linked.tmp_peak_entries, 6u + 12u);
  EXPECT_EQ(linked.tool_names().back(), "ld");
  EXPECT_EQ(files_of(linked), files_of(run_kiv(run)));
}

// The fatal signals wait only while a name is reserved and recorded: a
// SIGTERM that comes while a costly spec of the second input is expanded
// (its first input's preprocessor running) ends kiv at once, not after the
// expansion. A stale output of the input being expanded stays: no line of
// it ran.
TEST(ParallelSignal, ActsDuringALongExpansion) {
  // Some 10,000 references, each to a spec of 30,000 conditional groups: a
  // few seconds of expansion.
  std::string specs = "*h0:\n";
  for (int i = 0; i < 30000; ++i) specs += "%{never-given:x}";
  specs += "\n\n";
  for (int level = 1; level <= 4; ++level) {
    specs += "*h" + std::to_string(level) + ":\n";
    for (int i = 0; i < 10; ++i) specs += "%(h" + std::to_string(level - 1) + ")";
    specs += "\n\n";
  }
  specs += ".zz:\nas %i -o %w%b.o %(h4)\n";
  KivCase run;
  run.args = {"-specs=heavy.specs", "-c", "a.c", "b.zz"};
  run.files = {{"heavy.specs", specs}, {"a.c", "int a;\n"}, {"b.zz", "mov b\n"}, {"b.o", "old\n"}};
  run.env = {"KIV_JOBS=2", "KIV_TOOL_SLEEP=cpp:5000"};
  run.send = {SIGTERM, "cpp", false};
  long start = now_ms();
  RunResult result = run_kiv(run);
  EXPECT_LT(now_ms() - start, 1000);
  EXPECT_EQ(result.term_signal, SIGTERM) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.tmp_leftovers.empty());
  ASSERT_EQ(result.files.count("b.o"), 1u);
  EXPECT_EQ(result.files.at("b.o"), "old\n");
  EXPECT_EQ(result.files.count("a.o"), 0u);
}

// MAKEFLAGS naming a jobserver that cannot be used (make closes the
// descriptors for a recipe line not marked '+', a FIFO that cannot be
// opened): one warning, and the inputs compile one at a time, exactly as
// the sequential loop runs them. A MAKEFLAGS without a jobserver, a run
// without KIV_JOBS and a single input go on as before, without the warning.
// kiv -c and the inputs with this MAKEFLAGS (and KIV_JOBS, unless empty):
// status 0, the warning when the jobserver is `unusable`, and the files of
// the sequential loop (checked in the test).
KivRow jobserver(const char *name, std::string makeflags, bool unusable, std::string jobs = "4",
                 Words inputs = {"x.c", "w.c", "v.c"}) {
  KivRow row = {
      .name = name,
      .run = {.args = {"-c"}, .files = three_sources, .env = {"MAKEFLAGS=" + makeflags}},
      .expect = {.err = unusable
                            ? "kiv: Warning: jobserver unavailable: compiling one input at a time; "
                              "add '+' to the make rule\n"
                            : ""}};
  row.run.args.insert(row.run.args.end(), inputs.begin(), inputs.end());
  if (!jobs.empty()) row.run.env.push_back("KIV_JOBS=" + jobs);
  return row;
}

const KivRow unusable_jobserver_cases[] = {
    jobserver("ClosedDescriptors", "-j2 --jobserver-auth=7,8", true),
    jobserver("OlderMakesOption", " -j2 --jobserver-fds=7,8", true),
    jobserver("NotAPipe", "-j2 --jobserver-auth=0,2", true),
    jobserver("EmptyValue", "-j2 --jobserver-auth=", true),
    jobserver("NoNumbers", "--jobserver-auth=one,two -j2", true),
    jobserver("MissingFifo", "-j2 --jobserver-auth=fifo:nosuch", true),
    jobserver("FifoIsAPlainFile", "-j2 --jobserver-auth=fifo:x.c", true),
    jobserver("LastOneCounts", "--jobserver-auth=fifo:nosuch -j2 --jobserver-auth=7,8", true),
    jobserver("NoJobserver", "-k -j4", false),
    jobserver("WithoutKivJobs", "-j2 --jobserver-auth=7,8", false, ""),
    jobserver("OneInput", "-j2 --jobserver-auth=7,8", false, "4", {"x.c"}),
};

class UnusableJobserverTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(UnusableJobserverTest, UnusableMeansOneInputAtATime) {
  const KivRow &row = GetParam();
  KivCase sequential_run = row.run;
  sequential_run.env = {};
  RunResult sequential = run_kiv(sequential_run);
  RunResult result = check_kiv(row.run, row.expect);
  EXPECT_EQ(result.files, sequential.files);
  if (!row.expect.err->empty()) {
    // The sequential loop's lines, temporary names included.
    EXPECT_EQ(result.argvs(), sequential.argvs());
  } else {
    EXPECT_EQ(command_set(result), command_set(sequential));
  }
}

E2E_CASES(Parallel, UnusableJobserverTest, unusable_jobserver_cases);

// With no jobserver, MAKEFLAGS leaves KIV_JOBS as it is: the inputs overlap.
TEST(ParallelTiming, MakeflagsWithoutJobserverKeepsJobs) {
  KivCase run;
  run.args = {"-c", "x.c", "w.c", "v.c"};
  run.files = three_sources;
  run.env = {"KIV_JOBS=3", "KIV_TOOL_SLEEP=cproper:400", "MAKEFLAGS=-k -j4"};
  long start = now_ms();
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_LT(now_ms() - start, 1000);
}

// More programs than the table of started programs holds at once (1,024:
// here up to 220 inputs of a five-program pipeline): the lines that do not
// fit wait for room, and every input compiles.
TEST(ParallelPrograms, MoreThanTheTableHoldsWait) {
  KivCase run;
  run.reach = ToolReach::none;
  std::string sleep = "/bin/sleep 0.2";
  run.files = {{"my.specs", ".zz:\n" + sleep + " | " + sleep + " | " + sleep + " | " + sleep + " | " +
                                sleep + "\n"}};
  run.args = {"-specs=my.specs", "-c"};
  for (int i = 0; i < 220; ++i) {
    std::string name = "in" + std::to_string(i) + ".zz";
    run.files.push_back({name, "x\n"});
    run.args.push_back(name);
  }
  run.env = {"KIV_JOBS=256"};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace e2e
