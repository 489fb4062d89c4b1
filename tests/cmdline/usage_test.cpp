#include "cmdline/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The usage is read in a terminal: no line wider than 79 columns, no tab
// whose width depends on the terminal.
TEST(Usage, FitsATerminal) {
  testing::internal::CaptureStdout();
  print_usage();
  std::string text = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
}

}  // namespace
