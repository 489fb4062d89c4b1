/*
 * Checks the exact text of error reports, the exit status of the fatal paths, and two string
 * helpers. Functions that end the process run inside EXPECT_EXIT, whose child process keeps the
 * test runner alive and whose pattern is matched against the child's standard error. Non-fatal
 * reports are captured in the same process.
 */
#include "support/diagnostics.h"

#include <gtest/gtest.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Diagnostics, ReportIsOneLineWithProgramPrefix) {
  testing::internal::CaptureStderr();
  report_error("%s: %d", "x.c", 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: x.c: 3\n");
}

TEST(Diagnostics, ReportErrnoUsesSystemText) {
  errno = ENOENT;
  testing::internal::CaptureStderr();
  report_errno("nosuch.c");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: nosuch.c: No such file or directory\n");
}

TEST(Diagnostics, ExecErrorSavesTheCodeBeforeFormatting) {
  EXPECT_EXIT(
      {
        errno = ENOENT;
        stop_with_exec_error("installation problem, cannot exec `%s'", "cproper");
      },
      ::testing::ExitedWithCode(1),
      "^kiv: installation problem, cannot exec `cproper': No such file or directory\n$");
  // The null argument goes with a message that has no conversion; the errno text still follows it.
  EXPECT_EXIT(
      {
        errno = EMFILE;
        stop_with_exec_error("pipe", nullptr);
      },
      ::testing::ExitedWithCode(1), "^kiv: pipe: Too many open files\n$");
}

TEST(Diagnostics, AllocationFailureIsFatal) {
  // Anchored at the end only: a sanitizer build warns about the size first.
  EXPECT_EXIT(checked_alloc(static_cast<std::size_t>(-1) / 2), ::testing::ExitedWithCode(1),
              "(^|\n)kiv: virtual memory exhausted\n$");
}

// The library's own allocations (containers, strings) run out the same way.
void allocate_through_new() {
  stop_on_failed_new();
  std::vector<char> huge;
  // A quarter of max_size stays under the limit at which reserve throws length_error, so the
  // request really reaches operator new and fails there.
  huge.reserve(huge.max_size() / 4);
  // Status 3 is reached only if reserve returns, and it cannot be mistaken for the expected 1.
  std::_Exit(3);
}

TEST(Diagnostics, FailedNewIsFatalToo) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's operator new reports the failure itself";
#endif
  EXPECT_EXIT(allocate_through_new(), ::testing::ExitedWithCode(1),
              "(^|\n)kiv: virtual memory exhausted\n$");
}

// An answer that cannot be written whole is an error, not a success.
void answer_into(const char *device) {
  if (!std::freopen(device, "w", stdout)) std::_Exit(3);
  // Output to the device is buffered, so on /dev/full the failure may surface only when
  // exit_after_answer flushes it.
  std::printf("%s\n", "2.8.1");
  exit_after_answer();
}

TEST(Diagnostics, AnswerEndsWithItsWriteStatus) {
  EXPECT_EXIT(answer_into("/dev/null"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(answer_into("/dev/full"), ::testing::ExitedWithCode(1),
              "^kiv: error writing to standard output: No space left on device\n$");
}

TEST(Diagnostics, ConcatAndCopy) {
  EXPECT_STREQ(concat_strings(nullptr).get(), "");
  // Only the null pointer ends the list; an empty string in the middle adds nothing and does not
  // stop it.
  EXPECT_STREQ(concat_strings("a", "", "bc", nullptr).get(), "abc");
  EXPECT_STREQ(copy_substring("abcdef", 0).get(), "");
  EXPECT_STREQ(copy_substring("abcdef", 3).get(), "abc");
}

}  // namespace
