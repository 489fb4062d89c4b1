// The files a command line writes, in every form a line can name them, and
// the empty words that must stay words: through the real binary and the
// stand-in tool chain, sequentially and with inputs compiled at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

const CaseFile x_source = {"x.c", "int x;\n"};
const CaseFile object = {"m.o", "#kiv:object\n"};

// The inputs as they were and nothing else in the working directory.
std::map<std::string, std::optional<std::string>> unchanged(const std::vector<CaseFile> &files) {
  std::map<std::string, std::optional<std::string>> expected;
  for (const CaseFile &file : files) expected[file.path] = file.content;
  return expected;
}

// A written name in any form that is an input file: the line is refused, the
// input stays as it was.
// Status 1 with "kiv: " and the message, the inputs as they were.
KivRow refused(const char *name, Words args, std::vector<CaseFile> files, std::string message,
               Words env = {}, std::string stdin_file = {}) {
  KivRow row = {.name = name,
                .run = {.args = std::move(args),
                        .files = files,
                        .env = std::move(env),
                        .stdin_file = std::move(stdin_file)},
                .expect = {.exit_code = 1, .err = "kiv: " + message + "\n"}};
  row.expect.files = unchanged(files);
  return row;
}

const std::vector<std::string> linked = {"LIBRARY_PATH=$TC"};

const KivRow refused_cases[] = {
    refused("JoinedOutputOfCompile", {"-c", "x.c", "-ox.c"}, {x_source},
            "input file `x.c' would be overwritten"),
    refused("JoinedOutputOfPreprocessor", {"-E", "x.c", "-ox.c"}, {x_source},
            "input file `x.c' would be overwritten"),
    refused("JoinedOutputOfCompiler", {"-S", "x.c", "-ox.c"}, {x_source},
            "input file `x.c' would be overwritten"),
    refused("JoinedOutputOfLinkAtOnce", {"x.c", "m.o", "-ox.c"}, {x_source, object},
            "input file `x.c' would be overwritten", {"LIBRARY_PATH=$TC", "KIV_JOBS=2"}),
    refused("JoinedLinkerOutput", {"m.o", "-Wl,-om.o", "-o", "other"}, {object},
            "input file `m.o' would be overwritten", linked),
    refused("LinkerOutputInPieces", {"m.o", "-Wl,-o,m.o", "-o", "other"}, {object},
            "input file `m.o' would be overwritten", linked),
    refused("LinkerLongOutput", {"m.o", "-Wl,--output=m.o", "-o", "other"}, {object},
            "input file `m.o' would be overwritten", linked),
    refused("JoinedDependencyFile", {"-c", "x.c", "-Wp,-MFx.c"}, {x_source},
            "input file `x.c' would be overwritten"),
    refused("JoinedDependencyFileAnotherWay", {"-c", "x.c", "-Wp,-MF./x.c"}, {x_source},
            "input file `x.c' would be overwritten by `./x.c'"),
    // "-" reads standard input: when that is a regular file, it is an input
    // file like any other.
    refused("StandardInputIsTheOutput", {"-E", "-", "-o", "x.c"}, {x_source},
            "input file `-' (standard input) would be overwritten by `x.c'", {}, "x.c"),
    refused("StandardInputIsTheObject", {"-x", "c", "-c", "-", "-o", "./x.c"}, {x_source},
            "input file `-' (standard input) would be overwritten by `./x.c'", {}, "x.c"),
};

E2E_ROWS(WrittenNames, RefusedWriteTest, LeavesTheInputAsItWas, refused_cases);

// Standard input that is another file, or no file, goes through.
TEST(WrittenNames, StandardInputThatIsNotTheOutputGoesThrough) {
  KivCase run;
  run.args = {"-E", "-", "-o", "y.i"};
  run.files = {x_source};
  run.stdin_file = "x.c";
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.files.at("x.c"), "int x;\n");
  EXPECT_EQ(result.files.count("y.i"), 1u);
}

// The output named by "-oFILE" is the file deleted when its line fails, not a
// file named after the whole word.
TEST(WrittenNames, AFailedOutputNamedInOneWordIsDeleted) {
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + jobs);
    KivCase run;
    run.args = {"-c", "x.c", "-oout.o"};
    run.files = {x_source};
    run.env = {"KIV_TOOL_FAIL=as:1", std::string("KIV_JOBS=") + jobs};
    KivExpect expect;
    expect.exit_code = 1;
    expect.files = unchanged(run.files);
    expect.files["out.o"] = std::nullopt;
    check_kiv(run, expect);
  }
}

// An empty argument of an option stays a word of its own: the program sees
// it, and the next word keeps its own place.
// These words, in this order, among the preprocessor's (a row's extra).
using EmptyArgumentRow = Row<Words>;

EmptyArgumentRow empty_argument(const char *name, Words args, Words cpp_words) {
  return {.name = name,
          .run = {.args = std::move(args), .files = {x_source}},
          .expect = {},
          .extra = std::move(cpp_words)};
}

const EmptyArgumentRow empty_argument_cases[] = {
    empty_argument("Define", {"-c", "-D", "", "x.c"}, {"-D", "", "x.c"}),
    empty_argument("Include", {"-c", "-I", "", "x.c"}, {"-I", ""}),
    empty_argument("Undefine", {"-c", "-U", "", "x.c"}, {"-U", "", "x.c"}),
};

class EmptyArgumentTest : public ::testing::TestWithParam<EmptyArgumentRow> {};

TEST_P(EmptyArgumentTest, IsAWordOfItsOwn) {
  const EmptyArgumentRow &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  ASSERT_FALSE(result.records.empty()) << result.err;
  const std::vector<std::string> &cpp = result.records[0].argv;
  ASSERT_EQ(cpp[0], "cpp");
  auto at = std::search(cpp.begin(), cpp.end(), row.extra.begin(), row.extra.end());
  EXPECT_NE(at, cpp.end());
  EXPECT_EQ(std::count(cpp.begin(), cpp.end(), "x.c"), 1);
}

E2E_CASES(WrittenNames, EmptyArgumentTest, empty_argument_cases);

// An empty output name is refused before anything runs: the program would
// take the next word for its output (an installed start file, an input).
TEST(WrittenNames, AnEmptyOutputNameIsRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"-c", "x.c", "-o", ""},
      {"x.c", "-o", ""},
      {"m.o", "-o", "", "x.c"},
      {"-E", "x.c", "-o", ""},
  };
  for (const std::vector<std::string> &args : cases) {
    KivCase run;
    run.args = args;
    run.files = {x_source, object};
    run.env = linked;
    KivExpect expect = fatal("argument to `-o' is empty");
    expect.files = unchanged(run.files);
    check_kiv(run, expect);
  }
}

}  // namespace
}  // namespace e2e
