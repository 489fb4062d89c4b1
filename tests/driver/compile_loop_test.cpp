// The compilation loop and the link step, through the whole driver run
// in-process on the stand-in tool chain: the answers to the printing options
// (given before anything runs), the "-v" version line, each input's turn (a
// failed or not-installed input stops neither the next input nor the end of
// the run, only the link step), the link step's inputs and environment, the
// files a failed step leaves, and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver_in_child.h"

namespace {

using namespace driver_in_child;

using Names = std::vector<std::string>;

struct LoopCase {
  const char *name;
  Names args;  // after the tool chain's -B
  Environment env;
  int exit_code;
  std::string out;  // "{T}" stands for the tool chain's directory
  std::string err;
  Names tools;
  std::set<std::string> outputs;  // the working directory's files besides the inputs
  bool close_standard_output = false;
  // Words the last tool's log line holds (its arguments, its environment
  // fields), each a whole field.
  Names last_tool_has = {};
  // The last tool's arguments, all of them (unchecked when empty).
  Names last_tool_args = {};
};

// The inputs of every case.
const std::vector<std::pair<std::string, std::string>> inputs = {
    {"x.c", "int x;\n"},
    {"w.c", "int w;\n"},
    {"bad.c", "#pragma kiv_syntax_error\n"},
    {"y.o", "#kiv:object\n"},
    {"x.p", "program x;\n"},
    {"a/x.c", "int a;\n"},
    {"b/x.c", "int b;\n"},
    {"d.d/x.tar.q", "q\n"},
    {"noext", "q\n"},
    // A language "q" whose rule shows the input's parts: its name, its base
    // name and whether its suffix is ".q" (a blank ends the last word).
    {"q.specs", ".q:\n@q\n\n@q:\ncpp %i %b %{.q:suffix-q} %{!.q:not-q} %{.tar.q:tar-q} \n\n"},
};

const Names c_p_a = {"cpp", "cproper", "as"};

Names tools(std::initializer_list<Names> runs) {
  Names all;
  for (const Names &run : runs) {
    all.insert(all.end(), run.begin(), run.end());
  }
  return all;
}

// The tab-separated fields of a log line: the tool, its path, its standard
// streams, the number of environment fields, those, then the arguments.
Names fields_of(const std::string &line) {
  Names fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
    if (tab == std::string::npos) {
      return fields;
    }
    at = tab + 1;
  }
}

Names arguments_of(const std::string &line) {
  Names fields = fields_of(line);
  std::size_t first = 4 + std::stoul(fields.at(3));
  return Names(fields.begin() + static_cast<std::ptrdiff_t>(first), fields.end());
}

class CompileLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CompileLoopTest, RunsEachInputThenTheLink) {
  const LoopCase &c = GetParam();
  Scratch scratch;
  std::set<std::string> files;
  for (const auto &[name, text] : inputs) {
    scratch.write(name, text);
    files.insert(name);
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      files.insert(parent.string());
    }
  }
  Names args = {toolchain_option()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ChildRun run = run_driver(scratch, args, c.env, [&] {
    if (c.close_standard_output) {
      close(1);
    }
  });
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, with_toolchain(c.out));
  EXPECT_EQ(run.err, with_toolchain(c.err));
  EXPECT_EQ(run.tools, c.tools);
  files.insert(c.outputs.begin(), c.outputs.end());
  EXPECT_EQ(run.files, files);
  EXPECT_EQ(run.temp_files, std::set<std::string>{}) << "a temporary file was left";
  if (!c.last_tool_has.empty() || !c.last_tool_args.empty()) {
    ASSERT_FALSE(run.tool_lines.empty());
    Names fields = fields_of(run.tool_lines.back());
    for (const std::string &field : c.last_tool_has) {
      EXPECT_EQ(std::count(fields.begin(), fields.end(), field), 1)
          << field << " in " << run.tool_lines.back();
    }
    if (!c.last_tool_args.empty()) {
      EXPECT_EQ(arguments_of(run.tool_lines.back()), c.last_tool_args);
    }
  }
}

const LoopCase loop_cases[] = {
    // ---- Nothing to compile ----
    {"NoInputFiles", {}, {}, 1, "", "kiv: No input files\n", {}, {}},
    {"VersionLineAlone", {"-v"}, {}, 0, "", "Using builtin specs.\nkiv version 2.8.1\n", {}, {}},
    {"VersionLineOfAnotherVersion", {"-V", "2.7.0", "-v"}, {}, 0, "",
     "Using builtin specs.\nkiv driver version 2.8.1 executing kiv version 2.7.0\n", {}, {}},

    // ---- Answers, given instead of any compilation ----
    {"ProgramName", {"-print-prog-name=cpp", "x.c"}, {}, 0, "{T}cpp\n", "", {}, {}},
    {"ProgramNameNotFound", {"-print-prog-name=nosuch"}, {}, 0, "nosuch\n", "", {}, {}},
    {"FileNameInTheMultilibDirectory", {"-print-file-name=crt0.o"}, {}, 0, "{T}st\\crt0.o\n", "",
     {}, {}},
    {"FileNameInAnotherMultilibDirectory", {"-Zmt", "-print-file-name=crt0.o", "x.c"}, {}, 0,
     "{T}mt\\crt0.o\n", "", {}, {}},
    {"MultilibDirectory", {"-Zmt", "-print-multi-directory"}, {}, 0, "mt\n", "", {}, {}},
    {"MultilibList", {"-print-multi-lib"}, {}, 0, "st;\nmt;@Zmt\n", "", {}, {}},
    {"OutputToAClosedStandardOutput", {"-c", "x.c", "-o", "-"}, {}, 1, "",
     "kiv: error writing to standard output: Bad file descriptor\n", {}, {}, true},
    {"AnswerToAClosedStandardOutput", {"-print-multi-directory"}, {}, 1, "",
     "kiv: error writing to standard output: Bad file descriptor\n", {}, {}, true},
    // The preprocessor's result would go into the null device kiv put there.
    {"PreprocessingToAClosedStandardOutput", {"-E", "x.c"}, {}, 1, "",
     "kiv: error writing to standard output: Bad file descriptor\n", {}, {}, true},

    // ---- Each input in turn ----
    {"CompiledInputs", {"-c", "x.c", "w.c"}, {}, 0, "", "", tools({c_p_a, c_p_a}), {"x.o", "w.o"}},
    {"AFailedInputDoesNotStopTheNext", {"-c", "bad.c", "x.c"}, {}, 1, "",
     "bad.c:1: syntax error\n", tools({{"cpp", "cproper"}, c_p_a}), {"x.o"}},
    // The step failed after writing its output: the output goes.
    {"AFailedStepLeavesNoOutput", {"-c", "x.c"}, {{"KIV_TOOL_FAIL", "as:1"}}, 1, "", "", c_p_a,
     {}},
    {"NotInstalledCompilerSkipsTheInputOnly", {"-c", "x.p", "x.c"}, {}, 1, "",
     "kiv: x.p: Pascal compiler not installed on this system\n", c_p_a, {"x.o"}},
    {"LinkerInputUnusedWithoutALink", {"-c", "x.c", "y.o"}, {}, 0, "",
     "kiv: y.o: linker input file unused since linking not done\n", c_p_a, {"x.o"}},
    {"UnusedPrefixAndLinkerInput", {"-c", "y.o"}, {}, 0, "",
     "kiv: file path prefix `{T}' never used\n"
     "kiv: y.o: linker input file unused since linking not done\n",
     {}, {}},
    // The parts of the input's name a spec reads: the base name ends at the
    // last "." of the leaf, the suffix groups see the text after it.
    {"PartsOfTheInputName", {"-specs=q.specs", "-c", "d.d/x.tar.q"}, {{"KIV_TOOL_QUIT", "cpp:0"}},
     0, "", "", {"cpp"}, {}, false, {}, {"d.d/x.tar.q", "x.tar", "suffix-q"}},
    {"PartsOfANameWithoutASuffix", {"-specs=q.specs", "-c", "-x", "q", "noext"},
     {{"KIV_TOOL_QUIT", "cpp:0"}}, 0, "", "", {"cpp"}, {}, false, {}, {"noext", "noext", "not-q"}},

    // ---- The link step ----
    {"LinkOfEveryInput", {"x.c", "w.c", "y.o", "-o", "prog"}, {}, 0, "", "",
     tools({c_p_a, c_p_a, {"ld"}}), {"prog"}, false, {"y.o", "-o", "prog"}},
    // Named after the first input's base name, only "/" ending its directory.
    {"LinkOutputNamedAfterTheFirstInput", {"a/x.c", "y.o"}, {}, 0, "", "",
     tools({c_p_a, {"ld"}}), {"x.exe"}},
    {"LinkOfLibrariesOnly", {"-lfoo"}, {}, 0, "", "", {"ld"}, {"aout.exe"}},
    {"LinkEnvironment", {"x.c", "-o", "prog", "-O2"},
     {{"KIV_TOOL_LOG_ENV", "COLLECT_KIV,COLLECT_KIV_OPTIONS"}}, 0, "", "",
     tools({c_p_a, {"ld"}}), {"prog"}, false,
     {"COLLECT_KIV=kiv", "COLLECT_KIV_OPTIONS=-o prog -O2"}},
    {"AFailedInputStopsTheLink", {"bad.c", "x.c", "-o", "prog"}, {}, 1, "",
     "bad.c:1: syntax error\n", tools({{"cpp", "cproper"}, c_p_a}), {}},
    {"ANotInstalledCompilerStopsTheLink", {"x.p", "x.c", "-o", "prog"}, {}, 1, "",
     "kiv: x.p: Pascal compiler not installed on this system\n", c_p_a, {}},
    // The link command names its output as the user gave it ("%{o*}"), not as
    // a file to delete when the link fails: what the linker wrote stays.
    {"AFailedLinkKeepsWhatTheLinkerWrote", {"x.c", "-o", "prog"}, {{"KIV_TOOL_FAIL", "ld:1"}}, 1,
     "", "", tools({c_p_a, {"ld"}}), {"prog"}},
    // Both objects would be one file: the link would read one of them twice.
    {"TwoInputsSavedAsOneObject", {"-save-temps", "a/x.c", "b/x.c", "-o", "prog"}, {}, 1, "",
     "kiv: `a/x.c' and `b/x.c' were both saved as `x.o': linking not done\n",
     tools({c_p_a, c_p_a}), {"x.i", "x.s", "x.o"}},
};

INSTANTIATE_TEST_SUITE_P(CompileLoop, CompileLoopTest, ::testing::ValuesIn(loop_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each input's result on standard output is one stream, written by its
// programs in turn: asked for more jobs, the inputs still compile one after
// the other, so that the streams of two inputs never mix or swap.
TEST(CompileLoopOnStandardOutput, InputsRunOneAtATime) {
  for (const char *option : {"-E", "-M", "-MM"}) {
    SCOPED_TRACE(option);
    Scratch scratch;
    for (const auto &[name, text] : inputs) {
      scratch.write(name, text);
    }
    const Names args = {toolchain_option(), option, "x.c", "w.c"};
    ChildRun one_job = run_driver(scratch, args, {{"KIV_TOOL_SLEEP", "cpp:100"}});
    fs::path times = scratch.root / "times";
    ChildRun two_jobs = run_driver(scratch, args,
                                   {{"KIV_JOBS", "2"},
                                    {"KIV_TOOL_SLEEP", "cpp:100"},
                                    {"KIV_TOOL_TIMES", times.string()}});
    EXPECT_EQ(one_job.exit_code, 0);
    EXPECT_EQ(two_jobs.exit_code, 0);
    EXPECT_NE(one_job.out, "");
    EXPECT_EQ(two_jobs.out, one_job.out);
    EXPECT_EQ(two_jobs.err, "");
    // Each line: the tool, its start and end, its process.
    std::istringstream lines(read_file(times));
    std::vector<std::pair<long long, long long>> spans;
    std::string tool;
    long long start = 0;
    long long end = 0;
    long long pid = 0;
    while (lines >> tool >> start >> end >> pid) {
      spans.emplace_back(start, end);
    }
    ASSERT_EQ(spans.size(), 2u);
    std::sort(spans.begin(), spans.end());
    EXPECT_LE(spans[0].second, spans[1].first) << "the two inputs' programs ran at once";
  }
}

}  // namespace
