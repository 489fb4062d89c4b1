// The argument buffer: the words of one command line, in order and always
// ended by a null entry however far it grows, the positions of the written
// words, the words marked for deletion on the temporary-file lists, and the
// texts lent, not copied (the pipeline separator is known by its address).
#include "exec/arg_buffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/state.h"
#include "exec/temp_files.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

struct ArgBufferTest : ::testing::Test {
  void SetUp() override {
    reset_driver_state();
    create_arg_buffer();
  }
  void TearDown() override { reset_driver_state(); }

  // The words up to the null entry; a null entry anywhere but at `count`
  // would cut the command line short for the program.
  static std::vector<std::string> words() {
    std::vector<std::string> found;
    for (int32_t i = 0; arg_buffer.items[i]; ++i) {
      found.push_back(arg_buffer.items[i]);
    }
    EXPECT_EQ(static_cast<int32_t>(found.size()), arg_buffer.count);
    return found;
  }
};

TEST_F(ArgBufferTest, EveryWordIsKeptInOrderAndTheLineEndsWithNull) {
  EXPECT_EQ(words(), std::vector<std::string>{});
  // Around the first sizes the buffer takes, and far beyond.
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back("w" + std::to_string(i));
  }
  std::vector<std::string> expected;
  for (int n : {1, 9, 10, 11, 19, 20, 21, 40, 41, 1000}) {
    SCOPED_TRACE(n);
    reset_arg_buffer();
    expected.assign(texts.begin(), texts.begin() + n);
    for (int i = 0; i < n; ++i) {
      push_arg(texts[i].c_str());
      ASSERT_EQ(arg_buffer.items[i + 1], nullptr) << "after word " << i;
    }
    EXPECT_EQ(words(), expected);
  }
}

// The buffer lends the texts: the entries are the very pointers pushed, so
// a separator stays one and a user's "|" stays an argument.
TEST_F(ArgBufferTest, WordsAreTheTextsPushedNotCopies) {
  const std::string user_pipe = "|";
  const std::string program = "cpp";
  push_arg(program.c_str());
  push_arg(pipe_separator);
  push_arg(user_pipe.c_str());
  EXPECT_EQ(arg_buffer.items[0], program.c_str());
  EXPECT_TRUE(is_pipe_separator(arg_buffer.items[1]));
  EXPECT_FALSE(is_pipe_separator(arg_buffer.items[2]));
  EXPECT_FALSE(is_pipe_separator("|"));
}

TEST_F(ArgBufferTest, WrittenWordsAreRecordedByPosition) {
  struct Push {
    const char *text;
    unsigned marks;
  };
  const Push pushes[] = {
      {"as", ARG_PLAIN}, {"-o", ARG_PLAIN}, {"x.o", ARG_WRITTEN}, {"x.s", ARG_PLAIN},
      {"|", ARG_PLAIN},  {"dep.d", ARG_WRITTEN}, {"-v", ARG_PLAIN},
  };
  // Twice: a reset forgets the positions of the line before.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    reset_arg_buffer();
    EXPECT_EQ(arg_buffer.written, std::vector<int32_t>{});
    for (const Push &push : pushes) {
      push_arg(push.text, push.marks);
    }
    EXPECT_EQ(arg_buffer.written, (std::vector<int32_t>{2, 5}));
  }
  // A line that grows keeps its positions.
  reset_arg_buffer();
  for (int i = 0; i < 50; ++i) {
    push_arg("w", i % 7 == 0 ? ARG_WRITTEN : ARG_PLAIN);
  }
  EXPECT_EQ(arg_buffer.written, (std::vector<int32_t>{0, 7, 14, 21, 28, 35, 42, 49}));
}

// A word marked for deletion is on the lists from the moment it is pushed,
// so whatever ends the run next deletes it.
TEST_F(ArgBufferTest, MarkedWordsGoOnTheTemporaryFileLists) {
  fs::path dir = fs::temp_directory_path() / ("kiv-args-" + std::to_string(os_process_id()));
  fs::create_directories(dir);
  struct Case {
    const char *leaf;
    unsigned marks;
    bool gone_on_failure;  // after the failure list's files are deleted
    bool gone_at_the_end;  // and then the always list's
  };
  const Case cases[] = {
      {"plain", ARG_PLAIN, false, false},
      {"written", ARG_WRITTEN, false, false},
      {"always", ARG_DELETE_ALWAYS, false, true},
      {"on-failure", ARG_DELETE_ON_FAILURE, true, true},
      {"both", ARG_DELETE_ALWAYS | ARG_DELETE_ON_FAILURE, true, true},
      {"written-always", ARG_WRITTEN | ARG_DELETE_ALWAYS, false, true},
  };
  std::vector<std::string> paths;
  for (const Case &c : cases) {
    paths.push_back((dir / c.leaf).string());
    std::ofstream(paths.back()) << "x";
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    push_arg(paths[i].c_str(), cases[i].marks);
  }
  reset_arg_buffer();  // the lists outlive the line
  remove_failure_files();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(!fs::exists(paths[i]), cases[i].gone_on_failure) << cases[i].leaf;
  }
  remove_temp_files();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(!fs::exists(paths[i]), cases[i].gone_at_the_end) << cases[i].leaf;
  }
  clear_failure_files();
  fs::remove_all(dir);
}

// Released, the buffer is as before create_arg_buffer; made again, it is
// empty.
TEST_F(ArgBufferTest, ReleasedAndMadeAgainItIsEmpty) {
  for (int i = 0; i < 30; ++i) {
    push_arg("w", ARG_WRITTEN);
  }
  reset_arg_buffer_state();
  EXPECT_EQ(arg_buffer.items, nullptr);
  EXPECT_EQ(arg_buffer.count, 0);
  create_arg_buffer();
  EXPECT_EQ(words(), std::vector<std::string>{});
  EXPECT_EQ(arg_buffer.written, std::vector<int32_t>{});
  push_arg("again");
  EXPECT_EQ(words(), std::vector<std::string>{"again"});
}

}  // namespace
