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

// ---- Descriptors that are kiv's own or the wrong ends ---------------------------------

// kiv started with its standard input on a FIFO open for reading and
// writing, its standard output and error on pipes, each already holding
// text, and make's pipe beside them; MAKEFLAGS names two of these. A
// jobserver on 0 to 2 would have kiv read its own input or output as tokens
// and write them back behind the rest; an end open the wrong way round is
// not what make hands out. All of them are unusable; make's own pipe, named
// the right way round, is used.
struct JobserverEnds {
  const char *ends = "";  // "R,W": the value of --jobserver-auth=
  bool unusable = false;
};
using DescriptorRow = Row<JobserverEnds>;

// Four inputs at four jobs compile (the test adds MAKEFLAGS).
DescriptorRow descriptors(const char *name, const char *ends, bool unusable) {
  return {.name = name,
          .run = {.args = {"-c", "a.c", "b.c", "c.c", "d.c"},
                  .files = four_sources,
                  .env = {"KIV_JOBS=4"}},
          .expect = {.made = {"a.o", "b.o", "c.o", "d.o"}},
          .extra = {ends, unusable}};
}

const DescriptorRow standard_descriptor_cases[] = {
    descriptors("StandardInput", "0,0", true),
    descriptors("StandardOutput", "1,1", true),
    descriptors("StandardError", "2,2", true),
    descriptors("ReadEndOpenOnlyForWriting", "W,W", true),
    descriptors("WriteEndOpenOnlyForReading", "R,R", true),
    descriptors("EndsSwapped", "W,R", true),
    descriptors("MakesPipe", "R,W", false),
};

class StandardDescriptorTest : public ::testing::TestWithParam<DescriptorRow> {};

TEST_P(StandardDescriptorTest, TakesNoTokenFromThem) {
  const DescriptorRow &row = GetParam();
  const JobserverEnds &c = row.extra;
  ScratchPlace place("kiv-jobserver-std");
  for (const CaseFile &file : row.run.files) write_file(place.work + "/" + file.path, file.content);
  std::string in_path = place.root + "/in";
  ASSERT_EQ(mkfifo(in_path.c_str(), 0600), 0);
  int in = open(in_path.c_str(), O_RDWR | O_CLOEXEC);
  int out[2], err[2];
  ASSERT_GE(in, 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  ASSERT_EQ(write(in, "01234567", 8), 8);
  ASSERT_EQ(write(out[1], "abcdefgh", 8), 8);
  ASSERT_EQ(write(err[1], "ABCDEFGH", 8), 8);
  MakePipe jobs;

  std::vector<std::string> argv = {"kiv"};
  argv.insert(argv.end(), row.run.args.begin(), row.run.args.end());
  std::vector<std::string> env = {"PATH=" + place.nopath,
                                  "TMPDIR=" + place.tmp,
                                  "KIV_TOOL_LOG=" + place.log,
                                  "COMPILER_PATH=" + toolchain_dir,
                                  "ASAN_OPTIONS=detect_leaks=0",
                                  "MAKEFLAGS=-j4 --jobserver-auth=" + with_ends(c.ends, jobs.ends)};
  env.insert(env.end(), row.run.env.begin(), row.run.env.end());
  std::vector<char *> argv_c = c_vector(argv), env_c = c_vector(env);
  pid_t pid = fork();
  if (pid == 0) {
    prepare_child(0, in, out[1], err[1], false, false, place.work.c_str(), {jobs.ends[0], jobs.ends[1]});
    execve(kiv_binary.c_str(), argv_c.data(), env_c.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  for (long deadline = now_ms() + 20000; waitpid(pid, &status, WNOHANG) != pid;) {
    if (now_ms() > deadline) {
      ADD_FAILURE() << "kiv hangs";
      kill(-pid, SIGKILL);
    }
    struct timespec wait = {0, 2000000L};
    nanosleep(&wait, nullptr);
  }
  kill(-pid, SIGKILL);  // tools that outlived kiv
  close(out[1]);
  close(err[1]);
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  for (const std::string &name : names_in(place.work))
    result.files[name] = read_whole(place.work + "/" + name);
  check_result(result, row.expect, row.run.files);
  EXPECT_EQ(drain(in), "01234567");
  EXPECT_EQ(drain(out[0]), "abcdefgh");
  EXPECT_EQ(drain(err[0]), "ABCDEFGH" + (c.unusable ? unavailable : ""));
  EXPECT_EQ(sorted(drain(jobs.ends[0])), "xyz");
  for (const char *object : {"a.o", "b.o", "c.o", "d.o"}) {
    EXPECT_FALSE(read_whole(place.work + "/" + object).empty()) << object;
  }
  close(in);
  close(out[0]);
  close(err[0]);
}

E2E_CASES(Jobserver, StandardDescriptorTest, standard_descriptor_cases);

// ---- Command-line variables in MAKEFLAGS ----------------------------------------------

// make 4.3 writes its options, then " -- " and the command-line variables,
// each blank (and backslash) of a value escaped with a backslash:
//   make -j4 'X=a --jobserver-auth=fifo:/nonexistent'
// gives " -j4 --jobserver-auth=3,4 -- X=a\ --jobserver-auth=fifo:/nonexistent";
// an option's value is escaped the same way (--eval=...). Only make's own
// option names the jobserver: kiv uses make's pipe, and without a -j, it has
// no jobserver and runs KIV_JOBS inputs at once, without a warning.
using VariableRow = Row<const char *>;  // extra: MAKEFLAGS, "R,W" standing for make's pipe

// Four inputs at four jobs compile without a word, make's tokens all back.
VariableRow with_makeflags(const char *name, const char *makeflags) {
  return {.name = name,
          .run = {.args = {"-c", "a.c", "b.c", "c.c", "d.c"},
                  .files = four_sources,
                  .env = {"KIV_JOBS=4"}},
          .expect = {.err = "", .made = {"d.o"}},
          .extra = makeflags};
}

const VariableRow variable_cases[] = {
    with_makeflags("VariableAfterTheDashes",
                   " -j4 --jobserver-auth=R,W -- X=a\\ --jobserver-auth=fifo:/nonexistent"),
    with_makeflags("OnlyVariables", " -- X=a\\ --jobserver-auth=fifo:/nonexistent"),
    with_makeflags("DashesInsideAValue",
                   " -j4 --jobserver-auth=R,W -- X=a\\ --\\ --jobserver-auth=fifo:/nonexistent"),
    with_makeflags("EscapedBlankInAnOption",
                   " -j4 --jobserver-auth=R,W --eval=Q=1\\ --jobserver-auth=fifo:/nonexistent"),
    with_makeflags("EscapedBackslashBeforeTheOption",
                   " -j4 --eval=Q=a\\\\ --jobserver-auth=R,W -- Y=b\\\\"),
    with_makeflags("SeveralVariables",
                   " -j4 --jobserver-auth=R,W -- Y=-- Z= X=a\\ --jobserver-auth=fifo:/nonexistent"),
};

class VariableTest : public ::testing::TestWithParam<VariableRow> {};

TEST_P(VariableTest, OnlyMakesOwnOptionNamesTheJobserver) {
  const VariableRow &row = GetParam();
  MakePipe jobs;
  KivCase run = row.run;
  run.env.push_back("MAKEFLAGS=" + with_ends(row.extra, jobs.ends));
  run.inherited_fds = {jobs.ends[0], jobs.ends[1]};
  check_kiv(run, row.expect);
  EXPECT_EQ(sorted(drain(jobs.ends[0])), "xyz");
}

E2E_CASES(Jobserver, VariableTest, variable_cases);

// ---- fifo:PATH naming something else --------------------------------------------------

// "--jobserver-auth=fifo:PATH" naming a plain file, a character device (a
// node of /dev/full's device of the test's own, so that no other program's
// use of it shows) or a link to one: unusable, and never opened (opening a
// terminal, a tape or a watchdog acts on it), as inotify sees. A FIFO is
// opened and used.
enum class Named { plain_file, device, link_to_device, fifo };

using FifoPathRow = Row<Named>;  // extra: what the path names

// Four inputs at four jobs compile; only a FIFO is used, anything else is
// unavailable.
FifoPathRow fifo_path(const char *name, Named named) {
  return {.name = name,
          .run = {.args = {"-c", "a.c", "b.c", "c.c", "d.c"},
                  .files = four_sources,
                  .env = {"KIV_JOBS=4"}},
          .expect = {.err = named == Named::fifo ? "" : unavailable, .made = {"d.o"}},
          .extra = named};
}

const FifoPathRow fifo_path_cases[] = {
    fifo_path("PlainFile", Named::plain_file),
    fifo_path("CharacterDevice", Named::device),
    fifo_path("LinkToADevice", Named::link_to_device),
    fifo_path("Fifo", Named::fifo),
};

class FifoPathTest : public ::testing::TestWithParam<FifoPathRow> {};

TEST_P(FifoPathTest, OnlyAFifoIsOpened) {
  const FifoPathRow &row = GetParam();
  ScratchDir scratch("kiv-jobserver-fifo");
  std::string target = scratch.path("target");
  std::string named = target;
  switch (row.extra) {
    case Named::plain_file: write_file(target, "+++\n"); break;
    case Named::device:
    case Named::link_to_device:
      if (mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "no device node can be made here";
      }
      if (row.extra == Named::link_to_device) {
        named = scratch.path("link");
        ASSERT_EQ(symlink(target.c_str(), named.c_str()), 0);
      }
      break;
    case Named::fifo: ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); break;
  }
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, target.c_str(), IN_OPEN), 0);
  KivCase run = row.run;
  run.env.push_back("MAKEFLAGS=-j4 --jobserver-auth=fifo:" + named);
  check_kiv(run, row.expect);
  bool opened = !drain(watch).empty();
  close(watch);
  EXPECT_EQ(opened, row.extra == Named::fifo) << "opened " << target;
}

E2E_CASES(Jobserver, FifoPathTest, fifo_path_cases);

}  // namespace
}  // namespace e2e
