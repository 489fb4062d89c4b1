// The readers of KIV_JOBS and MAKEFLAGS: every form the manual lists, the
// bound, and the values refused; the texts alone, with a CPU count chosen by
// the test so that a value taken for another shows.
#include "driver/job_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t CPUS = 7;  // no count a value below reads as by accident

struct JobsCase {
  const char *value;
  int32_t jobs;
  bool refused;
};

const JobsCase jobs_cases[] = {
    {"", 1, false},
    {"1", 1, false},
    {"3", 3, false},
    {"007", 7, false},
    {"0", CPUS, false},
    {"000", CPUS, false},
    {"auto", CPUS, false},
    {"256", MAX_PARALLEL_INPUTS, false},
    {"257", MAX_PARALLEL_INPUTS, false},
    {"99999999999999999999", MAX_PARALLEL_INPUTS, false},
    {"many", 1, true},
    {"Auto", 1, true},
    {"-2", 1, true},
    {"+2", 1, true},
    {"4x", 1, true},
    {" 4", 1, true},
    {"4\n", 1, true},
    {"99999999999999999999x", 1, true},
};

TEST(JobsValue, EveryFormAndTheRefusedOnes) {
  for (const JobsCase &c : jobs_cases) {
    SCOPED_TRACE(std::string("KIV_JOBS=") + c.value);
    JobsSetting setting = parse_jobs_value(c.value, CPUS);
    EXPECT_EQ(setting.jobs, c.jobs);
    EXPECT_EQ(setting.refused, c.refused);
  }
}

TEST(JobsValue, TheCpuCountIsBoundToo) {
  EXPECT_EQ(parse_jobs_value("auto", 1000).jobs, MAX_PARALLEL_INPUTS);
  EXPECT_EQ(parse_jobs_value("0", 1000).jobs, MAX_PARALLEL_INPUTS);
  EXPECT_EQ(parse_jobs_value("auto", 1).jobs, 1);
}

struct MakeflagsCase {
  const char *flags;
  JobserverForm form;
  int read_fd;
  int write_fd;
  const char *fifo_path;
};

const MakeflagsCase makeflags_cases[] = {
    {"", JOBSERVER_NOT_NAMED, -1, -1, ""},
    {"w -j4", JOBSERVER_NOT_NAMED, -1, -1, ""},
    {"--no-print-directory", JOBSERVER_NOT_NAMED, -1, -1, ""},
    // Not an option of its own: part of another word.
    {"x--jobserver-auth=3,4", JOBSERVER_NOT_NAMED, -1, -1, ""},
    {"--jobserver-auth=3,4", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {" -j4 --jobserver-auth=3,4 -- X=1", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {"--jobserver-fds=5,6 -j", JOBSERVER_DESCRIPTORS, 5, 6, ""},
    {"--jobserver-auth=fifo:/tmp/GMfifo12", JOBSERVER_FIFO, -1, -1, "/tmp/GMfifo12"},
    {"-j2 --jobserver-auth=fifo:/tmp/a b", JOBSERVER_FIFO, -1, -1, "/tmp/a"},
    // The last one given counts; the older option only without the newer.
    {"--jobserver-auth=3,4 --jobserver-auth=7,8", JOBSERVER_DESCRIPTORS, 7, 8, ""},
    {"--jobserver-auth=3,4 --jobserver-auth=fifo:/f", JOBSERVER_FIFO, -1, -1, "/f"},
    {"--jobserver-auth=3,4 --jobserver-fds=5,6", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {"--jobserver-fds=5,6 --jobserver-auth=3,4", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    // Named, but in no form that can be used.
    {"--jobserver-auth=", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=3", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=3,", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=,4", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=-1,-1", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=3,4x", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=1234567890,4", JOBSERVER_MALFORMED, -1, -1, ""},
    {"--jobserver-auth=3,4 --jobserver-auth=bad", JOBSERVER_MALFORMED, -1, -1, ""},
    // make's command-line variables follow a word "--", their blanks
    // escaped as make 4.3 writes them (make -j4 'X=a --jobserver-auth=...'):
    // values, never options, whatever they hold.
    {" -j4 --jobserver-auth=3,4 -- X=a\\ --jobserver-auth=fifo:/nonexistent", JOBSERVER_DESCRIPTORS, 3,
     4, ""},
    {" -- X=a\\ --jobserver-auth=fifo:/nonexistent", JOBSERVER_NOT_NAMED, -1, -1, ""},
    {"-j4 --jobserver-auth=3,4 -- --jobserver-auth=7,8", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {" -j4 --jobserver-auth=3,4 -- Z= X=a\\ \\ --\\ --jobserver-auth=7,8", JOBSERVER_DESCRIPTORS, 3, 4,
     ""},
    {"k -- X=1 --jobserver-auth=3,4", JOBSERVER_NOT_NAMED, -1, -1, ""},
    {"---- --jobserver-auth=3,4", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {"--jobserver-auth=3,4 --", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    // A blank escaped inside an option's value is part of that value; an
    // escaped backslash escapes no blank; a tab separates words too.
    {" -j4 --jobserver-auth=3,4 --eval=Q=1\\ --jobserver-auth=fifo:/e", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {" -j4 --eval=Q=a\\\\ --jobserver-auth=3,4", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {"-j4\t--jobserver-auth=3,4\t-k", JOBSERVER_DESCRIPTORS, 3, 4, ""},
    {"--jobserver-auth=fifo:/tmp/a\\ b", JOBSERVER_FIFO, -1, -1, "/tmp/a b"},
    {"--jobserver-auth=fifo:/tmp/a\\\\b", JOBSERVER_FIFO, -1, -1, "/tmp/a\\b"},
    {"--jobserver-auth=fifo:/tmp/a\\", JOBSERVER_FIFO, -1, -1, "/tmp/a\\"},
};

TEST(Makeflags, EveryFormAndTheRefusedOnes) {
  for (const MakeflagsCase &c : makeflags_cases) {
    SCOPED_TRACE(std::string("MAKEFLAGS=") + c.flags);
    JobserverRequest request = parse_makeflags(c.flags);
    EXPECT_EQ(request.form, c.form);
    EXPECT_EQ(request.read_fd, c.read_fd);
    EXPECT_EQ(request.write_fd, c.write_fd);
    EXPECT_EQ(request.fifo_path, c.fifo_path);
  }
}

// The largest descriptor numbers a MAKEFLAGS can carry are read whole.
TEST(Makeflags, NineDigitDescriptors) {
  JobserverRequest request = parse_makeflags("--jobserver-auth=123456789,999999999");
  EXPECT_EQ(request.form, JOBSERVER_DESCRIPTORS);
  EXPECT_EQ(request.read_fd, 123456789);
  EXPECT_EQ(request.write_fd, 999999999);
}

}  // namespace
