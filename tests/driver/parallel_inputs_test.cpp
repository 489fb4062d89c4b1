// The parallel compilation when the wait for its programs breaks, run
// in-process (so that the wait can be made to fail) on the stand-in tool
// chain: a fatal "wait" error, every program stopped, and no output or
// temporary file left, with make's jobserver and without.
#include "driver/parallel_inputs.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "driver/state.h"
#include "in_process.h"
#include "platform/fault_injection.h"
#include "support/diagnostics.h"

namespace {

namespace fs = std::filesystem;

struct BrokenWaitCase {
  const char *name;
  bool jobserver;  // MAKEFLAGS names a pipe holding no token
};

class ParallelBrokenWaitTest : public ::testing::TestWithParam<BrokenWaitCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kiv-parallel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fs::create_directory(dir / "tmp");
    for (const char *name : {"x.c", "w.c"}) std::ofstream(dir / name) << "int " << name[0] << ";\n";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::set<std::string> entries(const fs::path &where) const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(where)) names.insert(entry.path().filename());
    return names;
  }
  fs::path dir;
};

// kiv -c x.c w.c with KIV_JOBS=2 in `dir`, the first wait failing.
[[noreturn]] void compile_with_broken_wait(const fs::path &dir, const std::string &makeflags) {
  if (chdir(dir.c_str()) != 0) _exit(99);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  setenv("KIV_JOBS", "2", 1);
  // Long enough that a program left running would still be there.
  setenv("KIV_TOOL_SLEEP", "cproper:3000", 1);
  if (makeflags.empty()) {
    unsetenv("MAKEFLAGS");
  } else {
    setenv("MAKEFLAGS", makeflags.c_str(), 1);
  }
  fail_system_call(CALL_WAITID, 1, EIO);
  std::string toolchain = std::string("-B") + KIV_TOOLCHAIN_DIR + "/";
  const char *argv[] = {"kiv", toolchain.c_str(), "-c", "x.c", "w.c", nullptr};
  driver_main(5, argv);
}

TEST_P(ParallelBrokenWaitTest, StopsEverythingAndLeavesNoFile) {
  int tokens[2] = {-1, -1};
  ASSERT_EQ(pipe(tokens), 0);
  std::string makeflags;
  if (GetParam().jobserver) {
    makeflags = "-j2 --jobserver-auth=" + std::to_string(tokens[0]) + "," +
                std::to_string(tokens[1]);
  }
  EXPECT_EXIT(compile_with_broken_wait(dir, makeflags), ::testing::ExitedWithCode(1),
              "^kiv: wait: Input/output error\n$");
  close(tokens[0]);
  close(tokens[1]);
  EXPECT_EQ(entries(dir), (std::set<std::string>{"tmp", "w.c", "x.c"}));
  EXPECT_TRUE(entries(dir / "tmp").empty());
}

const BrokenWaitCase broken_wait_cases[] = {
    {"WithoutJobserver", false},
    {"WithJobserver", true},
};

INSTANTIATE_TEST_SUITE_P(Parallel, ParallelBrokenWaitTest, ::testing::ValuesIn(broken_wait_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A parallel run that a fatal error unwinds (a test's fatal hook) leaves
// nothing behind once the driver state is reset: the next parallel run in
// the same process compiles, instead of waiting for programs of the first.

[[noreturn]] void compile_twice_in_one_process(const fs::path &dir) {
  if (chdir(dir.c_str()) != 0) _exit(99);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  setenv("KIV_JOBS", "2", 1);
  unsetenv("MAKEFLAGS");
  std::string toolchain = std::string("-B") + KIV_TOOLCHAIN_DIR + "/";
  unwind_fatal_errors();
  // cproper is found nowhere under this prefix: a fatal error while both
  // inputs run.
  const char *first[] = {"kiv", "-Bnowhere/", "-c", "x.c", "w.c", nullptr};
  try {
    driver_main(5, first);
  } catch (const FatalStop &) {
  }
  reset_driver_state();
  const char *second[] = {"kiv", toolchain.c_str(), "-c", "x.c", "w.c", nullptr};
  driver_main(5, second);
}

TEST_F(ParallelBrokenWaitTest, AnUnwoundRunLeavesNothingForTheNext) {
  EXPECT_EXIT(compile_twice_in_one_process(dir), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(entries(dir), (std::set<std::string>{"tmp", "w.c", "w.o", "x.c", "x.o"}));
}

}  // namespace
