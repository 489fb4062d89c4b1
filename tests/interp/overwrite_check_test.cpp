// The overwrite check: which word of a command line names a file its program
// writes, which names are input files (as written, under another name, or
// standard input redirected from a file), and the first written name of a
// line that would replace an input, with the message that reports it.
#include "interp/overwrite_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline/scan.h"
#include "driver/state.h"
#include "exec/arg_buffer.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

std::string text_or_none(const char *text) { return text ? text : "<none>"; }

// ---- The words that name a written file --------------------------------------

TEST(WrittenFileAt, OptionsBeforeAndJoinedToTheFile) {
  struct Case {
    std::vector<const char *> words;
    int32_t i;
    const char *expected;  // null: none
    bool is_next_word;
  };
  const Case cases[] = {
      {{"-o", "x.o"}, 0, "x.o", true},
      {{"-MD", "x.d"}, 0, "x.d", true},
      {{"-MMD", "x.d"}, 0, "x.d", true},
      {{"-MF", "x.d"}, 0, "x.d", true},
      {{"-aux-info", "x.i"}, 0, "x.i", true},
      {{"-dependency-file", "x.d"}, 0, "x.d", true},
      {{"--output", "x"}, 0, "x", true},
      {{"-ox.o"}, 0, "x.o", false},
      {{"-MFx.d"}, 0, "x.d", false},
      {{"--output=x"}, 0, "x", false},
      // The option is the last word: no file.
      {{"cc", "-o"}, 1, nullptr, false},
      {{"-MF"}, 0, nullptr, false},
      // Nothing joined: the option alone, and options that never join.
      {{"--output="}, 0, nullptr, false},
      {{"-MDx.d"}, 0, nullptr, false},
      {{"-MMDx.d"}, 0, nullptr, false},
      {{"-aux-infox"}, 0, nullptr, false},
      {{"--outputx"}, 0, nullptr, false},
      // The file word itself, other words, and words handed on whole.
      {{"-o", "x.o"}, 1, nullptr, false},
      {{"x.o"}, 0, nullptr, false},
      {{"-"}, 0, nullptr, false},
      {{"-O2"}, 0, nullptr, false},
      {{"-Wl,-ox"}, 0, nullptr, false},
      {{"-Wp,-MF,x.d"}, 0, nullptr, false},
      {{"-Xlinker", "-o"}, 0, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.words[0]) + " at " + std::to_string(c.i));
    bool is_next_word = !c.is_next_word;
    const char *found =
        written_file_at(c.words.data(), c.i, static_cast<int32_t>(c.words.size()), &is_next_word);
    EXPECT_EQ(text_or_none(found), text_or_none(c.expected));
    EXPECT_EQ(is_next_word, c.is_next_word);
    if (found) {
      // Always the end of one of the words, so a whole text.
      const char *last = c.words[c.is_next_word ? c.i + 1 : c.i];
      EXPECT_EQ(found + std::strlen(found), last + std::strlen(last));
    }
  }
}

// The one a "%W" records: of the words its group pushed, the file the last
// one names.
TEST(WrittenFileOfLast, TheFileTheLastWordNames) {
  struct Case {
    std::vector<const char *> words;
    int32_t first;  // the first word the group pushed
    const char *expected;
  };
  const Case cases[] = {
      {{"x.o"}, 0, "x.o"},
      {{"-ox.o"}, 0, "x.o"},
      {{"-MFx.d"}, 0, "x.d"},
      {{"--output=x"}, 0, "x"},
      {{"-o", "x.o"}, 0, "x.o"},
      {{"-MF", "x.d"}, 0, "x.d"},
      // After "-o" the next word is the file, however it begins.
      {{"-o", "-ofile"}, 0, "-ofile"},
      // A word before the group is not the group's option.
      {{"-o", "-ofile"}, 1, "file"},
      {{"-o", "x.o"}, 1, "x.o"},
      {{"cc", "-c", "-o"}, 1, "-o"},  // nothing after it to take
      {{"-O2"}, 0, "-O2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.words.back()) + " from " + std::to_string(c.first));
    EXPECT_STREQ(written_file_of_last(c.words.data(), c.first,
                                      static_cast<int32_t>(c.words.size())),
                 c.expected);
  }
}

TEST(NamesAFile, NotTheSeparatorStandardStreamOrEmpty) {
  const std::string user_pipe = "|";
  EXPECT_FALSE(names_a_file(""));
  EXPECT_FALSE(names_a_file("-"));
  EXPECT_FALSE(names_a_file(pipe_separator));
  EXPECT_TRUE(names_a_file(user_pipe.c_str()));  // a file named "|"
  EXPECT_TRUE(names_a_file("--"));
  EXPECT_TRUE(names_a_file("x.o"));
}

// ---- Input files and lines that would write one ------------------------------

// An input list scanned from a command line, its files in a directory of the
// test's own: a.c and b.o are inputs, w.o reaches the linker through "-Wl,",
// x.o through "-Xlinker", other.c is no input; hard.c is a hard link to a.c
// and sym.c a symbolic one; the null device and a FIFO are inputs too.
struct OverwriteCheckTest : ::testing::Test {
  fs::path dir;
  std::vector<std::string> words;

  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("kiv-overwrite-" + std::to_string(os_process_id()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    for (const char *leaf : {"a.c", "b.o", "w.o", "x.o", "other.c", "stdin.c"}) {
      std::ofstream(dir / leaf) << leaf << "\n";
    }
    fs::create_hard_link(dir / "a.c", dir / "hard.c");
    fs::create_symlink(dir / "a.c", dir / "sym.c");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    reset_driver_state();
  }
  void TearDown() override {
    reset_driver_state();
    fs::remove_all(dir);
  }

  std::string path(const char *leaf) const { return (dir / leaf).string(); }

  void scan(const std::vector<std::string> &inputs) {
    words = {"kiv"};
    words.insert(words.end(), inputs.begin(), inputs.end());
    std::vector<const char *> argv;
    for (const std::string &word : words) {
      argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);
    scan_command_line(static_cast<int>(words.size()), argv.data());
  }

  void scan_usual_inputs() {
    scan({path("a.c"), path("b.o"), "-Wl," + path("w.o"), "-Xlinker", path("x.o"), "-lfoo",
          "/dev/null", path("fifo")});
  }
};

TEST_F(OverwriteCheckTest, InputFilesByNameAndByIdentity) {
  scan_usual_inputs();
  struct Case {
    std::string name;
    std::string expected;  // the input's name as given, or "<none>"
  };
  const Case cases[] = {
      {path("a.c"), path("a.c")},
      {path("b.o"), path("b.o")},
      {(dir / "." / "a.c").string(), path("a.c")},
      {(dir / "sub" / ".." / "b.o").string(), "<none>"},  // no such directory
      {path("hard.c"), path("a.c")},
      {path("sym.c"), path("a.c")},
      {path("other.c"), "<none>"},
      {path("missing.o"), "<none>"},
      {path("w.o"), "<none>"},  // a linker word, not an input the driver reads
      {path("x.o"), "<none>"},
      {"-lfoo", "<none>"},
      {"/dev/null", "<none>"},  // not a regular file: nothing to lose
      {path("fifo"), "<none>"},
      {dir.string(), "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_or_none(input_file_named(c.name.c_str())), c.expected);
    EXPECT_EQ(names_input_file(c.name.c_str()), c.expected != "<none>");
  }
}

// "-" reads what standard input is: when that is a regular file, the file is
// an input, under any of its names; otherwise there is no file to lose.
TEST_F(OverwriteCheckTest, StandardInputRedirectedFromAFileIsAnInput) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  struct Case {
    bool dash_given;
    const char *standard_input;  // a leaf in the directory, or a path
    const char *expected;
  };
  const Case cases[] = {
      {true, "stdin.c", "-"},
      {false, "stdin.c", nullptr},
      {true, "/dev/null", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.standard_input) + (c.dash_given ? " with -" : " without -"));
    std::string redirected = c.standard_input[0] == '/' ? c.standard_input : path(c.standard_input);
    int fd = open(redirected.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 0), 0);
    close(fd);
    reset_driver_state();
    if (c.dash_given) {
      scan({"-x", "c", "-", path("a.c")});
    } else {
      scan({path("a.c")});
    }
    EXPECT_EQ(text_or_none(input_file_named(path("stdin.c").c_str())),
              text_or_none(c.expected));
    EXPECT_EQ(text_or_none(input_file_named(path("a.c").c_str())), path("a.c"));
  }
  dup2(saved, 0);
  close(saved);
}

// The inputs are remembered per input list: once forgotten, a list refilled
// in place is asked about afresh.
TEST_F(OverwriteCheckTest, ForgottenInputsAreLearnedAgain) {
  scan({path("a.c")});
  EXPECT_EQ(text_or_none(input_file_named(path("hard.c").c_str())), path("a.c"));
  reset_scan_state();
  forget_input_identities();
  scan({path("other.c")});
  EXPECT_EQ(text_or_none(input_file_named(path("hard.c").c_str())), "<none>");
  EXPECT_EQ(text_or_none(input_file_named(path("other.c").c_str())), path("other.c"));
}

TEST_F(OverwriteCheckTest, TheFirstWrittenNameThatIsAnInputStopsTheLine) {
  scan_usual_inputs();
  const std::string a = path("a.c");
  const std::string b = path("b.o");
  const std::string a_again = (dir / "." / "a.c").string();
  const std::string hard = path("hard.c");
  const std::string prog = path("prog");
  const std::string joined_a = "-o" + a;
  const std::string joined_hard = "-MF" + hard;
  const std::string output_a = "--output=" + a;
  const std::string w = path("w.o");
  struct Case {
    const char *what;
    std::vector<const char *> words;
    std::vector<int32_t> marked;
    std::string written;  // "<none>": the line may run
    std::string input;
  };
  const Case cases[] = {
      {"output after -o", {"cpp", a.c_str(), "-o", a.c_str()}, {}, a, a},
      {"joined", {"ld", joined_a.c_str()}, {}, a, a},
      {"--output=", {"ld", output_a.c_str()}, {}, a, a},
      {"another name", {"cc", "-MF", a_again.c_str()}, {}, a_again, a},
      {"joined, another name", {"cc", joined_hard.c_str()}, {}, hard, a},
      {"a marked word", {"as", "x.s", a.c_str()}, {2}, a, a},
      {"a marked word counts first", {"as", "-o", b.c_str(), hard.c_str()}, {3}, hard, a},
      {"in a later command", {"cpp", a.c_str(), pipe_separator, "as", "-o", b.c_str()}, {}, b, b},
      {"an output that is none", {"ld", "-o", prog.c_str(), a.c_str(), b.c_str()}, {}, "<none>",
       ""},
      {"standard output", {"cpp", a.c_str(), "-o", "-"}, {}, "<none>", ""},
      {"the separator after -o", {"cpp", "-o", pipe_separator, "as"}, {}, "<none>", ""},
      {"-o last", {"cc", a.c_str(), "-o"}, {}, "<none>", ""},
      {"read, not written", {"cc", "-c", a.c_str()}, {}, "<none>", ""},
      {"a marked position past the line", {"cc", "x"}, {5}, "<none>", ""},
      {"a linker word's file", {"ld", "-o", w.c_str()}, {}, "<none>", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Overwrite found =
        overwritten_input(c.words.data(), static_cast<int32_t>(c.words.size()), c.marked);
    EXPECT_EQ(text_or_none(found.written), c.written);
    EXPECT_EQ(static_cast<bool>(found), c.written != "<none>");
    if (found) {
      EXPECT_EQ(text_or_none(found.input), c.input);
    }
  }
}

// For a caller that compared the marked words as it pushed them: only the
// names option words give, less those that are marked.
TEST_F(OverwriteCheckTest, AfterOptionSkipsTheMarkedWords) {
  scan_usual_inputs();
  const std::string a = path("a.c");
  const std::string b = path("b.o");
  const std::string joined_a = "-o" + a;
  struct Case {
    const char *what;
    std::vector<const char *> words;
    std::vector<int32_t> marked;
    std::string written;
  };
  const Case cases[] = {
      {"the file after the option is marked", {"cc", "-o", a.c_str()}, {2}, "<none>"},
      {"the joined word is marked", {"cc", joined_a.c_str()}, {1}, "<none>"},
      {"a marked word alone", {"as", a.c_str()}, {1}, "<none>"},
      {"the next option's file", {"cc", "-MF", a.c_str(), "-o", b.c_str()}, {2}, b},
      {"unmarked", {"cc", "-o", a.c_str()}, {}, a},
      {"marked elsewhere", {"cc", "-o", a.c_str(), "x"}, {3}, a},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Overwrite found =
        overwritten_after_option(c.words.data(), static_cast<int32_t>(c.words.size()), c.marked);
    EXPECT_EQ(text_or_none(found.written), c.written);
  }
}

TEST(ReportOverwrite, NamesTheInputAndTheWrittenNameWhenTheyDiffer) {
  reset_driver_state();
  struct Case {
    Overwrite overwrite;
    const char *message;
  };
  const Case cases[] = {
      {{"x.c", "x.c"}, "kiv: input file `x.c' would be overwritten\n"},
      {{"./x.c", "x.c"}, "kiv: input file `x.c' would be overwritten by `./x.c'\n"},
      {{"out.c", "-"}, "kiv: input file `-' (standard input) would be overwritten by `out.c'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    ::testing::internal::CaptureStderr();
    report_overwrite(c.overwrite);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
  reset_driver_state();
}

}  // namespace
