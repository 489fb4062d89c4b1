/*
 * Checks how the driver's argument vector grows from the KIVOPT variable, from "@file" arguments
 * and from wildcard patterns, along with the pattern matcher and the reading of a minutes value. A
 * test builds a vector from a CommandLine, runs one or more of the expansions on it in place, and
 * compares texts together with marks. The marks run parallel to argv and record where an argument
 * came from; later expansions use them to decide what to leave alone. The fixture works in a
 * temporary current directory and puts back the allocator, the exit hook and the old directory
 * afterwards. Expansions that end the process are run in a child.
 */
#include "driver/arg_expansion.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "path_style.h"
#include "platform/fault_injection.h"
#include "support/diagnostics.h"

namespace {

// ORIGIN_ALWAYS is part of each expected mark; an origin adds its own bit to it, and an argument
// typed on the command line has no other.
constexpr int PLAIN = ORIGIN_ALWAYS;
constexpr int FROM_ENV = ORIGIN_ALWAYS | ORIGIN_ENVIRONMENT;
constexpr int FROM_FILE = ORIGIN_ALWAYS | ORIGIN_RESPONSE_FILE;
constexpr int FROM_WILDCARD = ORIGIN_ALWAYS | ORIGIN_WILDCARD;

using Words = std::vector<std::string>;

struct Arg {
  std::string text;
  int mark;
  // Compares the mark as well as the text, so an argument with the right words but the wrong
  // origin fails a test.
  bool operator==(const Arg &) const = default;
};

// The test framework prints values with this when a comparison fails. It sets the stream back to
// decimal so that later numbers are not shown in hexadecimal.
std::ostream &operator<<(std::ostream &out, const Arg &arg) {
  return out << "{\"" << arg.text << "\", 0x" << std::hex << arg.mark << std::dec << "}";
}

// The vector as (text, mark) pairs; also checks the end marker.
std::vector<Arg> contents(const ArgVector &args) {
  std::vector<Arg> result;
  for (int i = 0; i < args.argc; ++i) {
    result.push_back({args.argv[i], args.marks[i]});
  }
  // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and cannot
  // be used in a function that returns one.
  EXPECT_EQ(args.argv[args.argc], nullptr);
  return result;
}

// For tests in which the marks do not matter.
Words texts(const ArgVector &args) {
  Words result;
  for (int i = 0; i < args.argc; ++i) {
    result.push_back(args.argv[i]);
  }
  EXPECT_EQ(args.argv[args.argc], nullptr);
  return result;
}

// Keeps the texts of a test's command line alive for the vector.
struct CommandLine {
  // The pointers refer to the strings held here, so this vector must not change once they are
  // taken, and a copied CommandLine would still point into the original.
  std::vector<std::string> storage;
  std::vector<const char *> pointers;
  explicit CommandLine(const Words &words) : storage(words) {
    for (const std::string &word : storage) {
      pointers.push_back(word.c_str());
    }
    // Ends the array with a null, as main's argv does; the count passed on below leaves it out.
    pointers.push_back(nullptr);
  }
  ArgVector vector() const {
    return make_arg_vector(static_cast<int>(storage.size()), pointers.data());
  }
};

// The four services in start-up's order.
void expand_all(ArgVector *args) {
  // The order matters: words from the variable must be in place before response files are read, so
  // that an "@list" among them is opened. Wildcards come last and skip the words that are already
  // marked as coming from a file.
  insert_env_options(args, "KIVOPT");
  expand_response_files(args);
  expand_wildcards(args);
}

// A fresh directory, made the current one for the test.
struct ArgExpansionTest : ::testing::Test {
  std::string dir;
  std::string previous_cwd;
  FatalExitHook previous_hook = nullptr;

  void SetUp() override {
    // The expansions end the process themselves unless a hook unwinds.
    previous_hook = fatal_exit_hook;
    fatal_exit_hook = nullptr;
    unsetenv("KIVOPT");
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/kiv-argexp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Saved before the change, so that TearDown can go back. Being inside the new directory lets
    // tests use short relative names such as "@list".
    previous_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    unsetenv("KIVOPT");
    // Some tests install a failing allocator; putting the real one back here keeps it from
    // reaching the next test even if an assertion returns early.
    arg_expansion_realloc = std::realloc;
    fatal_exit_hook = previous_hook;
    // Leaves the temporary directory before it is removed.
    std::filesystem::current_path(previous_cwd);
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string &leaf, const std::string &content) {
    std::string path = dir + "/" + leaf;
    // Binary mode writes carriage returns and zero bytes as given. The temporary stream closes at
    // the end of the statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void make_dir(const std::string &leaf) { std::filesystem::create_directory(dir + "/" + leaf); }
  // "kiv -v @FILE y.c", FILE holding the content, reads as these words
  // from the file between -v and y.c.
  void expect_file_words(const std::string &leaf, const std::string &content,
                         const Words &words) {
    std::string list = write(leaf, content);
    CommandLine line({"kiv", "-v", "@" + list, "y.c"});
    ArgVector args = line.vector();
    expand_response_files(&args);
    std::vector<Arg> expected{{"kiv", PLAIN}, {"-v", PLAIN}};
    for (const std::string &text : words) {
      expected.push_back({text, FROM_FILE});
    }
    expected.push_back({"y.c", PLAIN});
    EXPECT_EQ(contents(args), expected);
  }
};

// ---- make_arg_vector ---------------------------------------------------------

TEST_F(ArgExpansionTest, CopyMarksEveryArgumentAsNeitherQuotedNorExpanded) {
  CommandLine line({"kiv", "-c", "x.c"});
  ArgVector args = line.vector();
  // The vector has a pointer array of its own, so expanding it does not rewrite the caller's.
  EXPECT_NE(args.argv, line.pointers.data());
  EXPECT_EQ(contents(args), (std::vector<Arg>{{"kiv", PLAIN}, {"-c", PLAIN}, {"x.c", PLAIN}}));
}

// ---- KIVOPT ------------------------------------------------------------------

TEST_F(ArgExpansionTest, EnvironmentWordsSplitWithQuotesAndBackslashes) {
  // Before a double quote, a pair of backslashes gives one backslash, and an odd one left over
  // makes the quote literal: three and a quote give one backslash and a quote character, four give
  // two backslashes and open a quoted part. A pair of quotes alone makes an empty word, but inside
  // a word it adds nothing. An unclosed quote runs to the end of the value.
  const struct {
    const char *value;
    Words words;
  } cases[] = {
      {"-O2 -g", {"-O2", "-g"}},
      {" \t\n-a\t\t-b\n\n", {"-a", "-b"}},
      {"\"a b\"", {"a b"}},
      {"x\"a\tb\nc\"y z", {"xa\tb\ncy", "z"}},
      {"\"-DX=1 2\" -g", {"-DX=1 2", "-g"}},
      // 0 to 4 backslashes before a double quote.
      {"\"q r\"", {"q r"}},
      {"\\\"q r\\\"", {"\"q", "r\""}},
      {"\\\\\"q r\"", {"\\q r"}},
      {"\\\\\\\"q r", {"\\\"q", "r"}},
      {"\\\\\\\\\"q r\"", {"\\\\q r"}},
      // Backslashes before anything else are literal.
      {"a\\b c\\\\d e\\", {"a\\b", "c\\\\d", "e\\"}},
      {"a\"\"b", {"ab"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"\"open to the end", {"open to the end"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    setenv("KIVOPT", c.value, 1);
    CommandLine line({"kiv", "-c"});
    ArgVector args = line.vector();
    insert_env_options(&args, "KIVOPT");
    // The variable's words go after element zero and ahead of "-c", so the user's own arguments
    // come later on the line.
    std::vector<Arg> expected{{"kiv", PLAIN}};
    for (const std::string &word : c.words) {
      expected.push_back({word, FROM_ENV});
    }
    expected.push_back({"-c", PLAIN});
    EXPECT_EQ(contents(args), expected);
  }
}

TEST_F(ArgExpansionTest, EnvironmentWithoutWordsChangesNothing) {
  // The cast gives the list's elements one type; a bare nullptr next to string literals would not
  // compile.
  for (const char *value : {static_cast<const char *>(nullptr), "", " ", " \t\n "}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) {
      setenv("KIVOPT", value, 1);
    } else {
      unsetenv("KIVOPT");
    }
    CommandLine line({"kiv", "x.c"});
    ArgVector args = line.vector();
    // Comparing the pointer shows more than equal contents: a value without words must leave the
    // very same array in place.
    const char **before = args.argv;
    insert_env_options(&args, "KIVOPT");
    EXPECT_EQ(args.argv, before);
    EXPECT_EQ(texts(args), (Words{"kiv", "x.c"}));
  }
}

namespace {
// Number of calls that may still succeed; a test sets it just before it installs the failing
// allocator.
int allocations_left = 0;
void *failing_realloc(void *block, std::size_t size) {
  // Tests the count before lowering it: with 1 left, the first call succeeds and the second gets
  // null, as do the calls after it.
  if (allocations_left-- <= 0) {
    return nullptr;
  }
  return std::realloc(block, size);
}
}  // namespace

TEST_F(ArgExpansionTest, EnvironmentIsIgnoredWhenMemoryRunsOut) {
  setenv("KIVOPT", "-O2 -g", 1);
  // The copy of the value, then the growing argv, then the marks.
  for (int succeeding : {0, 1, 2}) {
    SCOPED_TRACE(succeeding);
    allocations_left = succeeding;
    arg_expansion_realloc = failing_realloc;
    CommandLine line({"kiv", "x.c"});
    // The failing allocator is already installed here, so the counts above hold only while
    // make_arg_vector does not draw on it.
    ArgVector args = line.vector();
    insert_env_options(&args, "KIVOPT");
    arg_expansion_realloc = std::realloc;
    EXPECT_EQ(contents(args), (std::vector<Arg>{{"kiv", PLAIN}, {"x.c", PLAIN}}));
  }
}

// ---- Response files --------------------------------------------------------

TEST_F(ArgExpansionTest, ResponseFileLinesBecomeArguments) {
  VYX_STYLE_ONLY("a response file holds words");
  // A line is cut into pieces of at most 511 characters, so these 600 become 511 and 89.
  const std::string long_line(600, 'L');
  // The boundary case: a line of just 511 characters gives one argument, with no empty one after
  // it for its line end. Twice that length gives two.
  const std::string exact(511, 'E');
  const struct {
    const char *name;
    std::string content;
    // The line end closes a line and does not start another: "a", an empty line, "b" and an empty
    // line make four arguments, not five.
    Words lines;
  } cases[] = {
      {"plain", "-c\nx.c\n", {"-c", "x.c"}},
      {"crlf", "-c\r\nx.c\r\n", {"-c", "x.c"}},
      {"no-final-feed", "-c\nx.c", {"-c", "x.c"}},
      {"empty-lines", "a\n\nb\n\n", {"a", "", "b", ""}},
      {"one-empty-line", "\n", {""}},
      {"empty-file", "", {}},
      {"blanks-kept", " -o  out file \n", {" -o  out file "}},
      {"long", long_line + "\nz\n", {std::string(511, 'L'), std::string(89, 'L'), "z"}},
      {"exactly-511", exact + "\n" + exact, {exact, exact}},
      {"twice-511", exact + exact + "\n", {exact, exact}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_file_words(c.name, c.content, c.lines);
  }
}

TEST_F(ArgExpansionTest, ResponseFileLinesAreNeitherReexpandedNorWildcardExpanded) {
  VYX_STYLE_ONLY("an \"@file\" word inside a response file is read in turn");
  // This file and "inner" exist so that a second expansion would show: both words could be
  // expanded, and both must stay as written.
  write("a.c", "");
  std::string inner = write("inner", "-inner\n");
  std::string list = write("list", "@" + inner + "\n*.c\n");
  CommandLine line({"kiv", "@" + list});
  ArgVector args = line.vector();
  expand_all(&args);
  EXPECT_EQ(contents(args),
            (std::vector<Arg>{{"kiv", PLAIN}, {"@" + inner, FROM_FILE}, {"*.c", FROM_FILE}}));
}

#if defined(KIV_PATH_STYLE_POSIX)
// The host's build tools write words, quoted as a POSIX shell reads them.
TEST_F(ArgExpansionTest, ResponseFileWordsAreReadAsTheHostsToolsWriteThem) {
  // Longer than the 511 characters at which the vyx form cuts a line; here the word must come
  // through whole.
  const std::string long_word(600, 'L');
  // Single quotes keep everything literal, backslashes included. Inside double quotes a backslash
  // is dropped before a quote or another backslash and kept before an "n". Outside quotes it is
  // dropped and the next character taken as it is, so "\n" gives "n". Neighbouring pieces join
  // into one word, and an unclosed quote ends with the file.
  const struct {
    const char *name;
    // A std::string so that a row can hold a zero byte; that row passes the length, 5, because the
    // text would otherwise end at the zero.
    std::string content;
    Words words;
  } cases[] = {
      {"plain", "-c x.c\n", {"-c", "x.c"}},
      {"one-per-line", "-c\nx.c\n", {"-c", "x.c"}},
      {"blanks-tabs-feeds", " \t-c\n\n\tx.c  \n", {"-c", "x.c"}},
      {"crlf", "-c\r\nx.c\r\n", {"-c", "x.c"}},
      {"other-spaces", "-a\r-b\f-c\v-d", {"-a", "-b", "-c", "-d"}},
      {"zero-byte-separates", std::string("-a\0-b", 5), {"-a", "-b"}},
      {"empty-file", "", {}},
      {"only-separators", " \n\t\n", {}},
      {"single-quotes-literal", "'-DA=\"b c\"' 'x\\y' '\\'", {"-DA=\"b c\"", "x\\y", "\\"}},
      {"double-quotes", "\"-DA=b c\" \"q\\\"x\" \"s\\\\t\" \"k\\n\" \"'\"", {"-DA=b c", "q\"x", "s\\t", "k\\n", "'"}},
      {"backslash-outside-quotes", "a\\ b c\\\"d \\'e\\\\f \\n", {"a b", "c\"d", "'e\\f", "n"}},
      {"escaped-define", "-DNAME=\\\"v\\\" -o out", {"-DNAME=\"v\"", "-o", "out"}},
      {"empty-quoted-words", "'' \"\" -c ''", {"", "", "-c", ""}},
      {"pieces-make-one-word", "-DX='a b'\"c d\"e\\ f", {"-DX=a bc de f"}},
      {"quotes-span-lines", "'a\nb' \"c\nd\"", {"a\nb", "c\nd"}},
      {"unclosed-single-quote", "-c 'x y", {"-c", "x y"}},
      {"unclosed-double-quote", "\"x \\\"", {"x \""}},
      {"trailing-backslash", "a\\", {"a\\"}},
      {"long-word-not-cut", long_word + " z", {long_word, "z"}},
      {"wildcards-as-written", "*.c '?.c'", {"*.c", "?.c"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_file_words(c.name, c.content, c.words);
  }
}

// An "@file" word inside a response file is replaced by that file's words,
// where it stands, the name taken from the current directory; one that is
// quoted or cannot be opened stays. A file read twice, one after the other,
// is no loop.
TEST_F(ArgExpansionTest, ResponseFileWordsNameResponseFilesInTurn) {
  make_dir("sub");
  write("sub/inner", "-inner 'two words'\n");
  // The quoted and the backslashed form both lose their quoting and still stay words. "@missing"
  // names no file and "@sub" names a directory, so these stay too.
  write("list", "-a @sub/inner -b '@sub/inner' \\@sub/inner @missing @sub @sub/inner\n");
  CommandLine line({"kiv", "@list", "-z"});
  ArgVector args = line.vector();
  expand_response_files(&args);
  EXPECT_EQ(contents(args), (std::vector<Arg>{{"kiv", PLAIN},
                                              {"-a", FROM_FILE},
                                              {"-inner", FROM_FILE},
                                              {"two words", FROM_FILE},
                                              {"-b", FROM_FILE},
                                              {"@sub/inner", FROM_FILE},
                                              {"@sub/inner", FROM_FILE},
                                              {"@missing", FROM_FILE},
                                              {"@sub", FROM_FILE},
                                              {"-inner", FROM_FILE},
                                              {"two words", FROM_FILE},
                                              {"-z", PLAIN}}));
}

// A response file named again while it is being read, by any name, is a
// loop: kiv stops before anything runs, naming the word that closed it.
TEST_F(ArgExpansionTest, AResponseFileNamedInsideItselfEndsTheProcess) {
  // The four cases are a file naming itself, the same file under another spelling, a loop through
  // two files, and a symbolic link. Comparing names alone would miss the second, where
  // "other-name" comes back as "./other-name".
  write("self", "-a @self\n");
  write("other-name", "-a @./other-name\n");
  write("a", "@b\n");
  write("b", "-b @a\n");
  write("target", "-t @link\n");
  ASSERT_EQ(symlink("target", (dir + "/link").c_str()), 0);
  const struct {
    const char *argument;
    // Goes into a regular expression, hence the escaped dot. It is the word that closes the loop:
    // "@a" opens a, which opens b, whose "@a" is reported as "a".
    const char *named;
  } cases[] = {
      {"@self", "self"}, {"@other-name", "\\./other-name"}, {"@a", "a"}, {"@link", "link"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argument);
    CommandLine line({"kiv", c.argument});
    ArgVector args = line.vector();
    EXPECT_EXIT(expand_response_files(&args), ::testing::ExitedWithCode(255),
                std::string("^Response file `") + c.named + "' is named again inside itself\n$");
  }
}

// Response files nest 16 deep, the command line's being the first; the
// seventeenth is refused.
TEST_F(ArgExpansionTest, ResponseFilesNestSixteenDeep) {
  // File i holds "-i" and the name of file i + 1, so the starting file sets the depth. f17 names
  // f18, which does not exist, and a word that cannot be opened stays even at the deepest level.
  for (int i = 1; i <= 17; ++i) {
    write("f" + std::to_string(i), "-" + std::to_string(i) + " @f" + std::to_string(i + 1) + "\n");
  }
  CommandLine line({"kiv", "@f2"});  // f2 to f17: 16 files
  ArgVector args = line.vector();
  expand_response_files(&args);
  Words expected{"kiv"};
  for (int i = 2; i <= 17; ++i) expected.push_back("-" + std::to_string(i));
  expected.push_back("@f18");  // no such file: the word stays
  EXPECT_EQ(texts(args), expected);

  // Starting one file earlier makes f17 the seventeenth, and since it exists it is refused.
  CommandLine deeper({"kiv", "@f1"});
  ArgVector deeper_args = deeper.vector();
  EXPECT_EXIT(expand_response_files(&deeper_args), ::testing::ExitedWithCode(255),
              "^Response files nested more than 16 deep at `f17'\n$");
}
#endif

TEST_F(ArgExpansionTest, UnopenableResponseFileStaysAsTheArgument) {
  // A directory must count as unopenable and stay as an argument, rather than end the process as a
  // failing read does. A lone "@" has an empty name and stays as well.
  make_dir("subdir");
  CommandLine line({"kiv", "@missing", "@", "@subdir"});
  ArgVector args = line.vector();
  expand_response_files(&args);
  EXPECT_EQ(contents(args),
            (std::vector<Arg>{{"kiv", PLAIN}, {"@missing", PLAIN}, {"@", PLAIN}, {"@subdir", PLAIN}}));
}

TEST_F(ArgExpansionTest, ResponseFileNameUsesEitherSeparator) {
  VYX_STYLE_ONLY("a backslash separates directories");
  make_dir("sub");
  // Created with a slash and named below with a backslash, so the words arrive only if both
  // separate directories.
  write("sub/list", "-c\n");
  CommandLine line({"kiv", "@sub\\list"});
  ArgVector args = line.vector();
  expand_response_files(&args);
  EXPECT_EQ(texts(args), (Words{"kiv", "-c"}));
}

#if defined(KIV_PATH_STYLE_POSIX)
TEST_F(ArgExpansionTest, BackslashIsPartOfAResponseFileName) {
  make_dir("sub");
  // The two files hold different options, so the result tells which one was opened: "-g" would
  // mean that the backslash had been taken as a separator.
  write("sub/list", "-g\n");
  write("sub\\list", "-c\n");
  CommandLine line({"kiv", "@sub\\list"});
  ArgVector args = line.vector();
  expand_response_files(&args);
  EXPECT_EQ(texts(args), (Words{"kiv", "-c"}));
}
#endif

TEST_F(ArgExpansionTest, MarkedArgumentsAndElementZeroAreNotResponseFiles) {
  std::string list = write("list", "-c\n");
  std::string at_list = "@" + list;
  // The same text in all four places, so position and mark alone decide; only the last, unmarked
  // one may be replaced.
  CommandLine line({at_list, at_list, at_list, at_list});
  ArgVector args = line.vector();
  args.marks[1] |= ORIGIN_QUOTED;
  args.marks[2] |= ORIGIN_WILDCARD;
  expand_response_files(&args);
  EXPECT_EQ(contents(args), (std::vector<Arg>{{at_list, PLAIN},
                                              {at_list, PLAIN | ORIGIN_QUOTED},
                                              {at_list, FROM_WILDCARD},
                                              {"-c", FROM_FILE}}));
}

TEST_F(ArgExpansionTest, ReadErrorEndsTheProcessWithStatus255) {
  // Opening works, reading fails.
  CommandLine line({"kiv", "@/proc/self/mem"});
  // On Linux this file can be opened, but a read at its start asks for address zero, which is
  // normally not mapped, and fails.
  ArgVector args = line.vector();
  EXPECT_EXIT(expand_response_files(&args), ::testing::ExitedWithCode(255),
              "^Cannot read response file\n$");
}

// A response file that opens but fails while it is read, at its first read
// or at the one that would find its end, ends the process with the
// runtime's message; a read cut short by a signal is repeated.
TEST_F(ArgExpansionTest, FailedReadOfAResponseFileEndsTheProcess) {
  write("list", "-c\nx.c\n");
  const struct {
    // Which read fails. The file is short, so the first read brings its whole text and the second
    // would find the end.
    int nth;
    int error;
  } cases[] = {{1, EIO}, {2, EAGAIN}, {2, EACCES}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nth);
    CommandLine line({"kiv", "@list"});
    ArgVector args = line.vector();
    EXPECT_EXIT(
        {
          fail_system_call(CALL_READ, c.nth, c.error);
          expand_response_files(&args);
        },
        ::testing::ExitedWithCode(255), "^Cannot read response file\n$");
  }
  CommandLine line({"kiv", "@list"});
  ArgVector args = line.vector();
  // Set in the test's own process, unlike the failures above, which were set in a child. It must
  // therefore be reset before other reads are made.
  fail_system_call(CALL_READ, 1, EINTR, 2);
  expand_response_files(&args);
  reset_system_calls();
  EXPECT_EQ(texts(args), (Words{"kiv", "-c", "x.c"}));
}

TEST_F(ArgExpansionTest, OutOfMemoryEndsTheProcessWithStatus255) {
  std::string list = write("list", "-c\n");
  // Gives the pattern something to match, so that the expansion has a result to store and needs
  // memory.
  write("a.c", "");
  const struct {
    const char *argument;
    void (*service)(ArgVector *);
    const char *message;
  } cases[] = {
      {"@list", expand_response_files, "^Out of memory while reading response file\n$"},
      {"*.c", expand_wildcards, "^Out of memory while expanding wildcards\n$"},
  };
  for (const auto &c : cases) {
    if (posix_style && c.service == expand_wildcards) {
      continue;  // the shell has expanded them: the driver allocates nothing
    }
    SCOPED_TRACE(c.argument);
    CommandLine line({"kiv", c.argument});
    ArgVector args = line.vector();
    // The failing allocator is installed inside the child's statement, so the parent process keeps
    // the real one.
    EXPECT_EXIT(
        {
          allocations_left = 0;
          arg_expansion_realloc = failing_realloc;
          c.service(&args);
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

TEST_F(ArgExpansionTest, LargeResponseFileIsReadInOnePass) {
  std::string content;
  for (int i = 0; i < 100000; ++i) {
    // One word without blanks on each line, so that reading by lines and reading by words give the
    // same arguments.
    content += "-Dn" + std::to_string(i) + "\n";
  }
  std::string list = write("big", content);
  CommandLine line({"kiv", "@" + list, "last"});
  ArgVector args = line.vector();
  expand_response_files(&args);
  // 100000 words plus "kiv" and "last". Word i stands at index i + 1, so "-Dn99999" is at 100000.
  ASSERT_EQ(args.argc, 100002);
  EXPECT_STREQ(args.argv[1], "-Dn0");
  EXPECT_STREQ(args.argv[100000], "-Dn99999");
  EXPECT_STREQ(args.argv[100001], "last");
}

// ---- KIVOPT words go through both expansions -------------------------------

TEST_F(ArgExpansionTest, EnvironmentWordsAreExpandedLikeCommandLineWords) {
  write("list", "-c\n");
  write("a.c", "");
  // Quoting inside the variable does not protect a word.
  setenv("KIVOPT", "@list \"*.c\"", 1);
  // The expanded words carry the mark of the last expansion in place of the variable's: "-c" is
  // marked as coming from a file, without the environment bit.
  CommandLine line({"kiv", "-g"});
  ArgVector args = line.vector();
  expand_all(&args);
  // In posix the pattern stays as the variable has it.
  Arg pattern = per_style(Arg{"a.c", FROM_WILDCARD}, Arg{"*.c", FROM_ENV});
  EXPECT_EQ(contents(args), (std::vector<Arg>{{"kiv", PLAIN}, {"-c", FROM_FILE}, pattern, {"-g", PLAIN}}));
}

// ---- Wildcards -----------------------------------------------------------------

struct WildcardTest : ArgExpansionTest {
  void SetUp() override {
    // Must come first: it creates the temporary directory and moves into it, and the names below
    // are written there.
    ArgExpansionTest::SetUp();
    // The names cover a leading dot and an upper-case suffix; the directory "dir.c" below shows
    // that a pattern matches directories too.
    for (const char *leaf : {"a.c", "b.c", "ab.c", "x.h", ".hidden.c", "Upper.C"}) {
      write(leaf, "");
    }
    make_dir("src");
    make_dir("dir.c");
    write("src/c.c", "");
    write("src/d.c", "");
    write("src/e.h", "");
  }
};

TEST_F(WildcardTest, PatternsMatchNamesInTheirDirectory) {
  VYX_STYLE_ONLY("the shell expands wildcards in posix");
  // A match keeps the directory part as typed, so a backslash in the pattern stays in the result.
  // A leading dot needs no special pattern, but "." and ".." are left out: ".*" yields just
  // ".hidden.c". Case counts, as "*.c" does not find "Upper.C".
  const struct {
    const char *pattern;
    Words names;  // sorted; an empty list means the pattern stays
  } cases[] = {
      {"*.c", {".hidden.c", "a.c", "ab.c", "b.c", "dir.c"}},
      {"?.c", {"a.c", "b.c"}},
      {"a*.c", {"a.c", "ab.c"}},
      {"*", {".hidden.c", "Upper.C", "a.c", "ab.c", "b.c", "dir.c", "src", "x.h"}},
      {".*", {".hidden.c"}},
      {"src/*.c", {"src/c.c", "src/d.c"}},
      {"src\\?.h", {"src\\e.h"}},
      {"./src/*.h", {"./src/e.h"}},
      {"*.C", {"Upper.C"}},
      {"*.none", {}},
      {"src/*.none", {}},
      {"missing/*.c", {}},
      {"s*/*.c", {}},  // only the name part is a pattern
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    CommandLine line({"kiv", "-c", c.pattern, "z.o"});
    ArgVector args = line.vector();
    expand_wildcards(&args);
    std::vector<Arg> got = contents(args);
    // The iterators below step over two elements at the front and one at the back, which needs at
    // least three.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), (Arg{"kiv", PLAIN}));
    EXPECT_EQ(got[1], (Arg{"-c", PLAIN}));
    EXPECT_EQ(got.back(), (Arg{"z.o", PLAIN}));
    std::vector<Arg> middle(got.begin() + 2, got.end() - 1);
    std::vector<Arg> expected;
    for (const std::string &name : c.names) {
      expected.push_back({name, FROM_WILDCARD});
    }
    // A pattern without matches stays in its place with its mark unchanged.
    if (expected.empty()) {
      expected.push_back({c.pattern, PLAIN});
    }
    // Matches arrive in directory order, which depends on the file system. The rows therefore list
    // their names in byte order, with "." before capitals and capitals before small letters.
    std::sort(middle.begin(), middle.end(),
              [](const Arg &x, const Arg &y) { return x.text < y.text; });
    EXPECT_EQ(middle, expected);
  }
}

// A directory that cannot be listed (no permission, no descriptors left)
// matches nothing: its pattern stays as written, for the compiler to report,
// and the other patterns of the line still expand.
TEST_F(WildcardTest, ADirectoryThatCannotBeListedLeavesItsPatternAsWritten) {
  VYX_STYLE_ONLY("the shell expands wildcards in posix");
  for (int error : {EACCES, EMFILE, ENOMEM}) {
    SCOPED_TRACE(error);
    CommandLine line({"kiv", "src/*.c", "?.c"});
    ArgVector args = line.vector();
    fail_system_call(CALL_OPENDIR, 1, error);
    expand_wildcards(&args);
    reset_system_calls();
    std::vector<Arg> got = contents(args);
    // "kiv", the unexpanded pattern, and the two names that "?.c" matches.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], (Arg{"src/*.c", PLAIN}));
    std::vector<Arg> rest(got.begin() + 2, got.end());
    std::sort(rest.begin(), rest.end(), [](const Arg &x, const Arg &y) { return x.text < y.text; });
    EXPECT_EQ(rest, (std::vector<Arg>{{"a.c", FROM_WILDCARD}, {"b.c", FROM_WILDCARD}}));
  }
}

TEST_F(WildcardTest, ResultsComeInTheOrderTheDirectoryLists) {
  VYX_STYLE_ONLY("the shell expands wildcards in posix");
  Words listed;
  DIR *d = opendir(".");
  ASSERT_NE(d, nullptr);
  while (dirent *entry = readdir(d)) {
    std::string name = entry->d_name;
    // The size test has to come first: for the entry "." the subtraction would wrap around and
    // compare would throw.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) {
      listed.push_back(name);
    }
  }
  closedir(d);
  CommandLine line({"kiv", "*.c"});
  ArgVector args = line.vector();
  expand_wildcards(&args);
  // The listing holds matches alone, so the program name is put in front before the two are
  // compared.
  listed.insert(listed.begin(), "kiv");
  EXPECT_EQ(texts(args), listed);
}

TEST_F(WildcardTest, MarkedArgumentsAndElementZeroAreNotPatterns) {
  VYX_STYLE_ONLY("the shell expands wildcards in posix");
  CommandLine line({"*.c", "*.c", "*.c", "?.h"});
  ArgVector args = line.vector();
  // Adds to the mark instead of replacing it, so ORIGIN_ALWAYS stays set as in a real vector.
  args.marks[1] |= ORIGIN_QUOTED;
  args.marks[2] |= ORIGIN_RESPONSE_FILE;
  expand_wildcards(&args);
  EXPECT_EQ(contents(args), (std::vector<Arg>{{"*.c", PLAIN},
                                              {"*.c", PLAIN | ORIGIN_QUOTED},
                                              {"*.c", FROM_FILE},
                                              {"x.h", FROM_WILDCARD}}));
}

TEST_F(WildcardTest, ManyMatchesAreCollectedInOnePass) {
  VYX_STYLE_ONLY("the shell expands wildcards in posix");
  make_dir("many");
  for (int i = 0; i < 10000; ++i) {
    write("many/f" + std::to_string(i) + ".c", "");
  }
  CommandLine line({"kiv", "many/*.c", "-o", "out"});
  ArgVector args = line.vector();
  expand_wildcards(&args);
  // 10000 matches plus "kiv", "-o" and "out". The matches take indexes 1 to 10000, which puts "-o"
  // at 10001.
  ASSERT_EQ(args.argc, 10003);
  // Which name comes first depends on the directory's order, so only the start of the text is
  // checked.
  EXPECT_EQ(std::string(args.argv[1]).rfind("many/f", 0), 0u);
  EXPECT_STREQ(args.argv[10001], "-o");
  EXPECT_EQ(args.marks[10000], FROM_WILDCARD);
}

#if defined(KIV_PATH_STYLE_POSIX)
TEST_F(WildcardTest, PatternsReachTheDriverAsWritten) {
  // Most of these would match files the fixture has made, so an expansion would change the words
  // or their count.
  Words words = {"kiv", "*.c", "?.c", "src/*.c", "src\\?.h", "*", "*.none"};
  CommandLine line(words);
  ArgVector args = line.vector();
  expand_wildcards(&args);
  EXPECT_EQ(texts(args), words);
  for (int i = 0; i < args.argc; ++i) {
    EXPECT_EQ(args.marks[i], PLAIN) << args.argv[i];
  }
}
#endif

TEST(WildcardMatch, StarAndQuestionMark) {
  // A star takes zero or more characters and a question mark exactly one, and the whole name must
  // be used up: "aXXbYbc" fits "a*b*c", but a final "d" breaks it. In "*a" against "aaa" the star
  // has to stretch past the earlier letters. Square brackets stand for themselves.
  const struct {
    const char *pattern;
    const char *name;
    bool fold_case;
    bool matches;
  } cases[] = {
      {"*", "", false, true},
      {"*", ".profile", false, true},
      {"?", "", false, false},
      {"?", "ab", false, false},
      {"a?c", "abc", false, true},
      {"a*b*c", "aXXbYbc", false, true},
      {"a*b*c", "aXXbYbcd", false, false},
      {"*a", "aaa", false, true},
      {"**.c", "x.c", false, true},
      {"*.c*", "x.cpp", false, true},
      {"*x*", "abc", false, false},
      {"A.C", "a.c", false, false},
      {"A*.C", "abc.c", true, true},
      {"[ab].c", "a.c", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.fold_case), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

// ---- KIVLOAD -------------------------------------------------------------------

TEST(PreloadMinutes, OnlyWholePositiveNumbersCount) {
  // The whole text must be a number, though leading blanks and a plus sign are allowed. Prefixes
  // set the base as in C: "012" is octal for 10, and "08" gives 0 because 8 is no octal digit. The
  // largest value accepted is 35791394, whose 2147483640 seconds fit in 32 signed bits; one minute
  // more makes 2147483700, which does not.
  const struct {
    const char *value;
    int32_t minutes;
  } cases[] = {
      {"0", 0},        {"-5", 0},       {"10x", 0},        {"", 0},
      {" ", 0},        {"10 ", 0},      {"0x", 0},         {"08", 0},
      {"0x0A", 10},    {"0X0a", 10},    {"012", 10},       {"10", 10},
      {" \t+3", 3},    {"-0x1", 0},     {"99999999999999999999", 0},
      {"2147483647", 0},  // its seconds do not fit the request's 32-bit time
      {"35791394", 35791394},
      {"35791395", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(preload_minutes(c.value), c.minutes) << '"' << c.value << '"';
  }
  EXPECT_EQ(preload_minutes("0x0A") * 60, 600);
  // A null pointer, such as getenv returns for an unset variable, gives 0 like a value that is not
  // a number.
  EXPECT_EQ(preload_minutes(nullptr), 0);
}

}  // namespace
