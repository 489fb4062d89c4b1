/*
 * Drives the spec expander from raw text to finished words, command lines and delete lists. Text
 * passed to expand_words ends up as words in a shared argument buffer, while run_spec also hands
 * each finished line to a runner that records it and returns runner_status. The tests set up
 * global state such as the switch table, input list and runner status before expanding, then
 * compare words, recorded lines and flags. Later tests cover buffer growth, the nesting limit and
 * the check for commands that would overwrite their own input.
 */
#include "interp/expand.h"

#include <filesystem>
#include <fstream>

#include "interp_fixture.h"

namespace interp_test {
namespace {

using ExpandTest = InterpTest;

struct WordCase {
  const char *text;
  Words expected;
};

TEST_F(ExpandTest, PlainCharactersBecomeWords) {
  // Blanks split words, and a backslash makes the next character ordinary, even a blank or line
  // feed. A "|" ends the word before it but is a word of its own just when a blank follows, so "a|
  // b" gives three words and "a|b" gives "a" and "|b". Quotes do not group.
  const WordCase cases[] = {
      {"as -o x.o y.s", {"as", "-o", "x.o", "y.s"}},
      {"  a \t b  ", {"a", "b"}},
      {"a\\ b", {"a b"}},
      {"a\\%b", {"a%b"}},
      {"a\\|b\\\\c", {"a|b\\c"}},
      {"a\\\nb", {"a\nb"}},
      {"a | b", {"a", "|", "b"}},
      {"a| b", {"a", "|", "b"}},
      {"a|b", {"a", "|b"}},
      {"say \"hi there\" 'x'", {"say", "\"hi", "there\"", "'x'"}},
      {"cr\r", {"cr\r"}},
      // A backslash with nothing after it stays an ordinary character.
      {"end\\", {"end\\"}},
      {"", {}},
  };
  for (const WordCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from an empty buffer, so words left by the previous one cannot show up in
    // its result.
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

TEST_F(ExpandTest, LiteralTextIsOneWordWhateverItHolds) {
  // With LITERAL_TEXT the blank, "%", line feed, "|" and backslash all lose their meaning: no line
  // is run and the text arrives unchanged as one word.
  ASSERT_EQ(expand_spec(keep("a %b\n|\\ \t"), LITERAL_TEXT), 0);
  EXPECT_TRUE(recorded_lines.empty());
  EXPECT_EQ(words(), (Words{"a %b\n|\\ \t"}));
}

struct LineCase {
  const char *spec;
  bool with_pipe;
  Lines expected;
};

TEST_F(ExpandTest, LineFeedsRunLinesAndPipesJoinUnderPipe) {
  // A word still open when the spec ends is not run: "ld foo" runs just "ld", because no blank or
  // line feed finished "foo". A "|" at the end of a line is dropped without the pipe switch and
  // joins the next line with it.
  const LineCase cases[] = {
      {"as -o x.o y.s\n", false, {{"as", "-o", "x.o", "y.s"}}},
      {"\n\n", false, {}},
      {"cpp x |\ncc y\n", false, {{"cpp", "x"}, {"cc", "y"}}},
      {"cpp x |\ncc y\n", true, {{"cpp", "x", "|", "cc", "y"}}},
      {"a | b\n", false, {{"a", "|", "b"}}},
      {"a|b\n", false, {{"a", "|b"}}},
      // An escaped "|" is an ordinary character, even as a whole word: it
      // neither separates commands nor ends a line's pipeline.
      {"a \\| b\n", false, {{"a", "'|'", "b"}}},
      {"cpp x \\|\ncc y\n", false, {{"cpp", "x", "'|'"}, {"cc", "y"}}},
      // The end of the spec runs what is left, without a trailing "|".
      {"cpp x |", false, {{"cpp", "x"}}},
      {"cpp x |\n", true, {{"cpp", "x"}}},
      {"a\nb", false, {{"a"}}},
      {"ld foo", false, {{"ld"}}},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.spec);
    if (c.with_pipe) {
      set_switches({{"c", {}}, {"pipe", {}}});
    } else {
      // "pipeline" begins with "pipe", so these cases also show that a longer name does not turn
      // on joining.
      set_switches({{"c", {}}, {"pipeline", {}}});
    }
    recorded_lines.clear();
    EXPECT_EQ(run_spec(keep(c.spec)), 0);
    EXPECT_EQ(recorded_lines, c.expected);
    // Slot 1 holds the pipe or pipeline switch. The && binds tighter than ?:, so 1 is expected
    // when the pipe switch is given and the spec contains a "|".
    EXPECT_EQ(switch_table[1].validated, c.with_pipe && std::strchr(c.spec, '|') ? 1 : 0);
  }
}

TEST_F(ExpandTest, AnUnfinishedWordIsDroppedByTheNextRun) {
  // "foo" is left unfinished here; if it survived, the next run would not record a plain "x".
  EXPECT_EQ(run_spec("ld foo"), 0);
  EXPECT_EQ(run_spec("x\n"), 0);
  EXPECT_EQ(recorded_lines, (Lines{{"ld"}, {"x"}}));
}

TEST_F(ExpandTest, AFailedLineStopsTheSpec) {
  // The runner still records the line it fails, so "x" appears and "y" is never reached. The spec
  // without a line feed below checks that the run made at the end of a spec passes on its failure
  // too.
  runner_status = -1;
  EXPECT_EQ(run_spec("x\ny\n"), -1);
  EXPECT_EQ(recorded_lines, (Lines{{"x"}}));
  recorded_lines.clear();
  EXPECT_EQ(run_spec("x "), -1);
  EXPECT_EQ(recorded_lines, (Lines{{"x"}}));
}

TEST_F(ExpandTest, BufferDoublesAndKeepsANullAfterTheLastArgument) {
  // One slot is kept for the closing null: nine arguments plus the null fill the 10 slots, and the
  // tenth argument forces growth to 20.
  EXPECT_EQ(arg_buffer.capacity, 10);
  for (int i = 0; i < 9; ++i) {
    push_arg(keep(std::to_string(i)));
  }
  EXPECT_EQ(arg_buffer.capacity, 10);
  push_arg("9");
  EXPECT_EQ(arg_buffer.capacity, 20);
  for (int i = 10; i < 100; ++i) {
    push_arg(keep(std::to_string(i)));
  }
  ASSERT_EQ(arg_buffer.count, 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(arg_buffer.items[i], std::to_string(i));
  }
  EXPECT_EQ(arg_buffer.items[100], nullptr);
  reset_arg_buffer();
  EXPECT_EQ(arg_buffer.count, 0);
  // An emptied buffer is still a ready (empty) argument vector.
  EXPECT_EQ(arg_buffer.items[0], nullptr);
}

TEST_F(ExpandTest, PushArgRecordsTemporaries) {
  push_arg("plain");
  push_arg("t1", ARG_DELETE_ALWAYS);
  push_arg("t2", ARG_DELETE_ON_FAILURE);
  push_arg("t3", ARG_DELETE_ALWAYS | ARG_DELETE_ON_FAILURE);
  EXPECT_FALSE(list_holds(always_delete_list, "plain"));
  EXPECT_FALSE(list_holds(failure_delete_list, "plain"));
  EXPECT_TRUE(list_holds(always_delete_list, "t1"));
  EXPECT_FALSE(list_holds(failure_delete_list, "t1"));
  EXPECT_FALSE(list_holds(always_delete_list, "t2"));
  EXPECT_TRUE(list_holds(failure_delete_list, "t2"));
  EXPECT_TRUE(list_holds(always_delete_list, "t3"));
  EXPECT_TRUE(list_holds(failure_delete_list, "t3"));
}

TEST_F(ExpandTest, OutputWordEndedByPipeIsRecordedAndThePipeIsNot) {
  // The "|" ends the word "foo", which takes the output mark with it, so the pipe that follows
  // starts with no flags.
  EXPECT_EQ(expand_words("%w%b| cc"), (Words{"foo", "|", "cc"}));
  EXPECT_STREQ(current_input.output_names[0], "foo");
  EXPECT_TRUE(list_holds(failure_delete_list, "foo"));
  EXPECT_FALSE(list_holds(failure_delete_list, "|"));
  EXPECT_FALSE(list_holds(always_delete_list, "|"));
}

TEST_F(ExpandTest, FlagsOfAWordEndAtABlank) {
  EXPECT_EQ(expand_words("%d%wa b"), (Words{"a", "b"}));
  EXPECT_TRUE(list_holds(always_delete_list, "a"));
  EXPECT_FALSE(list_holds(always_delete_list, "b"));
  EXPECT_FALSE(list_holds(failure_delete_list, "b"));
  EXPECT_STREQ(current_input.output_names[0], "a");
}

TEST_F(ExpandTest, RunSpecStartsFromAClearState) {
  // Leaves an open word with both flags set, and the next line sets the piped state by hand.
  // run_spec has to discard all three, or "x" would inherit the delete flag.
  expand("%d%wpending");
  word_in_progress.piped_input = true;
  EXPECT_EQ(run_spec("x\n"), 0);
  EXPECT_EQ(recorded_lines, (Lines{{"x"}}));
  EXPECT_FALSE(list_holds(always_delete_list, "x"));
  EXPECT_FALSE(word_in_progress.piped_input);
}

TEST_F(ExpandTest, NestingDeeperThanTheLimitIsFatal) {
  set_switches({{"c", {}}});
  std::string deep;
  for (int i = 0; i < 250; ++i) {
    deep += "%{c:";
  }
  deep += "x" + std::string(250, '}');
  // The braces balance, so depth alone causes the exit. The death test runs the statement in a
  // child process, leaving this process's state usable for the shallow spec below.
  EXPECT_EXIT(run_spec(deep.c_str()), ::testing::ExitedWithCode(1),
              "spec nesting is deeper than 200 levels");
  std::string shallow;
  for (int i = 0; i < 100; ++i) {
    shallow += "%{c:";
  }
  shallow += "x" + std::string(100, '}');
  EXPECT_EQ(expand_words(shallow), (Words{"x"}));
}

// The check a line goes through before it starts, on the words alone: the
// marked words and the word after each option that names a written file are
// compared with the files read (not a linker word), and only a regular file
// can match, as written or under another name.
TEST_F(ExpandTest, OverwriteCheckComparesWrittenWordsWithTheFilesRead) {
  std::filesystem::path dir = temp_dir() / "overwrite";
  std::filesystem::create_directories(dir);
  std::string source = (dir / "a.c").string();
  std::string soname = (dir / "prog").string();
  std::string link = (dir / "link.c").string();
  std::ofstream(source) << "int a;\n";
  std::ofstream(soname) << "#kiv:executable\n";
  // create_symlink throws if the path already exists, so a link left by an interrupted run has to
  // go first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(source, link);
  inputs = {{source.c_str(), nullptr}, {soname.c_str(), "*"}, {"/dev/null", "c"}, {nullptr, nullptr}};
  // Points into the vector's storage, so growing inputs afterwards would leave input_list
  // dangling. The count leaves out the closing null entry.
  input_list = inputs.data();
  input_count = 3;
  index_command_line();
  forget_input_identities();

  // Hides the namespace's LineCase inside this test. The marked numbers are indexes into words,
  // and overwritten is the path as the command spells it, or null when nothing matches.
  struct LineCase {
    std::vector<const char *> words;
    std::vector<int32_t> marked;
    const char *overwritten;
  };
  // The cases keep raw pointers into these strings, so they must outlive the table.
  std::string joined_o = "-o" + source;
  std::string joined_mf = "-MF" + link;
  std::string long_output = "--output=" + source;
  // An option's value may be joined or separate: "-o" directly followed by the source path reports
  // just the path. The symlink matches the source but is reported under its own name. An index
  // past the end, an empty value, "-" and an option with no word after it all match nothing.
  const LineCase cases[] = {
      {{"as", joined_o.c_str()}, {}, source.c_str()},
      {{"cpp", joined_mf.c_str()}, {}, link.c_str()},
      {{"ld", long_output.c_str()}, {}, source.c_str()},
      {{"ld", "--output", source.c_str()}, {}, source.c_str()},
      {{"ld", "-o", ""}, {}, nullptr},
      {{"ld", "-o", soname.c_str()}, {}, nullptr},
      {{"ld", "-o", soname.c_str()}, {2}, nullptr},
      {{"cpp", source.c_str(), "-MD", source.c_str()}, {}, source.c_str()},
      {{"cpp", "-MF", link.c_str()}, {}, link.c_str()},
      {{"cproper", "-aux-info", source.c_str()}, {}, source.c_str()},
      {{"as", "-o", link.c_str()}, {2}, link.c_str()},
      {{"as", link.c_str()}, {1}, link.c_str()},
      {{"as", link.c_str()}, {5}, nullptr},
      {{"cpp", "-o", "/dev/null", "-MD", "/dev/null"}, {2}, nullptr},
      {{"cpp", "-o", "-", source.c_str(), "-MD"}, {}, nullptr},
      {{"cpp", "-dumpbase", source.c_str()}, {}, nullptr},
  };
  for (const LineCase &c : cases) {
    const char *found =
        overwritten_input(c.words.data(), static_cast<int32_t>(c.words.size()), c.marked).written;
    // A null pointer cannot be made into a std::string, so "(none)" stands for no match on both
    // sides. The message reads words[1], so every case needs at least two words.
    EXPECT_EQ(found ? std::string(found) : "(none)", c.overwritten ? c.overwritten : "(none)")
        << c.words[0] << " " << c.words[1];
  }
  std::filesystem::remove_all(dir);
  forget_input_identities();
}

}  // namespace
}  // namespace interp_test
