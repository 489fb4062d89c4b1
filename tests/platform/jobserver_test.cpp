// make's jobserver as the platform opens it: which descriptors count as
// make's, tokens taken without blocking and given back byte for byte, and
// the wait that ends on a free token as well as on a program's end. Each
// test starts and ends with no jobserver open (one jobserver per run).
#include "platform/os.h"

#include <errno.h>
#include <sched.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cpu_affinity.h"
#include "platform/fault_injection.h"
#include "platform/os_internal.h"

namespace {

// A pipe filled with the given tokens, as make fills its jobserver.
struct TokenPipe {
  int fds[2] = {-1, -1};
  explicit TokenPipe(const std::string &tokens) {
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], tokens.data(), tokens.size()), static_cast<ssize_t>(tokens.size()));
  }
  ~TokenPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  // What is left in the pipe, read without blocking.
  std::string drain() const {
    int flags = fcntl(fds[0], F_GETFL);
    fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    std::string left;
    char c;
    while (read(fds[0], &c, 1) == 1) left += c;
    fcntl(fds[0], F_SETFL, flags);
    return left;
  }
};

class JobserverTest : public ::testing::Test {
 protected:
  void SetUp() override { os_reset_jobserver_state(); }
  void TearDown() override {
    reset_system_calls();
    os_reset_jobserver_state();
  }
};

TEST_F(JobserverTest, TakesWithoutBlockingAndGivesTheSameBytesBack) {
  TokenPipe jobserver("ab");
  ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  EXPECT_TRUE(os_jobserver_take_token());
  EXPECT_TRUE(os_jobserver_take_token());
  EXPECT_FALSE(os_jobserver_take_token());  // none left: no wait
  EXPECT_EQ(os_jobserver_tokens_held(), 2);
  os_jobserver_give_back_token();
  EXPECT_EQ(os_jobserver_tokens_held(), 1);
  os_jobserver_give_back_all_tokens();
  EXPECT_EQ(os_jobserver_tokens_held(), 0);
  std::string back = jobserver.drain();
  EXPECT_EQ(back.size(), 2u);
  EXPECT_NE(back.find('a'), std::string::npos);
  EXPECT_NE(back.find('b'), std::string::npos);
  // make's own descriptor stays blocking: the driver reads through its own.
  EXPECT_EQ(fcntl(jobserver.fds[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(JobserverTest, RefusesDescriptorsThatAreNotOnePipe) {
  TokenPipe one("a");
  TokenPipe other("b");
  EXPECT_FALSE(os_jobserver_open_descriptors(one.fds[0], other.fds[1]));
  int file = open("/dev/null", O_RDWR);
  EXPECT_FALSE(os_jobserver_open_descriptors(file, file));
  close(file);
  EXPECT_FALSE(os_jobserver_open_descriptors(1000, 1001));  // not open at all
  // One pipe, but each end where the other belongs: a write-only read end,
  // a read-only write end.
  EXPECT_FALSE(os_jobserver_open_descriptors(one.fds[1], one.fds[1]));
  EXPECT_FALSE(os_jobserver_open_descriptors(one.fds[0], one.fds[0]));
  EXPECT_FALSE(os_jobserver_open_descriptors(one.fds[1], one.fds[0]));
  EXPECT_FALSE(os_jobserver_is_open());
  EXPECT_FALSE(os_jobserver_take_token());
}

TEST_F(JobserverTest, OpensAFifoByItsPath) {
  std::string path = "/tmp/kiv-jobserver-test-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(os_jobserver_open_fifo((path + "-nosuch").c_str()));
  ASSERT_TRUE(os_jobserver_open_fifo(path.c_str()));
  int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_FALSE(os_jobserver_take_token());
  ASSERT_EQ(write(writer, "+", 1), 1);
  int status = 0;
  EXPECT_EQ(os_wait_child_or_token(&status), 0);  // a token is there, no child ran
  EXPECT_TRUE(os_jobserver_take_token());
  os_jobserver_give_back_all_tokens();
  close(writer);
  unlink(path.c_str());
}

// Between the look at the name and its opening, another FIFO is put at the
// name: what was opened is not what was looked at, and is not used. The
// open never makes the FIFO the controlling terminal either.
std::string swap_from;
std::string swap_to;
int swap_flags = 0;

int open_after_a_swap(const char *path, int flags, mode_t mode) {
  swap_flags = flags;
  if (!swap_from.empty()) {
    rename(swap_from.c_str(), swap_to.c_str());
    swap_from.clear();
  }
  return real_system_calls.open(path, flags, mode);
}

TEST_F(JobserverTest, AFifoSwappedBeforeItsOpeningIsRefused) {
  std::string path = "/tmp/kiv-jobserver-swap-" + std::to_string(getpid());
  std::string other = path + "-other";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
  swap_from = other;
  swap_to = path;
  system_calls.open = open_after_a_swap;
  EXPECT_FALSE(os_jobserver_open_fifo(path.c_str()));
  EXPECT_FALSE(os_jobserver_is_open());
  // The FIFO now at the name, left alone, opens.
  EXPECT_TRUE(os_jobserver_open_fifo(path.c_str()));
  system_calls.open = real_system_calls.open;
  EXPECT_EQ(swap_flags & (O_NOCTTY | O_NONBLOCK | O_CLOEXEC), O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  unlink(path.c_str());
  unlink(other.c_str());
}

TEST_F(JobserverTest, WaitEndsWhenAProgramEnds) {
  TokenPipe jobserver("");
  ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  const char *argv[] = {"/bin/sh", "-c", "exit 3", nullptr};
  int pid = os_start_program("/bin/sh", argv, 0, 1, false);
  ASSERT_GT(pid, 0);
  int status = 0;
  EXPECT_EQ(os_wait_child_or_token(&status), pid);
  EXPECT_EQ((status >> 8) & 0xFF, 3);
}

// make's pipe filled up by another writer once the driver has taken its
// tokens: each give-back ends, the first after waiting for room a bounded
// time, the later ones at once, and make's write end stays blocking.
TEST_F(JobserverTest, AFullPipeNeverHoldsTheGiveBack) {
  TokenPipe jobserver("abc");
  ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  ASSERT_TRUE(os_jobserver_take_token());
  ASSERT_TRUE(os_jobserver_take_token());
  ASSERT_TRUE(os_jobserver_take_token());
  int flags = fcntl(jobserver.fds[1], F_GETFL);
  fcntl(jobserver.fds[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  while (write(jobserver.fds[1], "+", 1) == 1) ++filled;
  fcntl(jobserver.fds[1], F_SETFL, flags);
  alarm(10);  // a blocking write would hang the test: end it instead
  auto started = std::chrono::steady_clock::now();
  os_jobserver_give_back_token();
  auto first = std::chrono::steady_clock::now() - started;
  os_jobserver_give_back_token();
  os_jobserver_give_back_all_tokens();
  auto all = std::chrono::steady_clock::now() - started;
  alarm(0);
  EXPECT_EQ(os_jobserver_tokens_held(), 0);
  EXPECT_GE(first, std::chrono::milliseconds(900)) << "no wait for room";
  EXPECT_LT(all, std::chrono::milliseconds(1500)) << "waited beyond the bound";
  EXPECT_EQ(jobserver.drain().size(), filled);  // the three were dropped
  EXPECT_EQ(fcntl(jobserver.fds[1], F_GETFL) & O_NONBLOCK, 0);
}

// The CPU count is the CPUs this process may run on, not those the machine
// has: with its affinity cut to one CPU, then two, the count follows.
TEST(CpuCount, FollowsTheAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(os_cpu_count(), CPU_COUNT(&saved));
  if (CPU_COUNT(&saved) < 3) GTEST_SKIP() << "too few CPUs to cut the affinity";
  for (int wanted : {1, 2}) {
    cpu_set_t fewer = first_cpus(saved, wanted);
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(os_cpu_count(), wanted);
  }
  sched_setaffinity(0, sizeof saved, &saved);
}

// make gone while kiv runs: its ends of the pipe closed, no token will come.
// No take blocks, and the wait still ends when a program does.
TEST_F(JobserverTest, MakeGoneLeavesTheWaitForProgramsAlone) {
  alarm(10);  // a wait that never ends would hang the test: end it instead
  {
    TokenPipe jobserver("");
    ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  }
  EXPECT_FALSE(os_jobserver_take_token());
  const char *argv[] = {"/bin/sh", "-c", "exit 4", nullptr};
  int pid = os_start_program("/bin/sh", argv, 0, 1, false);
  ASSERT_GT(pid, 0);
  int status = 0;
  EXPECT_EQ(os_wait_child_or_token(&status), pid);
  EXPECT_EQ((status >> 8) & 0xFF, 4);
  alarm(0);
}

// A read of the jobserver that fails takes no token and keeps none; the
// tokens are there for the next take. A failed write back drops its token.
TEST_F(JobserverTest, FailedReadsAndWritesLoseNoCount) {
  TokenPipe jobserver("ab");
  ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  fail_system_call(CALL_READ, 1, EIO);
  EXPECT_FALSE(os_jobserver_take_token());
  EXPECT_EQ(os_jobserver_tokens_held(), 0);
  EXPECT_TRUE(os_jobserver_take_token());
  EXPECT_TRUE(os_jobserver_take_token());
  fail_system_call(CALL_WRITE, 1, EPIPE);
  os_jobserver_give_back_token();
  EXPECT_EQ(system_calls_made(CALL_WRITE), 1);
  EXPECT_EQ(os_jobserver_tokens_held(), 1);
  os_jobserver_give_back_token();
  EXPECT_EQ(os_jobserver_tokens_held(), 0);
  EXPECT_EQ(jobserver.drain().size(), 1u);  // the one written back
  reset_system_calls();
}

// No pipe for the programs' ends: the jobserver cannot be used, and nothing
// of it stays open.
TEST_F(JobserverTest, NoPipeForProgramEndsLeavesItClosed) {
  TokenPipe jobserver("a");
  fail_system_call(CALL_PIPE, 1, EMFILE);
  EXPECT_FALSE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  reset_system_calls();
  EXPECT_FALSE(os_jobserver_is_open());
  EXPECT_FALSE(os_jobserver_take_token());
  EXPECT_EQ(jobserver.drain(), "a");
}

// The wait for a program or a token breaks: it says so (the caller stops
// with "wait"), whether learning of an ended program or the poll failed.
// The program is still there to be waited for afterwards.
struct BrokenWaitCase {
  const char *name;
  SystemCall call;
};

class BrokenWaitTest : public JobserverTest, public ::testing::WithParamInterface<BrokenWaitCase> {};

TEST_P(BrokenWaitTest, ReturnsAFailure) {
  TokenPipe jobserver("");
  ASSERT_TRUE(os_jobserver_open_descriptors(jobserver.fds[0], jobserver.fds[1]));
  const char *argv[] = {"/bin/sh", "-c", "exec sleep 0.2", nullptr};
  int pid = os_start_program("/bin/sh", argv, 0, 1, false);
  ASSERT_GT(pid, 0);
  fail_system_call(GetParam().call, 1, EINVAL);
  int status = 1;
  EXPECT_EQ(os_wait_child_or_token(&status), -1);
  EXPECT_EQ(status, 0);
  reset_system_calls();
  EXPECT_EQ(os_wait_any_child(&status), pid);
}

const BrokenWaitCase broken_wait_cases[] = {
    {"LearningOfAnEnd", CALL_WAITID},
    {"Poll", CALL_POLL},
};

INSTANTIATE_TEST_SUITE_P(Jobserver, BrokenWaitTest, ::testing::ValuesIn(broken_wait_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
