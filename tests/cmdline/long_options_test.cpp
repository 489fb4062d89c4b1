/*
 * Checks how normalize_long_options turns long options and runtime words into the short words the
 * driver works with. Most tests are tables of words in, words out and the exact text on standard
 * error, which check runs row by row through translate. Two tests call the function directly to
 * look at the count and at the pointers it returns, and one reads long_option_table itself. Where
 * the outcome depends on posix_style, the row chooses between both results.
 */
#include "cmdline/long_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "path_style.h"

namespace {

using Words = std::vector<std::string>;

// One row of a table. An empty messages field demands silence, since the captured text is compared
// whole.
struct Translation {
  Words words;  // after the program name
  Words expected;
  std::string messages;  // standard error
};

// The result is copied into strings, so a row compares contents; that words are shared rather than
// copied is checked in a test of its own.
Words translate(const Words &words, std::string *messages) {
  // No null pointer closes this vector, so the count alone tells the function where the words end.
  std::vector<const char *> argv = {"kiv"};
  for (const std::string &word : words) {
    argv.push_back(word.c_str());
  }
  int argc = static_cast<int>(argv.size());
  const char *const *vector = argv.data();
  // Capture surrounds just the call, so a failure message of the test itself cannot get into the
  // compared text.
  testing::internal::CaptureStderr();
  normalize_long_options(&argc, &vector);
  *messages = testing::internal::GetCapturedStderr();

  Words result;
  EXPECT_STREQ(vector[0], "kiv");
  for (int i = 1; i < argc; ++i) {
    result.push_back(vector[i]);
  }
  // The vector handed back must be closed by a null pointer, although the one passed in was not.
  EXPECT_EQ(vector[argc], nullptr);
  return result;
}

// The command line is added to both expectations, so a failure names its row; the loop goes on to
// the later rows either way.
void check(const Translation *cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Translation &c = cases[i];
    std::string messages;
    std::string shown;
    for (const std::string &word : c.words) shown += " " + word;
    EXPECT_EQ(translate(c.words, &messages), c.expected) << "kiv" << shown;
    EXPECT_EQ(messages, c.messages) << "kiv" << shown;
  }
}

// The rows differ in how an argument is joined. "--machine i486" and "--machine=i486" both become
// the one word "-mi486", while "--output=x.o" becomes two words. An optional argument counts only
// after "=": "--debug=3" gives "-g3", but "--debug 3" leaves "3" as a word of its own. An argument
// that looks like an option, as in "--output --verbose", is not translated again.
TEST(LongOptions, TranslatesArgumentsByTheirLetters) {
  const Translation cases[] = {
      {{"--output", "x.o"}, {"-o", "x.o"}, ""},
      {{"--output=x.o"}, {"-o", "x.o"}, ""},
      {{"--output="}, {"-o", ""}, ""},
      {{"--include-directory=inc"}, {"-Iinc"}, ""},
      {{"--define-macro", "NAME=1"}, {"-DNAME=1"}, ""},
      {{"--debug"}, {"-g"}, ""},
      {{"--debug=3"}, {"-g3"}, ""},
      {{"--debug", "3"}, {"-g", "3"}, ""},
      {{"--optimize=2"}, {"-O2"}, ""},
      {{"--machine-i486"}, {"-mi486"}, ""},
      {{"--machine", "i486"}, {"-mi486"}, ""},
      {{"--machine=i486"}, {"-mi486"}, ""},
      {{"--warn-all"}, {"-Wall"}, ""},
      {{"--for-assembler", "x"}, {"-Wa", "x"}, ""},
      {{"--dump=r"}, {"-d", "r"}, ""},
      {{"--print-file-name=libc.a"}, {"-print-file-name=libc.a"}, ""},
      {{"--specs", "my.specs"}, {"-specs=my.specs"}, ""},
      {{"--output", "--verbose"}, {"-o", "--verbose"}, ""},
      {{"--for-linker", "-Zmts"}, {"-Xlinker", "-Zmts"}, ""},
  };
  check(cases, std::size(cases));
}

// An exact name wins over longer names that begin with it: "--traditional" is accepted although
// "--trad" is ambiguous. An abbreviation that fits one name is completed, as "--pedantic-e" is to
// "-pedantic-errors". Where the vyx style knows no "--coverage", the word is passed on as typed,
// so "--cov" gives "-fcov" and not "-fcoverage".
TEST(LongOptions, MatchesExactNamesAndUnambiguousAbbreviations) {
  const Translation cases[] = {
      {{"--verbose"}, {"-v"}, ""},
      {{"--version"}, {posix_style ? "--version" : "-dumpversion"}, ""},
      {{"--silent", "--quiet"}, {"-q", "-q"}, ""},
      {{"--include", "h.h"}, {"-include", "h.h"}, ""},
      {{"--pedantic"}, {"-pedantic"}, ""},
      {{"--pedantic-e"}, {"-pedantic-errors"}, ""},
      {{"--outp", "o"}, {"-o", "o"}, ""},
      {{"--all"}, {"-Wall"}, ""},
      {{"--include-with-prefix-b", "d"}, {"-iwithprefixbefore", "d"}, ""},
      {{"--include-with-prefix-a", "d"}, {"-iwithprefix", "d"}, ""},
      {{"--print-multi-d"}, {"-print-multi-directory"}, ""},
      {{"--tr"}, {}, "kiv: Ambiguous abbreviation --tr\n"},
      {{"--trad"}, {}, "kiv: Ambiguous abbreviation --trad\n"},
      {{"--traditional"}, {"-traditional"}, ""},
      {{"--coverage"}, {posix_style ? "-coverage" : "-fcoverage"}, ""},
      {{"--cov"}, {posix_style ? "-coverage" : "-fcov"}, ""},
  };
  check(cases, std::size(cases));
}

// An abbreviation followed by "=" is not completed: "--outp=x" becomes "-foutp=x" although "--outp
// o" means "-o o". In "--=x" the equals sign is dropped and the result is "-fx".
TEST(LongOptions, CatchAllRowTakesEveryOtherDoubleDashWord) {
  const Translation cases[] = {
      {{"--no-builtin"}, {"-fno-builtin"}, ""},
      {{"--outp=x"}, {"-foutp=x"}, ""},
      {{"--=x"}, {"-fx"}, ""},
      {{"--xyz"}, {"-fxyz"}, ""},
  };
  check(cases, std::size(cases));
}

// An ambiguous or incomplete option, or one without its argument, vanishes from the result and the
// words around it stay. An argument too many costs only the argument: "--ansi=x" still yields
// "-ansi".
TEST(LongOptions, ReportsAndDropsBadLongOptions) {
  const Translation cases[] = {
      {{"--inc", "x.c"}, {"x.c"}, "kiv: Ambiguous abbreviation --inc\n"},
      {{"--pedan"}, {}, "kiv: Ambiguous abbreviation --pedan\n"},
      {{"--"}, {}, "kiv: Ambiguous abbreviation --\n"},
      {{"--warn"}, {}, "kiv: Incomplete `--warn-' option\n"},
      {{"--warn-"}, {}, "kiv: Incomplete `--warn-' option\n"},
      {{"--machine-"}, {}, "kiv: Incomplete `--machine-' option\n"},
      {{"--output"}, {}, "kiv: Missing argument to `--output' option\n"},
      {{"x.c", "--define-macro"}, {"x.c"}, "kiv: Missing argument to `--define-macro' option\n"},
      {{"--ansi=x"}, {"-ansi"}, "kiv: Extraneous argument to `--ansi' option\n"},
      {{"--verbose=2", "x.c"}, {"-v", "x.c"}, "kiv: Extraneous argument to `--verbose' option\n"},
  };
  check(cases, std::size(cases));
}

// "-Zmts" and "-Zmtd" each grow into two words, so the result can be longer than the input. Only
// whole words match: "-Zmtsx" and "-Zcrtdll=x" pass unchanged.
TEST(LongOptions, RewritesRuntimeWordsStandingAsOptions) {
  const Translation cases[] = {
      {{"-Zmts"}, {"-Zmt", "-static"}, ""},
      {{"-Zmtd"}, {"-Zmt", "-Zcrtdll=c_import"}, ""},
      {{"-Zcrtdll"}, {"-Zcrtdll=c_import"}, ""},
      {{"-Zmt", "-Zcrtdll=x", "-Zmtsx"}, {"-Zmt", "-Zcrtdll=x", "-Zmtsx"}, ""},
      {{"x.c", "-Zmts", "-Zmtd"}, {"x.c", "-Zmt", "-static", "-Zmt", "-Zcrtdll=c_import"}, ""},
  };
  check(cases, std::size(cases));
}

// A switch that takes the next word shields that word from translation. A joined argument uses up
// the need, so after "-ofile" the word "-Zmts" is rewritten again. "-Zstack" shields one word and
// not two, and "-I" at the end of the line is copied without a message.
TEST(LongOptions, CopiesSwitchArgumentsUntranslated) {
  const Translation cases[] = {
      {{"-o", "--verbose"}, {"-o", "--verbose"}, ""},
      {{"-Xlinker", "-Zmts"}, {"-Xlinker", "-Zmts"}, ""},
      {{"-Zlinker", "-Zmtd"}, {"-Zlinker", "-Zmtd"}, ""},
      {{"-x", "--c"}, {"-x", "--c"}, ""},
      {{"-B", "--d/"}, {"-B", "--d/"}, ""},
      {{"-b", "-Zmts"}, {"-b", "-Zmts"}, ""},
      {{"-V", "--v"}, {"-V", "--v"}, ""},
      // The dependency-file options take the next word in the posix style.
      {{"-MF", "--verbose", "-MT", "--quiet"},
       posix_style ? Words{"-MF", "--verbose", "-MT", "--quiet"} : Words{"-MF", "-v", "-MT", "-q"},
       ""},
      {{"-MQ", "-Zmts"}, posix_style ? Words{"-MQ", "-Zmts"} : Words{"-MQ", "-Zmt", "-static"}, ""},
      {{"-include", "--h"}, {"-include", "--h"}, ""},
      {{"-specs", "-Zcrtdll"}, {"-specs", "-Zcrtdll"}, ""},
      {{"-Zstack", "--x", "--verbose"}, {"-Zstack", "--x", "-v"}, ""},
      {{"-ofile", "-Zmts"}, {"-ofile", "-Zmt", "-static"}, ""},
      {{"-Bdir", "-Zmts"}, {"-Bdir", "-Zmt", "-static"}, ""},
      {{"-I"}, {"-I"}, ""},
      {{"-", "--verbose"}, {"-", "-v"}, ""},
      {{"x.c", "--verbose"}, {"x.c", "-v"}, ""},
  };
  check(cases, std::size(cases));
}

// The five words become six: kiv, -o, x.o, -Zmt, -static, y.c. That puts the caller's argv[4] at
// index 5.
TEST(LongOptions, LeavesTheCallersVectorAndSharesItsWords) {
  const char *argv[] = {"kiv", "--output", "x.o", "-Zmts", "y.c", nullptr};
  const char *const *vector = argv;
  int argc = 5;
  normalize_long_options(&argc, &vector);
  ASSERT_EQ(argc, 6);
  EXPECT_NE(vector, static_cast<const char *const *>(argv));
  EXPECT_EQ(vector[2], argv[2]);  // the argument word itself, not a copy
  EXPECT_EQ(vector[5], argv[4]);
  EXPECT_STREQ(argv[1], "--output");
  EXPECT_STREQ(argv[3], "-Zmts");
}

// Each name begins with the two dashes that are the whole name of the last row, the catch-all.
TEST(LongOptions, TableIsCompleteAndEndsWithTheCatchAll) {
  for (const LongOptionRule &rule : long_option_table) {
    ASSERT_NE(rule.long_name, nullptr);
    ASSERT_NE(rule.short_form, nullptr);
    EXPECT_EQ(std::strncmp(rule.long_name, "--", 2), 0) << rule.long_name;
  }
  EXPECT_STREQ(long_option_table[0].long_name, "--all-warnings");
  EXPECT_STREQ(long_option_table.back().long_name, "--");
  EXPECT_STREQ(long_option_table.back().short_form, "-f");
  EXPECT_STREQ(long_option_table.back().arg_letters, "*j");
}

// The smallest command line: no words to translate, and the result still needs its closing null
// pointer.
TEST(LongOptions, ProgramNameAloneStaysAlone) {
  const char *argv[] = {"kiv", nullptr};
  const char *const *vector = argv;
  int argc = 1;
  normalize_long_options(&argc, &vector);
  ASSERT_EQ(argc, 1);
  EXPECT_STREQ(vector[0], "kiv");
  EXPECT_EQ(vector[1], nullptr);
}

}  // namespace
