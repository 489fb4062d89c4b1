// kiv in a hostile place: files and symbolic links planted at the very names
// kiv tries first in a shared TMPDIR, links given as output names, look-alike
// names wherever the environment points, and words full of shell syntax.
// kiv writes through no planted link, deletes nothing it did not record and
// nothing that is not a regular file, and starts every program without a
// shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A directory of the test's own (harness.h), with D/ghost-* outside TMPDIR
// for dangling links.
struct Place : ScratchPlace {
  Place() : ScratchPlace("kiv-security") {}
  std::string ghost(char letter) const { return root + "/ghost-" + letter; }
};

// ---- Planted at the first names kiv tries ---------------------------------------------

// The first temporary names of a process are TMPDIR, "\\", "cc", a letter
// from "a" to "z" and the last five digits of the process id. A process that
// execs kiv keeps its id, so it can plant something at all 26 of them
// before kiv starts: files, links to a file outside TMPDIR, dangling links
// (a write through one would create its target), directories and named pipes
// (opening one for writing would hang).
enum class Planted { file, link, dangling, directory, fifo };

Planted kind_for(char letter) { return static_cast<Planted>((letter - 'a') % 5); }

std::string planted_name(const Place &place, pid_t pid, char letter) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(pid % 100000));
  return place.tmp + "/cc" + letter + digits;
}

void plant(const Place &place, pid_t pid) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string name = planted_name(place, pid, letter);
    switch (kind_for(letter)) {
      case Planted::file: write_file(name, std::string("planted ") + letter + "\n"); break;
      case Planted::link: symlink(place.victim.c_str(), name.c_str()); break;
      case Planted::dangling: symlink(place.ghost(letter).c_str(), name.c_str()); break;
      case Planted::directory: mkdir(name.c_str(), 0700); break;
      case Planted::fifo: mkfifo(name.c_str(), 0600); break;
    }
  }
}

void expect_planted_intact(const Place &place, pid_t pid) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string name = planted_name(place, pid, letter);
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << name << " is gone";
    std::error_code error;
    switch (kind_for(letter)) {
      case Planted::file:
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(read_whole(name), std::string("planted ") + letter + "\n") << name;
        break;
      case Planted::link:
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_EQ(fs::read_symlink(name, error).string(), place.victim) << name;
        break;
      case Planted::dangling:
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(place.ghost(letter)))) << place.ghost(letter) << " was made";
        break;
      case Planted::directory:
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
        EXPECT_TRUE(names_in(name).empty()) << name;
        break;
      case Planted::fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name; break;
    }
  }
  EXPECT_EQ(read_whole(place.victim), "precious\n");
}

struct PlantedRun {
  pid_t pid = 0;
  int exit_code = -1;
  int term_signal = 0;
  std::string err;
  std::vector<std::vector<std::string>> records;  // the tools' log, fields split at tabs
};

bool log_names(const std::string &log, const std::string &tool) {
  std::istringstream lines(read_whole(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(tool + "\t", 0) == 0) return true;
  }
  return false;
}

// Runs "kiv -c x.c" in `place` from a process that plants first and then
// becomes kiv; `signal` goes to kiv once `after_tool` has logged.
PlantedRun run_planted(const Place &place, const std::vector<std::string> &extra_env, bool planting,
                       int signal, const std::string &after_tool) {
  write_file(place.work + "/x.c", "int x;\n");
  std::vector<std::string> argv = {"kiv", "-c", "x.c"};
  std::vector<std::string> env = {"PATH=" + place.nopath, "TMPDIR=" + place.tmp, "KIV_TOOL_LOG=" + place.log,
                                  "COMPILER_PATH=" + toolchain_dir, "ASAN_OPTIONS=detect_leaks=0"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char *> argv_c = c_vector(argv), env_c = c_vector(env);
  std::string err_file = place.root + "/stderr";

  PlantedRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    prepare_child(0, null_fd, null_fd, err_fd, false, false, place.work.c_str());
    if (planting) plant(place, getpid());
    execve(kiv_binary.c_str(), argv_c.data(), env_c.data());
    _exit(127);
  }
  setpgid(pid, pid);
  run.pid = pid;
  bool pending = signal != 0;
  int status = 0;
  for (long deadline = now_ms() + 20000;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (pending && log_names(place.log, after_tool)) {
      kill(pid, signal);
      pending = false;
    }
    if (now_ms() > deadline) {
      ADD_FAILURE() << "kiv hangs";
      kill(-pid, SIGKILL);
    }
    struct timespec wait = {0, 2000000L};
    nanosleep(&wait, nullptr);
  }
  kill(-pid, SIGKILL);  // tools that outlived a killed kiv
  if (WIFSIGNALED(status)) {
    run.term_signal = WTERMSIG(status);
  } else {
    run.exit_code = WEXITSTATUS(status);
  }
  run.err = read_whole(err_file);
  std::istringstream lines(read_whole(place.log));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) {
      std::string plain;  // the log writes "\\" as two of them
      for (std::size_t i = 0; i < field.size(); ++i) {
        plain += field[i] == '\\' && i + 1 < field.size() ? field[++i] : field[i];
      }
      fields.push_back(plain);
    }
    run.records.push_back(fields);
  }
  return run;
}

// kiv -c x.c, planting first unless the row's extra says not to (then it
// shows which name kiv takes first); the signal goes to kiv once the
// compiler proper has logged and is expected to end it. The working
// directory's files afterwards, x.c unchanged.
using PlantedRow = Row<bool>;

PlantedRow planted_row(const char *name, Words env, int exit_code, int signal, Words outputs,
                       bool planting = true) {
  PlantedRow row = {
      .name = name,
      .run = {.args = {"-c", "x.c"}, .files = {{"x.c", "int x;\n"}}, .env = std::move(env)},
      .expect = {.exit_code = exit_code,
                 .term_signal = signal,
                 .files = {{"x.c", "int x;\n"}},
                 .work_files = std::move(outputs)},
      .extra = planting};
  if (signal) row.run.send = {signal, "cproper", false};
  return row;
}

const PlantedRow planted_cases[] = {
    planted_row("Compiles", {}, 0, 0, {"x.c", "x.o"}),
    planted_row("ToolFails", {"KIV_TOOL_FAIL=as:1"}, 1, 0, {"x.c"}),
    planted_row("ToolKilled", {"KIV_TOOL_SIGNAL=cproper:11"}, 1, 0, {"x.c"}),
    planted_row("Interrupted", {"KIV_TOOL_SLEEP=cproper:3000"}, -1, SIGTERM, {"x.c"}),
    planted_row("NothingPlanted", {}, 0, 0, {"x.c", "x.o"}, false),
};

class PlantedTest : public ::testing::TestWithParam<PlantedRow> {};

TEST_P(PlantedTest, PlantedNamesAreSkippedNotTouched) {
  const PlantedRow &row = GetParam();
  Place place;
  PlantedRun run =
      run_planted(place, row.run.env, row.extra, row.run.send.signal, row.run.send.after_tool);
  RunResult result;
  result.exit_code = run.exit_code;
  result.term_signal = run.term_signal;
  result.err = run.err;
  for (const std::string &name : names_in(place.work))
    result.files[name] = read_whole(place.work + "/" + name);
  check_result(result, row.expect, row.run.files);
  if (!row.extra) {
    // Unhindered, the preprocessor's output takes the first of the names planted on.
    ASSERT_FALSE(run.records.empty());
    std::string temp = run.records[0].back();
    std::replace(temp.begin(), temp.end(), '\\', '/');
    EXPECT_EQ(temp, planted_name(place, run.pid, 'a'));
    EXPECT_TRUE(names_in(place.tmp).empty());
    return;
  }
  expect_planted_intact(place, run.pid);
  // kiv's own temporary files went to the shared TMPDIR under other names,
  // and none of them is left.
  std::vector<std::string> planted;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    planted.push_back(fs::path(planted_name(place, run.pid, letter)).filename().string());
  }
  EXPECT_EQ(names_in(place.tmp), planted);
  ASSERT_FALSE(run.records.empty());
  ASSERT_EQ(run.records[0][0], "cpp");
  std::string temp = run.records[0].back();
  std::replace(temp.begin(), temp.end(), '\\', '/');
  EXPECT_EQ(fs::path(temp).parent_path().string(), place.tmp);
  EXPECT_EQ(std::find(planted.begin(), planted.end(), fs::path(temp).filename().string()),
            planted.end())
      << temp << " is a planted name";
}

E2E_CASES(Security, PlantedTest, planted_cases);

// ---- An output name that is a link --------------------------------------------------

// The output file of a failed compilation is deleted, but only when it is a
// regular file: a link named as the output stays, and so does its target.
TEST(SecurityOutputLink, FailedCompilationKeepsLinkedOutput) {
  Place place;
  std::string link = place.root + "/out.o";
  ASSERT_EQ(symlink(place.victim.c_str(), link.c_str()), 0);
  KivCase run;
  run.args = {"-pipe", "-c", "x.c", "-o", link};
  run.files = {{"x.c", "int x;\n"}};
  // The assembler quits before writing anything; the compiler proper, with
  // SIGPIPE ignored, fails rather than dies if it meets the closed pipe.
  run.env = {"KIV_TOOL_QUIT=as:1", "KIV_TOOL_IGNORE=cproper:13"};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  std::error_code error;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link, error))) << "the link was deleted";
  EXPECT_EQ(read_whole(place.victim), "precious\n");
  EXPECT_EQ(result.files, (std::map<std::string, std::string>{{"x.c", "int x;\n"}}));
}

// ---- What the environment points at ---------------------------------------------------

// Wherever TMPDIR, TMP and TEMP point, kiv deletes its own files there and
// nothing else, whatever the other names look like.
// The planted files (relative to the working directory; "../tmp/" is the
// harness's TMPDIR) in a row's extra; kiv -c x.c compiles beside them.
using LookAlikeRow = Row<std::vector<CaseFile>>;

LookAlikeRow look_alike(const char *name, Words env, std::vector<CaseFile> planted) {
  LookAlikeRow row = {.name = name,
                      .run = {.args = {"-c", "x.c"},
                              .files = planted,
                              .env = std::move(env),
                              .expect_clean_tmpdir = false},
                      .expect = {.made = {"x.o"}},
                      .extra = std::move(planted)};
  row.run.files.push_back({"x.c", "int x;\n"});
  return row;
}

std::vector<CaseFile> look_alikes(const std::string &dir) {
  std::vector<CaseFile> files;
  for (const char *leaf : {"cca00000", "ccz99999", "ccXXXXXX", "cc", "ccabcdefg", "x.c.o"}) {
    files.push_back({dir + leaf, std::string("look-alike ") + leaf + "\n"});
  }
  return files;
}

const LookAlikeRow look_alike_cases[] = {
    look_alike("InTmpdir", {}, look_alikes("../tmp/")),
    look_alike("InWorkingDirectoryAsTmpdir", {"TMPDIR=."}, look_alikes("")),
    look_alike("InTmpAndTempNotChosen", {"TMP=other", "TEMP=third"},
               [] {
                 std::vector<CaseFile> files = look_alikes("other/");
                 for (const CaseFile &file : look_alikes("third/")) files.push_back(file);
                 return files;
               }()),
    look_alike("InTmpdirWithBackslashSeparator", {"TMPDIR=..\\tmp\\"}, look_alikes("../tmp/")),
};

class LookAlikeTest : public ::testing::TestWithParam<LookAlikeRow> {};

TEST_P(LookAlikeTest, OnlyOwnFilesAreDeleted) {
  const LookAlikeRow &row = GetParam();
  RunResult result = check_kiv(row.run, row.expect);
  std::vector<std::string> in_tmp;
  for (const CaseFile &file : row.extra) {
    if (file.path.rfind("../tmp/", 0) == 0) {
      in_tmp.push_back(file.path.substr(7));
    } else {
      auto found = result.files.find(file.path);
      ASSERT_NE(found, result.files.end()) << file.path << " was deleted";
      EXPECT_EQ(found->second, file.content);
    }
  }
  std::sort(in_tmp.begin(), in_tmp.end());
  EXPECT_EQ(result.tmp_leftovers, in_tmp);
  std::size_t outside_tmp = row.extra.size() - in_tmp.size();
  EXPECT_EQ(result.files.size(), outside_tmp + 2)
      << "more or fewer files than x.c, x.o and the planted ones";
}

E2E_CASES(Security, LookAlikeTest, look_alike_cases);

// ---- No shell --------------------------------------------------------------------------

// Words full of shell syntax reach the tool's argument vector exactly, and
// nothing that a shell would have done happens.
TEST(SecurityNoShell, ShellSyntaxReachesToolsUnchanged) {
  const std::vector<std::string> defines = {
      "-DA=1;touch pwned1",     "-DB=$(touch pwned2)", "-DC=`touch pwned3`", "-DD=a&&touch pwned4",
      "-DE=x>pwned5",           "-DF=|touch pwned6",   "-DG='q'\"q\"\\",     "-DH=$HOME${PATH}~",
      "-DI=a\nb",               "-DJ=#x",              "-DK=(x)",            "-DL=!x"};
  const std::string input = "we;ird $(x) `y` &z>w.c";
  KivCase run;
  run.args = {"-c", input};
  run.args.insert(run.args.end(), defines.begin(), defines.end());
  run.files = {{input, "int x;\n"}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(result.tool_names(), (std::vector<std::string>{"cpp", "cproper", "as"}));
  const std::vector<std::string> &cpp = result.records[0].argv;
  for (const std::string &define : defines) {
    EXPECT_NE(std::find(cpp.begin(), cpp.end(), define), cpp.end()) << define << " did not arrive as one word";
  }
  EXPECT_NE(std::find(cpp.begin(), cpp.end(), input), cpp.end());
  std::vector<std::string> files;
  for (const auto &file : result.files) files.push_back(file.first);
  EXPECT_EQ(files, (std::vector<std::string>{"we;ird $(x) `y` &z>w.c", "we;ird $(x) `y` &z>w.o"}));
}

// A program word with shell syntax names a program that does not exist;
// nothing runs it through a shell.
TEST(SecurityNoShell, ShellSyntaxInProgramWordIsJustAName) {
  KivCase run;
  run.args = {"-specs=q.specs", "-c", "x.q"};
  run.files = {{"q.specs", ".q:\ncpp;touch\\ pwned%i \n"}, {"x.q", "int x;\n"}};
  RunResult result = run_kiv(run);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "kiv: installation problem, cannot exec `cpp;touch pwnedx.q': No such file or directory\n");
  EXPECT_TRUE(result.records.empty());
  EXPECT_EQ(result.files.size(), 2u);
}

// A "|" from the user's words is an ordinary argument wherever the spec puts
// it: it never splits a command line into a pipeline, with or without -pipe,
// so no program that nobody named runs.
// `tool` must get the "|" as an argument; nothing reports a program that
// cannot run or an empty command, and no file "pwned" is made.
KivRow user_pipe(const char *name, Words args, std::string tool) {
  return {.name = name,
          .run = {.args = std::move(args), .files = {{"x.c", "int x;\n"}, {"|", "int y;\n"}}},
          .expect = {.any_status = true,
                     .err_lacks = {"cannot exec", "empty command"},
                     .gets = {{tool, "|"}},
                     .absent = {"pwned"}}};
}

// A tool given "|" or "/bin/sh" as an operand may fail, and under -pipe
// the others may then end by SIGPIPE; what matters is that only tools of the
// tool chain ran and that kiv started nothing else.
const KivRow user_pipe_cases[] = {
    user_pipe("AssemblerOption", {"-c", "x.c", "-Wa,|,/bin/sh,-c,touch pwned"}, "as"),
    user_pipe("LinkerOption", {"x.c", "-Wl,|,pwned"}, "ld"),
    user_pipe("XlinkerWords", {"x.c", "-Xlinker", "|", "-Xlinker", "pwned"}, "ld"),
    user_pipe("PreprocessorOption", {"-c", "x.c", "-Wp,|,/bin/sh,-c,touch pwned"}, "cpp"),
    user_pipe("InputFileName", {"-x", "c", "-c", "|"}, "cpp"),
    user_pipe("OutputName", {"-c", "x.c", "-o", "|"}, "as"),
    user_pipe("LinkOutputName", {"x.c", "-o", "|"}, "ld"),
    user_pipe("DefineValue", {"-c", "x.c", "-D", "|"}, "cpp"),
};

class UserPipeTest : public ::testing::TestWithParam<KivRow> {};

TEST_P(UserPipeTest, IsAnOrdinaryArgument) {
  const KivRow &row = GetParam();
  const std::vector<std::string> tool_chain = {"cpp", "cproper", "as", "ld"};
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "with -pipe" : "without -pipe");
    KivCase run = row.run;
    if (pipe) run.args.insert(run.args.begin(), "-pipe");
    RunResult result = check_kiv(run, row.expect);
    for (const ToolRecord &record : result.records) {
      EXPECT_NE(std::find(tool_chain.begin(), tool_chain.end(), record.argv[0]), tool_chain.end())
          << record.argv[0];
    }
  }
}

E2E_CASES(Security, UserPipeTest, user_pipe_cases);

}  // namespace
}  // namespace e2e
