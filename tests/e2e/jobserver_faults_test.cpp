// MAKEFLAGS naming something that is not make's jobserver: one of kiv's own
// standard descriptors or a pipe's ends the wrong way round, a jobserver
// option inside a command-line variable's value, a path to something other
// than a FIFO. kiv takes no token from and opens nothing of any of them:
// what is not make's jobserver is unusable (the one warning, one input at a
// time) or, inside a variable, no jobserver at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

const std::string unavailable =
    "kiv: Warning: jobserver unavailable: compiling one input at a time; add '+' to the make rule\n";

const std::vector<CaseFile> four_sources = {
    {"a.c", "int a;\n"}, {"b.c", "int b;\n"}, {"c.c", "int c;\n"}, {"d.c", "int d;\n"}};

// "R" and "W" in the text become the two ends of the pipe.
std::string with_ends(std::string text, const int ends[2]) {
  text = replace_all(text, "R", std::to_string(ends[0]));
  return replace_all(text, "W", std::to_string(ends[1]));
}

// Everything the descriptor holds now, read without waiting.
std::string drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

std::string sorted(std::string text) {
  std::sort(text.begin(), text.end());
  return text;
}

// make's pipe, holding three tokens, blocking as make leaves it.
struct MakePipe {
  int ends[2] = {-1, -1};
  MakePipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    EXPECT_EQ(write(ends[1], "xyz", 3), 3);
  }
  ~MakePipe() {
    close(ends[0]);
    close(ends[1]);
  }
};

// ---- Command-line variables in MAKEFLAGS ----------------------------------------------

// make 4.3 writes its options, then " -- " and the command-line variables,
// each blank (and backslash) of a value escaped with a backslash:
//   make -j4 'X=a --jobserver-auth=fifo:/nonexistent'
// gives " -j4 --jobserver-auth=3,4 -- X=a\ --jobserver-auth=fifo:/nonexistent";
// an option's value is escaped the same way (--eval=...). Only make's own
// option names the jobserver: kiv uses make's pipe, and without a -j, it has
// no jobserver and runs KIV_JOBS inputs at once, without a warning.
struct VariableCase {
  const char *name;
  const char *makeflags;  // "R,W": make's pipe
};

const VariableCase variable_cases[] = {
    {"VariableAfterTheDashes", " -j4 --jobserver-auth=R,W -- X=a\\ --jobserver-auth=fifo:/nonexistent"},
    {"OnlyVariables", " -- X=a\\ --jobserver-auth=fifo:/nonexistent"},
    {"DashesInsideAValue", " -j4 --jobserver-auth=R,W -- X=a\\ --\\ --jobserver-auth=fifo:/nonexistent"},
    {"EscapedBlankInAnOption", " -j4 --jobserver-auth=R,W --eval=Q=1\\ --jobserver-auth=fifo:/nonexistent"},
    {"EscapedBackslashBeforeTheOption", " -j4 --eval=Q=a\\\\ --jobserver-auth=R,W -- Y=b\\\\"},
    {"SeveralVariables", " -j4 --jobserver-auth=R,W -- Y=-- Z= X=a\\ --jobserver-auth=fifo:/nonexistent"},
};

void PrintTo(const VariableCase &c, std::ostream *os) { *os << c.name; }

class VariableTest : public ::testing::TestWithParam<VariableCase> {};

TEST_P(VariableTest, OnlyMakesOwnOptionNamesTheJobserver) {
  const VariableCase &c = GetParam();
  MakePipe jobs;
  KivCase run;
  run.args = {"-c", "a.c", "b.c", "c.c", "d.c"};
  run.files = four_sources;
  run.env = {"KIV_JOBS=4", "MAKEFLAGS=" + with_ends(c.makeflags, jobs.ends)};
  run.inherited_fds = {jobs.ends[0], jobs.ends[1]};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(sorted(drain(jobs.ends[0])), "xyz");
  EXPECT_EQ(result.files.count("d.o"), 1u);
}

E2E_CASES(Jobserver, VariableTest, variable_cases);

}  // namespace
}  // namespace e2e
