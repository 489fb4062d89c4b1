/*
 * Checks what spec escapes such as %b, %g or %k turn into, by setting driver globals (switches,
 * inputs, prefixes, version, program name) and expanding short spec texts against them.
 * expand_words gives the words in the argument buffer, expand the bare status, and run_spec runs
 * whole command lines, which land in recorded_lines. The buffer, the temporary-name slots and the
 * delete lists outlast one expansion, so cases reset the buffer, and some steps build on what an
 * earlier one left. A failing %e returns -1, whereas a malformed escape ends the process with
 * status 1 and needs a death test.
 */
#include "interp_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace interp_test {
namespace {

namespace fs = std::filesystem;
using EscapesTest = InterpTest;

struct EscapeCase {
  const char *text;
  Words expected;
  // Switches the suffix that %O adds from .o to .obj.
  bool zomf = false;
  const char *version = "2.8.1";
};

TEST_F(EscapesTest, TextEscapes) {
  // In the version rows %v1 takes the first number and %v2 the second: "kiv-3.4-beta" gives 3 and
  // 4, and "2." gives 2 and an empty text. A version such as "x2.8" is fatal instead and is tried
  // in MalformedEscapesStopTheDriver.
  const EscapeCase cases[] = {
      {"%i", {default_input}},
      {"%b", {"foo"}},
      {"%b.o", {"foo.o"}},
      {"%%", {"%"}},
      {"a%%b", {"a%b"}},
      {"x%O", {"x.o"}},
      {"x%O", {"x.obj"}, true},
      {"-D__TAVC__=%v1 -D__TAVC_MINOR__=%v2", {"-D__TAVC__=2", "-D__TAVC_MINOR__=8"}},
      {"%v1 %v2", {"2", "7"}, false, "2.7.2"},
      {"%v1 %v2", {"10", "25"}, false, "10.25"},
      {"%v1 %v2", {"3", "4"}, false, "kiv-3.4-beta"},
      {"%v1", {"12"}, false, "12 extra"},
      {"-DMINOR=%v2 -DMAJOR=%v1", {"-DMINOR=", "-DMAJOR=2"}, false, "2."},
      {"%v9", {"2"}},
      {"a%|b", {"ab"}},
      {"a%*b", {"a", "b"}},
      {"%{c:%*}", {}},
  };
  for (const EscapeCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Words pushed by an earlier expansion stay in the buffer and would show up in front of this
    // case's result.
    reset_arg_buffer();
    zomf_given = c.zomf;
    run_version = c.version;
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

// "%B" names a file after the output: the last -o without its suffix, the
// directory kept; the input's base name when there is no -o or it is "-".
TEST_F(EscapesTest, OutputStemFollowsTheLastOutput) {
  struct Case {
    std::initializer_list<SwitchText> switches;
    const char *input;
    Words expected;
  };
  // A suffix starts at the last dot of the last path component, and not at its first character:
  // "x.tar.o" loses just ".o", while "obj.dir/noext" and "obj/.hidden" lose nothing. A joined
  // -oFILE counts the same as a separate one, so the later of the two wins whichever form it has.
  const Case cases[] = {
      {{{"c", {}}, {"o", {"obj/a.o"}}}, "src/a.c", {"obj/a.d"}},
      {{{"oobj/b.obj", {}}}, "a.c", {"obj/b.d"}},
      {{{"o", {"first.o"}}, {"o", {"second.o"}}}, "a.c", {"second.d"}},
      {{{"o", {"first.o"}}, {"odir/joined.o", {}}}, "a.c", {"dir/joined.d"}},
      {{{"o", {"obj.dir/noext"}}}, "a.c", {"obj.dir/noext.d"}},
      {{{"o", {"obj/.hidden"}}}, "a.c", {"obj/.hidden.d"}},
      {{{"o", {"x.tar.o"}}}, "a.c", {"x.tar.d"}},
      {{{"o", {"-"}}}, "src/a.c", {"a.d"}},
      {{{"o-", {}}}, "src/a.c", {"a.d"}},
      {{}, "src/a.c", {"a.d"}},
  };
  for (const Case &c : cases) {
    set_switches(c.switches);
    // The input matters even in rows with -o: "src/a.c" next to "obj/a.o" shows that the directory
    // comes from the output, while the fallback rows drop the input's directory.
    set_inputs({c.input});
    select_input(0);
    reset_arg_buffer();
    EXPECT_EQ(expand_words("%B.d"), c.expected) << c.input;
  }
}

TEST_F(EscapesTest, EscapeThatAddsNothingStillMakesAnArgument) {
  // The input "dir/" has an empty base name, so %b adds no characters, yet the word it stands in
  // is still pushed as an empty argument. Dropping it would shift the arguments after it.
  set_inputs({"dir/"});
  select_input(0);
  EXPECT_EQ(expand_words("a %b c"), (Words{"a", "", "c"}));
}

TEST_F(EscapesTest, GeneratedNamesShareByKeyAndAreDeletedAtTheEnd) {
  ASSERT_EQ(run_spec("cpp %i %g.i\ncproper %g.i -o %g.s\n"), 0);
  ASSERT_EQ(recorded_lines.size(), 2u);
  // The recorded line is "cpp", the input, the name, so index 2 is the %g.i name; in the second
  // line the same name is word 1 and the %g.s name is word 3.
  const std::string i_name = recorded_lines[0][2];
  const std::string s_name = recorded_lines[1][3];
  EXPECT_EQ(recorded_lines[1][1], i_name);
  EXPECT_NE(i_name, s_name);
  // The text after %g is a key that picks the slot and is not written into the temporary name.
  EXPECT_EQ(i_name.find(".i"), std::string::npos);
  // rfind with position 0 is a test for a prefix: the name must begin with the temporary
  // directory.
  EXPECT_EQ(i_name.rfind(temp_dir().string(), 0), 0u) << i_name;
  EXPECT_TRUE(list_holds(always_delete_list, i_name));
  EXPECT_TRUE(list_holds(always_delete_list, s_name));
  EXPECT_FALSE(list_holds(failure_delete_list, i_name));

  // A second input in the same run gets the same "%g.s" name.
  set_inputs({default_input.c_str(), "bar.c"});
  select_input(1);
  ASSERT_EQ(run_spec("as %g.s\n"), 0);
  EXPECT_EQ(recorded_lines.back()[1], s_name);
}

TEST_F(EscapesTest, SaveTempsUsesTheBaseNameAndDeletesNothing) {
  keep_temps = true;
  ASSERT_EQ(run_spec("cpp %i %g.i\ncproper %g.i -o %g.s\nas %u%O\n"), 0);
  // With temporaries kept, a key such as ".i" does become part of the name, after the input's base
  // name: %g.i gives "foo.i".
  EXPECT_EQ(recorded_lines, (Lines{{"cpp", default_input, "foo.i"},
                                   {"cproper", "foo.i", "-o", "foo.s"},
                                   {"as", "foo.o"}}));
  EXPECT_EQ(always_delete_list.head, nullptr);
  // "%d" after the escape in the same word still marks it.
  EXPECT_EQ(expand_words("%g.i%d"), (Words{"foo.i"}));
  EXPECT_TRUE(list_holds(always_delete_list, "foo.i"));
}

TEST_F(EscapesTest, PerUseNamesAndTheLatestOfAKey) {
  // The results by index are two %u names of the key %O, the %U that repeats the latest of them, a
  // %U with the new key ".x", a %g of the first key, and a %u with an empty key.
  Words w = expand_words("%u%O %u%O %U%O %U.x %g%O %u_y");
  ASSERT_EQ(w.size(), 6u);
  EXPECT_NE(w[0], w[1]);
  // %U repeats the second %u%O, not the first.
  EXPECT_EQ(w[2], w[1]);
  // No %u.x came before, so %U.x has nothing to repeat and gets a name of its own.
  EXPECT_NE(w[3], w[0]);
  EXPECT_NE(w[3], w[1]);
  // "%g" slots never match "%u" slots of the same key.
  EXPECT_NE(w[4], w[1]);
  EXPECT_NE(w[4], w[3]);
  // "_" ends the key (here empty) and stays in the word.
  ASSERT_GE(w[5].size(), 2u);
  EXPECT_EQ(w[5].substr(w[5].size() - 2), "_y");
  EXPECT_TRUE(os_name_exists(w[0].c_str()));  // reserved at once
  reset_arg_buffer();
  // Resetting the argument buffer leaves the name slots alone, so %U still finds the name made
  // before it.
  EXPECT_EQ(expand_words("%U%O"), (Words{w[1]}));
}

TEST_F(EscapesTest, OneSpecRunMakesAtMostAThousandTemporaryFiles) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) {
    thousand += "%u ";
  }
  // The count starts afresh with every run of a spec.
  EXPECT_EQ(run_spec(keep(thousand)), 0);
  EXPECT_EQ(run_spec(keep(thousand)), 0);
  // One more than the limit is fatal. The run happens in a child process, so the exit does not end
  // the test program.
  EXPECT_EXIT(run_spec(keep(thousand + "%u ")), ::testing::ExitedWithCode(1),
              "^kiv: spec asks for more than 1000 temporary files\n$");
}

TEST_F(EscapesTest, AssemblerOutputIsTemporaryOutputAndFailureFile) {
  Words w = expand_words("%d%w%u%O");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(list_holds(always_delete_list, w[0]));
  EXPECT_TRUE(list_holds(failure_delete_list, w[0]));
  // %w makes the finished word the output name of the current input, which later steps read from
  // there.
  EXPECT_EQ(std::string(current_input.output_names[0]), w[0]);

  reset_arg_buffer();
  // Emptying the lists drops the records of the first half without deleting a file, so the checks
  // below see entries of the second half alone.
  always_delete_list.head = nullptr;
  failure_delete_list.head = nullptr;
  keep_temps = true;
  EXPECT_EQ(expand_words("%d%w%u%O"), (Words{"foo.o"}));
  EXPECT_STREQ(current_input.output_names[0], "foo.o");
  EXPECT_TRUE(list_holds(failure_delete_list, "foo.o"));
  // Here %d stands before the name escape and the kept file stays off the always list. In
  // SaveTempsUsesTheBaseNameAndDeletesNothing a %d after %g.i puts the name on it, so the order
  // within the word matters.
  EXPECT_FALSE(list_holds(always_delete_list, "foo.o"));
}

TEST_F(EscapesTest, OutputNamesArePushedAheadOfTheWordInProgress) {
  set_inputs({"a.c", "b.c", "c.c"});
  outputs[0] = "a.o";
  outputs[1] = nullptr;  // not compiled yet
  outputs[2] = "b.o";
  // When %o is reached, "x" is still unfinished. The output names go in as whole arguments before
  // it, the null one is skipped, and "y" then completes "xy".
  EXPECT_EQ(expand_words("x%oy"), (Words{"a.o", "b.o", "xy"}));
}

TEST_F(EscapesTest, PassThroughListsGiveOneArgumentPerEntry) {
  asm_passthrough = {"-a", "-b", "two words"};
  cpp_passthrough = {"-dM"};
  // An entry is pushed as it is, so "two words" is not split at its blank.
  EXPECT_EQ(expand_words("as %Y %Z"), (Words{"as", "-a", "-b", "two words", "-dM"}));
}

TEST_F(EscapesTest, RecordedOptionsAreKeptOnceAndADuplicateEndsItsLevel) {
  set_switches({{"c", {}}});
  // The first -lfoo is new, so expansion goes on and "a" follows. The recorded options outlast the
  // buffer resets below.
  EXPECT_EQ(expand_words("%x{-lfoo}a"), (Words{"a"}));
  reset_arg_buffer();
  // -lfoo is already recorded, which ends the whole text: neither "b" nor "c" comes out.
  EXPECT_EQ(expand_words("%x{-lfoo}b c"), (Words{}));
  // Inside a group the duplicate ends just the group's body, so "in" is lost and "out" remains.
  EXPECT_EQ(expand_words("%{c:%x{-lfoo}in}out"), (Words{"out"}));
  reset_arg_buffer();
  EXPECT_EQ(expand_words("%x{-lbar}%X"), (Words{"-lfoo", "-lbar"}));
  // Three uses of -lfoo left one entry; -lbar is the other.
  EXPECT_EQ(escapes_state.x_options.size(), 2u);
}

TEST_F(EscapesTest, FailureGroupRecordsItsLastWord) {
  set_switches({{"o", {"out.o"}}});
  // %W{o*} adds two words, "-o" and "out.o", and the last one is taken as the file to delete on
  // failure.
  EXPECT_EQ(expand_words("cc %W{o*} x"), (Words{"cc", "-o", "out.o", "x"}));
  EXPECT_TRUE(list_holds(failure_delete_list, "out.o"));
  EXPECT_FALSE(list_holds(failure_delete_list, "-o"));
  EXPECT_FALSE(list_holds(always_delete_list, "out.o"));

  reset_arg_buffer();
  failure_delete_list.head = nullptr;
  // A group that adds nothing must not take the word before it for its own, so "before" has to
  // stay off the failure list.
  push_arg("before");
  EXPECT_EQ(expand_words("%W{Zdll}"), (Words{"before"}));
  EXPECT_EQ(failure_delete_list.head, nullptr);

  set_switches({{"c", {}}});
  runner_status = -1;
  // The line feed inside the group runs the line "x". Its failing status comes out through the
  // group and stops the expansion.
  EXPECT_EQ(expand("%W{c:x\n}after"), -1);
}

TEST_F(EscapesTest, LibraryDirectoriesFromTheStartfilePrefixes) {
  const fs::path root = temp_dir() / "libdirs";
  fs::remove_all(root);
  const fs::path only_st = root / "one" / "lib";
  const fs::path full = root / "two" / "lib";
  fs::create_directories(only_st / "st");
  // This also creates the "2.8.1" directory itself, which is why it appears without "st" in both
  // expected lists.
  fs::create_directories(full / "i386-unknown-vyx" / "2.8.1" / "st");
  fs::create_directories(full / "st");
  const std::string p1 = only_st.string() + styled_separator;
  const std::string p2 = full.string() + styled_separator;
  const std::string m = styled("i386-unknown-vyx\\2.8.1\\");

  // A prefix whose directory does not exist adds no option. The entries are built from last to
  // first because each one points to its successor.
  PrefixEntry missing{keep(root.string() + styled("\\none\\")), nullptr, nullptr};
  PrefixEntry second{p2.c_str(), &missing, nullptr};
  PrefixEntry first{p1.c_str(), &second, nullptr};
  startfile_prefixes.head = &first;
  startfile_prefixes.tail = nullptr;

  multilib_subdir = "st";
  // For each prefix the multilib directories come first, then the plain ones, and within each pair
  // the machine and version directory leads. The first prefix has no such directory and gives two
  // options, the second gives four. An option naming a directory without "st" loses the prefix's
  // closing separator.
  EXPECT_EQ(expand_words("%D"), (Words{"-L" + p1 + "st", "-L" + only_st.string(),
                                       "-L" + p2 + m + "st", "-L" + p2 + "st",
                                       "-L" + p2 + styled("i386-unknown-vyx\\2.8.1"),
                                       "-L" + full.string()}));

  reset_arg_buffer();
  multilib_subdir = nullptr;
  // Without a multilib directory just the plain ones remain. The first option joins the unfinished
  // word "x", unlike the names of %o, which are pushed ahead of it.
  EXPECT_EQ(expand_words("x%D"),
            (Words{"x-L" + only_st.string(), "-L" + p2 + styled("i386-unknown-vyx\\2.8.1"),
                   "-L" + full.string()}));
  fs::remove_all(root);
}

TEST_F(EscapesTest, IncludeDirectories) {
  exec_prefix_from_env = "\\k\\i386-unknown-vyx\\2.8.1\\";
  PrefixEntry include{"\\b\\include", nullptr, nullptr};
  include_prefixes.head = &include;
  include_prefixes.tail = nullptr;
  // The two halves are independent options: the environment's prefix is passed with its closing
  // separator kept, and each include prefix follows after "-isystem".
  EXPECT_EQ(expand_words("%I"), (Words{"-iprefix", "\\k\\i386-unknown-vyx\\2.8.1\\", "-isystem",
                                       "\\b\\include"}));
  reset_arg_buffer();
  exec_prefix_from_env = nullptr;
  include_prefixes.head = nullptr;
  EXPECT_EQ(expand_words("%I"), (Words{}));
}

TEST_F(EscapesTest, ErrorEscapeReportsItsLineAndFailsTheSpec) {
  testing::internal::CaptureStderr();
  // The message is the rest of the line. The "a" before it is never run as a command, and the line
  // "b" is not reached.
  EXPECT_EQ(run_spec("a %e-Zso requires -Zsys\nb\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: -Zso requires -Zsys\n");
  EXPECT_TRUE(recorded_lines.empty());

  set_switches({{"Zdll", {}}, {"Zexe", {}}});
  testing::internal::CaptureStderr();
  // The message inside a group stops at the group's brace, so "after" is not part of it. Its
  // percent signs are printed as they stand, neither expanded as escapes nor read as a format.
  EXPECT_EQ(run_spec("%{Zdll:%{Zexe:%e100% %s sure}} after\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: 100% %s sure\n");
  EXPECT_TRUE(recorded_lines.empty());
}

TEST_F(EscapesTest, PipeDashOnTheSecondLineOfAPipeline) {
  set_switches({{"pipe", {}}});
  ASSERT_EQ(run_spec("cpp %| |\ncc %|\n"), 0);
  // On the first line %| adds nothing, since that command reads no pipe; on the second it becomes
  // "-". The two commands reach the runner as one line with "|" between them.
  EXPECT_EQ(recorded_lines, (Lines{{"cpp", "|", "cc", "-"}}));
  recorded_lines.clear();
  set_switches({});
  ASSERT_EQ(run_spec("cpp %| |\ncc %|\n"), 0);
  // Without -pipe the bar is dropped, each line runs by itself and %| adds nothing on either.
  EXPECT_EQ(recorded_lines, (Lines{{"cpp"}, {"cc"}}));
}

TEST_F(EscapesTest, LookedUpWordsComeFromTheStartfilePrefixes) {
  const fs::path dir = temp_dir() / "startfiles";
  fs::create_directories(dir / "st");
  std::FILE *f = std::fopen((dir / "crt0.o").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string prefix = dir.string() + styled_separator;
  PrefixEntry entry{prefix.c_str(), nullptr, nullptr};
  startfile_prefixes.head = &entry;
  startfile_prefixes.tail = nullptr;
  // %s looks the finished word up in the startfile prefixes. crt0.o exists there and gets the
  // prefix; nosuch.o is found nowhere and stays as it was written.
  Words w = expand_words("crt0%O%s nosuch%O%s");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], prefix + "crt0.o");
  EXPECT_EQ(w[1], "nosuch.o");
  fs::remove_all(dir);
}

// "%M": the targets of -MT and -MQ in command-line order, each after "-MT";
// a -MQ target quoted as make reads it (the quoting clang-cpp-14 gives).
TEST_F(EscapesTest, MakeTargetsInCommandLineOrderWithMQQuoted) {
  struct Case {
    std::initializer_list<SwitchText> switches;
    Words expected;
  };
  // For -MQ a dollar sign is doubled, and a blank, tab or hash gets a backslash. Backslashes
  // directly before a blank are doubled as well, so one becomes three and two become five, but
  // before a hash they are kept: one becomes two. Other characters, a closing backslash among
  // them, are left alone. An empty target still gives a pair of words, while a switch without an
  // argument gives none.
  const Case cases[] = {
      {{}, {}},
      {{{"MQ", {"a$b"}}}, {"-MT", "a$$b"}},
      {{{"MT", {"a$b"}}}, {"-MT", "a$b"}},
      {{{"MQ", {"a b"}}, {"MQ", {"a#b"}}, {"MQ", {"a\\b"}}}, {"-MT", "a\\ b", "-MT", "a\\#b", "-MT", "a\\b"}},
      {{{"MQ", {"a\\ b"}}}, {"-MT", "a\\\\\\ b"}},
      {{{"MQ", {"a\\\\ b"}}}, {"-MT", "a\\\\\\\\\\ b"}},
      {{{"MQ", {"a\\#b"}}}, {"-MT", "a\\\\#b"}},
      {{{"MQ", {"a\tb"}}}, {"-MT", "a\\\tb"}},
      {{{"MQ", {"a$$b"}}}, {"-MT", "a$$$$b"}},
      {{{"MQ", {"x%y:z*\\"}}}, {"-MT", "x%y:z*\\"}},
      {{{"MQ", {"a"}}, {"MD", {}}, {"MT", {"b"}}, {"MQc$", {}}, {"MTd$", {}}},
       {"-MT", "a", "-MT", "b", "-MT", "c$$", "-MT", "d$"}},
      {{{"MQ", {""}}}, {"-MT", ""}},
      {{{"MQ", {}}, {"MF", {"x.d"}}, {"M", {}}}, {}},
  };
  for (const Case &c : cases) {
    set_switches(c.switches);
    reset_arg_buffer();
    EXPECT_EQ(expand_words("%M"), c.expected);
  }
  set_switches({{"MT", {"t"}}, {"MQ", {"q"}}});
  reset_arg_buffer();
  // %<MT takes that switch away before %M reads the list, so one target is left.
  EXPECT_EQ(expand_words("%<MT %M"), (Words{"-MT", "q"}));
  EXPECT_EQ(switches[1].validated, 1);
}

// "%T{X}": X only while standard error is a terminal whose TERM shows
// colours; tried on a pseudo-terminal put in the place of descriptor 2.
TEST_F(EscapesTest, TerminalGroupHoldsOnAColourTerminalOnly) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const char *saved_term = std::getenv("TERM");
  // The value is copied because the pointer from getenv may not survive the changes to TERM made
  // in the loop.
  std::string restore_term = saved_term ? std::string("TERM=") + saved_term : "";
  struct Case {
    bool on_terminal;
    const char *term;  // null: unset
    Words expected;
  };
  const Case cases[] = {
      {true, "xterm-256color", {"a", "-fcolor-diagnostics", "b"}},
      {true, "dumb", {"a", "b"}},
      {true, "", {"a", "b"}},
      {true, nullptr, {"a", "b"}},
      {false, "xterm", {"a", "b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + (c.on_terminal ? " on a terminal" : ""));
    if (c.term) {
      os_put_env(const_cast<char *>(keep(std::string("TERM=") + c.term)));
    } else {
      os_unset_env("TERM");
    }
    // Buffered text has to go out through the old descriptor before another one takes its place.
    std::fflush(stderr);
    int saved_stderr = dup(2);
    if (c.on_terminal) {
      dup2(terminal, 2);
    }
    reset_arg_buffer();
    Words got = expand_words("a %T{-fcolor-diagnostics %{c:-c}}b");
    // Descriptor 2 is put back before the check, so one case cannot affect the next.
    dup2(saved_stderr, 2);
    close(saved_stderr);
    EXPECT_EQ(got, c.expected);
  }
  if (saved_term) {
    os_put_env(const_cast<char *>(keep(restore_term)));
  } else {
    os_unset_env("TERM");
  }
  close(terminal);
  close(master);
}

// "%y{RULES}": each -Wa, word through the first rule that names it.
TEST_F(EscapesTest, AssemblerWordsThroughRules) {
  const char *rules =
      "%y{--noexecstack:--no-exec-stack;--64:%{m32:%e--64 under -m32};-W:--no-warn;--no-warn;"
      "--compress-debug-sections*:--compress-debug-sections%*;-I,*:-I %*;--version;*:%*}";
  struct Case {
    std::vector<const char *> words;
    Words expected;
  };
  // With no -m32 the rule for --64 has an empty result and the word vanishes. Results of named
  // rules are given once: -W and --no-warn both lead to --no-warn, which appears a single time.
  // Words that reach the final "*" rule keep their repeats, as --other does. The "-I,*" rule takes
  // the following word too, and a last -I with none after it still comes out.
  const Case cases[] = {
      {{}, {"as"}},
      {{"--noexecstack"}, {"as", "--no-exec-stack"}},
      {{"--64"}, {"as"}},
      {{"--compress-debug-sections", "--compress-debug-sections=zlib"},
       {"as", "--compress-debug-sections", "--compress-debug-sections=zlib"}},
      {{"-I", "inc", "-I", "other", "-I"}, {"as", "-I", "inc", "-I", "other", "-I"}},
      {{"--noexecstack", "--noexecstack", "-W", "--no-warn", "--version"},
       {"as", "--no-exec-stack", "--no-warn", "--version"}},
      {{"two words", "--other", "--other"}, {"as", "two words", "--other", "--other"}},
  };
  set_switches({{"c", {}}});
  for (const Case &c : cases) {
    asm_passthrough = c.words;
    reset_arg_buffer();
    EXPECT_EQ(expand_words(std::string("as ") + rules), c.expected);
  }

  set_switches({{"m32", {}}});
  asm_passthrough = {"--64"};
  testing::internal::CaptureStderr();
  // The switch now turns the same --64 rule into an error, which stops the line from inside the
  // rule.
  EXPECT_EQ(run_spec(keep(std::string("as ") + rules + "\n")), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: --64 under -m32\n");

  asm_passthrough = {"--noexecstack", "--32"};
  testing::internal::CaptureStderr();
  // This list has no "*" rule, so a word that matches no rule is an error: --noexecstack passes
  // and --32 is refused.
  EXPECT_EQ(run_spec("cc %y{--noexecstack:-mnoexecstack} x\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kiv: unsupported argument `--32' to option `-Wa,'\n");
  EXPECT_TRUE(recorded_lines.empty());
}

// "%N{TEXT:BODY}" tests the name kiv was run under: argv[0] after its last
// separator, less a ".exe", ends with TEXT ("!": does not).
TEST_F(EscapesTest, NameGroupTestsTheEndOfTheNameRunUnder) {
  struct Case {
    const char *name;
    const char *text;
    Words expected;
  };
  const Case cases[] = {
      {"kiv++", "%N{++:-lc++} -lc", {"-lc++", "-lc"}},
      {"kiv", "%N{++:-lc++} -lc", {"-lc"}},
      {"c++", "%N{++:cxx}", {"cxx"}},
      {"x86_64-linux-gnu-kiv++", "%N{++:cxx}%N{!++:c}", {"cxx"}},
      {"kiv++.exe", "%N{++:cxx}", {"cxx"}},
      {"KIV++.EXE", "%N{++:cxx}", {"cxx"}},
      {"kiv.exe", "%N{!++:c}", {"c"}},
      // Only the end counts, and only a whole ".exe" is left off.
      {"kiv++-14", "%N{++:cxx}%N{!++:c}", {"c"}},
      {"++kiv", "%N{++:cxx}%N{!++:c}", {"c"}},
      {".exe", "%N{.exe:x}", {"x"}},
      {"kiv++exe", "%N{++:cxx}%N{!++:c}", {"c"}},
      // An empty TEXT ends every name; "!" of it none.
      {"kiv", "%N{:all}%N{!:none}", {"all"}},
      {"", "%N{++:cxx}%N{!++:c}", {"c"}},
      // The body is spec text: groups, blanks, a word going on around it.
      {"kiv++", "-l%N{++:c++%{c:-c}} x%N{++: a b }y", {"-lc++-c", "x", "a", "b", "y"}},
      {"kiv++", "%N{++:%N{!kiv++:no}%N{kiv++:{nested}}}", {"{nested}"}},
  };
  // One body holds a group that depends on -c, so the switch must be set for "-lc++-c" to come
  // out.
  set_switches({{"c", {}}});
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    program_name = c.name;
    reset_arg_buffer();
    EXPECT_EQ(expand_words(c.text), c.expected);
  }
}

TEST_F(EscapesTest, NameGroupStopsTheSpecWhenItsBodyFails) {
  program_name = "kiv++";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(expand("%N{++:%e-m32 has no C++ library}after"), -1);
  // Messages start with the name kiv was run under, here "kiv++".
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kiv++: -m32 has no C++ library\n");
  reset_arg_buffer();
  program_name = "kiv";
  // When the name does not match, the body is skipped unexpanded, so its %e does not fire.
  EXPECT_EQ(expand_words("%N{++:%e-m32 has no C++ library}after"), (Words{"after"}));
}

// "%k{S:KINDS:X}": each kind on or off by the last of its names in the
// comma lists of -S and of its opposite, in command-line order.
TEST_F(EscapesTest, ListOptionsByTheLastNameOfEachKind) {
  // Two kinds, separated by a semicolon, each with the names that switch it. "undefined" and "all"
  // belong to both, while "vptr" and "null" switch one each.
  const char *kinds = "vptr,undefined,all;null,undefined,all";
  struct Case {
    std::initializer_list<SwitchText> switches;
    Words on;  // of "%k{fsanitize=:KINDS:on}" and its "!" form
  };
  // The group holds while at least one kind is on. After -fsanitize=undefined, -fno-sanitize=vptr
  // leaves null on, but -fno-sanitize=vptr,null turns off both. -fsanitize-recover= is a different
  // option and is not counted.
  const Case cases[] = {
      {{}, {"off"}},
      {{{"fsanitize=address", {}}}, {"off"}},
      {{{"fsanitize=vptr", {}}}, {"on"}},
      {{{"fsanitize=address,undefined", {}}}, {"on"}},
      {{{"fsanitize=undefined", {}}, {"fno-sanitize=vptr,null", {}}}, {"off"}},
      {{{"fsanitize=undefined", {}}, {"fno-sanitize=vptr", {}}}, {"on"}},
      {{{"fno-sanitize=undefined", {}}, {"fsanitize=null", {}}}, {"on"}},
      {{{"fsanitize=null", {}}, {"fno-sanitize=all", {}}}, {"off"}},
      {{{"fsanitize=null", {}}, {"fno-sanitize=all", {}}, {"fsanitize=undefined", {}}}, {"on"}},
      {{{"fsanitize=vptr,", {}}}, {"on"}},
      {{{"fsanitize-recover=vptr", {}}}, {"off"}},
  };
  for (const Case &c : cases) {
    set_switches(c.switches);
    reset_arg_buffer();
    // The plain form and the "!" form are expanded together, so one word in the result also proves
    // that exactly one of them held.
    EXPECT_EQ(expand_words(std::string("%k{fsanitize=:") + kinds + ":on}%k{!fsanitize=:" + kinds +
                           ":off}"),
              c.on);
  }
  // The opposite of a "no-" option is the option without it.
  set_switches({{"fsanitize-recover=null", {}}, {"fno-sanitize-recover=undefined", {}}});
  reset_arg_buffer();
  // The last switch that names the first kind is the "no-" option with "undefined", so that kind
  // is on. No switch names vptr, so the "!" form holds as well.
  EXPECT_EQ(expand_words(
                "%k{fno-sanitize-recover=:null,undefined:off} %k{!fno-sanitize-recover=:vptr:on}"),
            (Words{"off", "on"}));
  // The text is spec text; the switches read are accepted.
  set_switches({{"fsanitize=null", {}}, {"c", {}}});
  reset_arg_buffer();
  EXPECT_EQ(expand_words("%k{fsanitize=:null:%{c:-fsanitize=null %k{fsanitize=:vptr:no}}}"),
            (Words{"-fsanitize=null"}));
  EXPECT_EQ(switches[0].validated, 1);
}

// "%k{S:NAMES}" checks the words of -S (not of its opposite) against the
// names.
TEST_F(EscapesTest, ListOptionWordsOutsideTheNamesStopTheSpec) {
  set_switches({{"fsanitize=address,undefined", {}}, {"fno-sanitize=all", {}}});
  reset_arg_buffer();
  // The check adds no word of its own. "all" is not among the names, but it stands in the opposite
  // option and is therefore let through.
  EXPECT_EQ(expand_words("%k{fsanitize=:address;vptr,undefined} x"), (Words{"x"}));
  struct Case {
    std::initializer_list<SwitchText> switches;
    const char *message;
  };
  // An empty word is refused here, be it the whole list or a gap between two commas, whereas the
  // form with a text accepts "vptr," with its closing comma.
  const Case cases[] = {
      {{{"fsanitize=address,adress", {}}},
       "kiv: unsupported argument `adress' to option `-fsanitize='\n"},
      {{{"fsanitize=", {}}}, "kiv: unsupported argument `' to option `-fsanitize='\n"},
      {{{"fsanitize=address,,address", {}}},
       "kiv: unsupported argument `' to option `-fsanitize='\n"},
  };
  for (const Case &c : cases) {
    set_switches(c.switches);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_spec("cc %k{fsanitize=:address;vptr,undefined} x\n"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  EXPECT_TRUE(recorded_lines.empty());
}

// "%j{S,T,...:X}": X when S is the last given of the switches named.
TEST_F(EscapesTest, LastOfSwitchesChoosesByCommandLineOrder) {
  struct Case {
    std::initializer_list<SwitchText> switches;
    Words expected;
  };
  // The "!" form also holds when none of the switches was given. A switch outside the list, such
  // as -fd, does not count, so -fb stays the last one before it.
  const Case cases[] = {
      {{}, {"not-a"}},
      {{{"fa", {}}}, {"a"}},
      {{{"fa", {}}, {"fb", {}}}, {"b", "not-a"}},
      {{{"fb", {}}, {"fa", {}}}, {"a"}},
      {{{"fa", {}}, {"fb", {}}, {"fc", {}}, {"fa", {}}}, {"a"}},
      {{{"fa", {}}, {"fc", {}}}, {"not-a"}},
      {{{"fb", {}}, {"fd", {}}}, {"b", "not-a"}},
  };
  for (const Case &c : cases) {
    set_switches(c.switches);
    reset_arg_buffer();
    EXPECT_EQ(expand_words("%j{fa,fb,fc:a} %j{fb,fa,fc:b} %j{!fa,fb,fc:not-a}"), c.expected);
  }
}

// "%r": a relative name below the current directory, an absolute one as it is.
TEST_F(EscapesTest, AbsoluteWordsNameTheCurrentDirectory) {
  // In the vyx style the directory is written with the driver's separator.
  std::string here = fs::current_path().string() + "/";
  if (!posix_style) {
    std::replace(here.begin(), here.end(), '/', '\\');
  }
  set_switches({{"o", {"obj/a.o"}}});
  reset_arg_buffer();
  // The current directory is put before the whole finished word, so %r%B.gcno works on
  // "obj/a.gcno". A %r with nothing after it leaves no argument.
  EXPECT_EQ(expand_words("-x %r%B.gcno %rfile %r/abs/name %r"),
            (Words{"-x", here + "obj/a.gcno", here + "file", "/abs/name"}));
}

struct FatalCase {
  const char *text;
  // Matched as a regular expression somewhere in the error output, which is why braces and plus
  // signs are escaped; rows with ^ and $ fix the whole output.
  const char *message;
  const char *version = "2.8.1";
};

TEST_F(EscapesTest, MalformedEscapesStopTheDriver) {
  const FatalCase cases[] = {
      {"x %", "^kiv: Invalid specification!  Bug in cc.\n$"},
      {"%{c:%}", "Invalid specification!  Bug in cc."},
      {"%q", "unknown spec escape `%q'"},
      {"%\nx", "^kiv: unknown spec escape: `%' followed by character code 10\n$"},
      {"%Wo*}", "`%W' must be followed by `\\{'"},
      {"%W", "`%W' must be followed by `\\{'"},
      {"%x-lfoo", "`%x' must be followed by `\\{'"},
      {"%x{-lfoo", "`%x\\{' has no closing `}'"},
      {"%v", "`%v' must be followed by a digit"},
      {"%v1", "version `x2.8' has no number for `%v'", "x2.8"},
      {"%v2", "version `2' has no number for `%v'", "2"},
      {"%v1", "version `2x.8' has no number for `%v'", "2x.8"},
      {"%v1", "version `' has no number for `%v'", ""},
      {"%T-fcolor", "`%T' must be followed by `\\{'"},
      {"%T{%{c:x}", "`%T\\{' has no closing `}'"},
      {"%y", "`%y' must be followed by `\\{'"},
      {"%y{-g:-g", "`%y\\{' has no closing `}'"},
      {"%y{:-g}", "`%y' has a rule with no word before `:'"},
      {"%N", "`%N' must be followed by `\\{'"},
      {"%N++:x}", "`%N' must be followed by `\\{'"},
      {"%N{++}", "`%N\\{\\+\\+' needs `:' and a body"},
      {"%N{!++", "`%N\\{!\\+\\+' needs `:' and a body"},
      {"%N{++:x", "`%N\\{\\+\\+' has no closing `}'"},
      {"%N{++:%{c:x}", "`%N\\{\\+\\+' has no closing `}'"},
      {"%k{:a:x}", "`%k' must name an option before `:'"},
      {"%k{fsanitize=}", "`%k' must name an option before `:'"},
      {"%k{!fsanitize=:a}", "`%k\\{!' needs a text after the kinds"},
      {"%k{fsanitize=:a:x", "`%k\\{' has no closing `}'"},
      {"%j{:x}", "`%j' must name switches before `:'"},
      {"%j{fa}", "`%j' must name switches before `:'"},
  };
  // -c must be set for "%{c:%}", or its body would be skipped and the lone percent sign never
  // read.
  set_switches({{"c", {}}});
  for (const FatalCase &c : cases) {
    SCOPED_TRACE(c.text);
    run_version = c.version;
    // Each text stops a child process of its own, so no half-expanded state reaches the next row.
    EXPECT_EXIT(run_spec(c.text), ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace interp_test
