/*
 * Writes small specs files into a temporary directory, loads them through the reader and compares
 * what the load left in the spec chain, the link command and the compiler table, or what it
 * printed on standard error. That state is global, so the fixture sets it up before each test and
 * resets it afterwards, and loops whose cases change the specs reset the chain themselves. A fatal
 * error reaches the tests as a FatalStop exception, which one helper turns into the printed
 * message. Include files are found because the fixture links its directory into the startfile
 * prefixes.
 */
#include "specs/specs_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cmdline/target_options.h"
#include "driver/builtin_rules.h"
#include "driver/state.h"
#include "in_process.h"
#include "paths/prefix_list.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "specs/spec_chain.h"
#include "spec_variables.h"
#include "support/diagnostics.h"

namespace fs = std::filesystem;

namespace {


std::string value_of(const char *name) {
  const SpecEntry *entry = find_spec(name, static_cast<int32_t>(std::strlen(name)));
  return entry ? *entry->value_ref : "<none>";
}

// Looks up by suffix, with no language given, so an appended rule for a known suffix wins over the
// built-in one. The result can be null; callers that read pieces directly rely on the rule being
// there.
const CompilerRule *rule_for(const std::string &name) {
  return find_compiler_rule(name.c_str(), name.size(), nullptr);
}

struct SpecsReaderTest : ::testing::Test {
  fs::path dir;
  std::string dir_text;
  PrefixEntry dir_prefix{};
  // Holds the characters that dir_prefix points to, so it must stay unchanged while the prefix is
  // in use.
  std::string dir_prefix_text;

  void SetUp() override {
    // The counter separates the tests of one process and the process id separates processes
    // running at the same time, so no two share a directory.
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("kiv-specs-" + std::to_string(os_process_id()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    dir_text = dir.string();

    start_in_process_run();
    copy_builtin_compiler_table();

    // Include files are found in the test's directory.
    dir_prefix_text = dir_text + "/";
    // The entry borrows the text's characters and the list borrows the entry, which is why the
    // text is completed first. As the entry is linked by hand, the longest length has to be set by
    // hand too.
    dir_prefix = PrefixEntry{dir_prefix_text.c_str(), nullptr, nullptr};
    startfile_prefixes.head = &dir_prefix;
    startfile_prefixes.longest_prefix = static_cast<int32_t>(dir_prefix_text.size());
  }
  void TearDown() override {
    reset_driver_state();
    fs::remove_all(dir);
  }

  // Binary mode keeps "\r\n" and "\n" exactly as given, which the position and carriage return
  // cases need. The temporary stream closes at the end of its statement, so the file is complete
  // before its path is returned. An existing file of that name is replaced.
  std::string write(const std::string &name, const std::string &text) {
    std::string path = dir_text + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reuses one file name, so each call overwrites the text of the previous one. Tests of %
  // commands pass false, because a main file reads such lines as ordinary names.
  void load(const std::string &text, bool is_main_file) {
    load_specs_file(write("t.specs", text).c_str(), is_main_file);
  }

  // What a fatal error printed; fails the test when nothing was fatal.
  static std::string fatal_message(const std::function<void()> &action) {
    ::testing::internal::CaptureStderr();
    bool stopped = false;
    // Catching the exception here lets the capture be closed on both paths; a capture left open
    // would break the next one.
    try {
      action();
    } catch (const FatalStop &) {
      stopped = true;
    }
    std::string printed = ::testing::internal::GetCapturedStderr();
    // An EXPECT, since the ASSERT macros need a function returning void and this one returns the
    // text.
    EXPECT_TRUE(stopped) << "not fatal; printed: " << printed;
    return printed;
  }
};

// A body starting with "+" and a space is appended, the space included: "+ -DX" gives the old
// value followed by " -DX", while "+-DX" replaces the value with itself. A backslash before a line
// feed joins two lines, and a comment goes up to its line feed. The empty line that ends a body is
// found before lines are joined, so in the last case the body is "A\" and keeps its backslash.
TEST_F(SpecsReaderTest, EntriesOfEveryKind) {
  struct Case {
    const char *text;
    const char *spec;      // a spec to check, or null
    std::string value;     // its value afterwards
  };
  // Copied before any load, because the cases change the spec itself.
  const std::string cpp = spec_cpp;
  // Bodies end at an empty line or at the end of the text; one that runs to
  // the end keeps every character up to it, the final line feed included.
  const Case cases[] = {
      {"*cpp:\n+ -DX\n\n", "cpp", cpp + " -DX"},
      {"*cpp:\n+-DX\n\n", "cpp", "+-DX"},
      {"*cpp :\n-DY\n\n", "cpp", "-DY"},
      {"*cpp\t \t:\n-DY\n\n", "cpp", "-DY"},
      {"*asm: -DA\n\n", "asm", "-DA"},
      {"*asm:\n   \t-DA\n\n", "asm", "-DA"},
      {"*asm:\n-DA \\\n-DB\n\n", "asm", "-DA -DB"},
      {"*asm:\n%{x} # note\nnext\n\n", "asm", "%{x} \nnext"},
      {"*asm:\n%{x} # note \\\nnext\n\n", "asm", "%{x} \nnext"},
      {"*asm:\nA\nB\n\n*cpp:\nC\n\n", "asm", "A\nB"},
      {"*asm:\nA\nB\n\n*cpp:\nCD", "cpp", "CD"},
      {"*asm:\nA\nB\n\n*cpp:\nCD\n", "cpp", "CD\n"},
      {"*cpp:\n+ -DX\n", "cpp", cpp + " -DX\n"},
      {"*asm:\n\n\n*cpp:\nZ\n\n", "asm", ""},
      {"*asm:\n\n\n*cpp:\nZ\n\n", "cpp", "Z"},
      {"*asm:\n\n\n", "asm", ""},
      {"# a comment\n\n*asm:\nA\n\n# another\n*cpp:\nC\n\n", "cpp", "C"},
      {"*asm:\r\nA\r\n\r\n*cpp:\r\nB\r\n\r\n", "asm", "A"},
      {"*asm:\r\nA\r\n\r\n*cpp:\r\nB\r\n\r\n", "cpp", "B"},
      {"*newspec:\nfresh\n\n", "newspec", "fresh"},
      {"*:\nnameless\n\n", "", "nameless"},
      {"*asm:\nA\\", "asm", "A\\"},
      // At the end of the text a backslash still takes its line feed with it,
      // and a comment still leaves its line feed.
      {"*asm:\n-DA \\\n", "asm", "-DA "},
      {"*asm:\n-DA \\\n-DB\n", "asm", "-DA -DB\n"},
      {"*asm:\nA\\\\\n", "asm", "A\\"},
      {"*asm:\nA # c \\\n", "asm", "A \n"},
      {"*asm:\nA\\\n\nB:\nx\n", "asm", "A\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    // Each case starts from a fresh chain: the second appending case expects the same starting cpp
    // as the first, though cases in between redefine it.
    reset_spec_chain_state();
    load(c.text, true);
    EXPECT_EQ(value_of(c.spec), c.value);
  }
}

TEST_F(SpecsReaderTest, LinkCommandAndCompilerRules) {
  load("*link_command:\n+ LD %o\n\n", true);
  EXPECT_STREQ(link_command, "+ LD %o");  // never appended
  // The link command lives in its variable alone and gets no entry in the chain.
  EXPECT_EQ(value_of("link_command"), "<none>");

  load(".foo:\nFOO %i\n\n.c:\nMYCC %i\n\n", true);
  // The built-in table has 49 rows, so .foo and .c become rows 49 and 50 and the count is 51. The
  // new .c row does not replace the built-in one; it wins by coming later. Row 51 is the empty row
  // after the last rule.
  ASSERT_EQ(compiler_count, 51);
  EXPECT_STREQ(rule_for("x.foo")->pieces[0], "FOO %i");
  EXPECT_EQ(rule_for("x.foo")->pieces[1], nullptr);
  EXPECT_STREQ(rule_for("x.c")->pieces[0], "MYCC %i");
  EXPECT_EQ(compiler_table[51].pieces[0], nullptr);

  // An empty name does two things: it sets the link command and also appends a rule, which fills
  // row 51, the empty row checked just above.
  load(":\nEMPTY %o\n\n", true);
  EXPECT_STREQ(link_command, "EMPTY %o");
  EXPECT_STREQ(compiler_table[51].match_key, "");
  EXPECT_STREQ(compiler_table[51].pieces[0], "EMPTY %o");

  // At the end of the text a rule and the link command keep their last line
  // feed, which ends their last word.
  load(".rc:\nt1 -r %i -o %w%b.res\n", true);
  EXPECT_STREQ(rule_for("x.rc")->pieces[0], "t1 -r %i -o %w%b.res\n");
  load("*link_command:\nld %o\n", true);
  EXPECT_STREQ(link_command, "ld %o\n");
}

// In a main file the text up to the colon is a name even when it starts with "%". "%include <x>"
// has no colon before its line ends, so reading fails after its 12 characters, whereas "%rule:"
// becomes a suffix that matches "x%rule".
TEST_F(SpecsReaderTest, MainFilesTakePercentLinesAsText) {
  EXPECT_EQ(fatal_message([&] { load("%include <x>\n", true); }),
            "kiv: specs file malformed after 12 characters\n");
  load("%rule: body\n\n", true);
  EXPECT_STREQ(rule_for("x%rule")->pieces[0], "body");
}

// The number is the offset where reading gave up. In "*asm:\nA\n\n\n" the body ends at 7, and
// skipping takes one of the three line feeds and stops at 8, where no name can start. "*asm:\nA"
// fails at 6, the start of its one-character body, although the two-character "CD" is accepted at
// the end of a text. In the case with two %rename lines the first takes 14 characters and works
// with a tab; the second lacks a blank after the command and fails at its own "%".
TEST_F(SpecsReaderTest, MalformedFilesAreFatalWithTheirPosition) {
  struct Case {
    const char *text;
    bool is_main_file;
    const char *message;
  };
  const Case cases[] = {
      {"\n\n\n*asm:\nA\n", true, "specs file malformed after 1 characters"},
      {"*asm:\nA\n\n\n*cpp:\nB\n", true, "specs file malformed after 8 characters"},
      {"*asm:\nA\n\n\n", true, "specs file malformed after 8 characters"},
      {"*asm:\n\n\n\n", true, "specs file malformed after 7 characters"},
      {"*asm", true, "specs file malformed after 4 characters"},
      {"*asm\nA:\n", true, "specs file malformed after 4 characters"},
      {"*asm:", true, "specs file malformed after 5 characters"},
      {"*asm:  \n ", true, "specs file malformed after 9 characters"},
      {"*asm:\nA", true, "specs file malformed after 6 characters"},
      {"%include <x\n", false, "specs %include syntax malformed after 11 characters"},
      {"%include <x> \n", false, "specs %include syntax malformed after 11 characters"},
      {"%include   x>\n", false, "specs %include syntax malformed after 13 characters"},
      {"%include \t", false, "specs %include syntax malformed after 12 characters"},
      {"*asm:\nA\n\n%include <", false, "specs %include syntax malformed after 20 characters"},
      {"%include_noerr <x\n", false, "specs %include syntax malformed after 17 characters"},
      {"%rename 1cpp x\n", false, "specs %rename syntax malformed after 8 characters"},
      {"%rename cpp\n", false, "specs %rename syntax malformed after 11 characters"},
      {"%rename cpp", false, "specs %rename syntax malformed after 11 characters"},
      {"%rename cpp\rx\n", false, "specs %rename syntax malformed after 11 characters"},
      {"%rename cpp  9x\n", false, "specs %rename syntax malformed after 13 characters"},
      {"%rename cpp x y\n", false, "specs %rename syntax malformed after 13 characters"},
      {"%rename cpp x \n", false, "specs %rename syntax malformed after 13 characters"},
      {"%rename nosuch x\n", false, "specs nosuch spec was not found to be renamed"},
      {"%define x\n", false, "specs unknown % command after 0 characters"},
      {"%include\n", false, "specs unknown % command after 0 characters"},
      {"%rename\tcpp x\n%renamecpp x\n", false, "specs unknown % command after 14 characters"},
      {"*asm:\nA\n\n  %foo", false, "specs unknown % command after 11 characters"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    // The renames need the built-in cpp to exist, and a case can change the chain before it fails,
    // as the one that first renames cpp to x does.
    reset_spec_chain_state();
    install_builtin_specs();
    EXPECT_EQ(fatal_message([&] { load(c.text, c.is_main_file); }),
              "kiv: " + std::string(c.message) + "\n");
  }
}

TEST_F(SpecsReaderTest, UnreadableFilesAndAMissingLinkCommandAreFatal) {
  std::string missing = dir_text + "/nosuch.specs";
  EXPECT_EQ(fatal_message([&] { load_specs_file(missing.c_str(), true); }),
            "kiv: " + missing + ": " + errno_text(ENOENT) + "\n");
  // A missing include is reported by the name written in the command, not by a path.
  EXPECT_EQ(fatal_message([&] { load("%include <nosuch.specs>\n", false); }),
            "kiv: nosuch.specs: " + std::string(errno_text(ENOENT)) + "\n");

  // A main file without a link command is accepted while the variable already holds one, so it has
  // to be cleared to reach this error.
  link_command = nullptr;
  EXPECT_EQ(fatal_message([&] { load("*asm:\nA\n", true); }),
            "kiv: spec file has no spec for linking\n");
  load("*link_command:\nLD\n\n", true);
  EXPECT_STREQ(link_command, "LD");
}

// A file that opens but cannot be read to its end is fatal, naming the file
// being read when it failed: the main file, or one it includes in the middle
// of its own text. A read cut short by a signal is repeated.
TEST_F(SpecsReaderTest, FailedReadIsFatalNamingTheFile) {
  write("inner.specs", "*asm:\nFROM_INNER\n\n");
  std::string outer = write("outer.specs", "*cpp:\nFROM_OUTER\n\n%include <inner.specs>\n*link_command:\nLD\n\n");
  std::string inner = dir_text + "/inner.specs";
  const struct {
    SystemCall call;
    int nth;  // outer's reads are the 1st and 2nd (its end), inner's the 3rd
    int error;
    std::string message;
  } cases[] = {
      {CALL_READ, 1, EIO, outer + ": " + errno_text(EIO)},
      {CALL_READ, 2, EAGAIN, outer + ": " + errno_text(EAGAIN)},
      {CALL_READ, 3, EIO, inner + ": " + errno_text(EIO)},
      {CALL_OPEN, 2, EMFILE, inner + ": " + errno_text(EMFILE)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // Calls are counted from here, so each case starts again at the first one. The outer file is
    // opened first, which makes the second open the inner file's.
    fail_system_call(c.call, c.nth, c.error);
    std::string message = fatal_message([&] { load_specs_file(outer.c_str(), false); });
    // Disarmed before anything else runs, so that a fault still pending cannot hit later file
    // access.
    reset_system_calls();
    EXPECT_EQ(message, "kiv: " + c.message + "\n");
  }
  fail_system_call(CALL_READ, 1, EINTR, 3);
  load_specs_file(outer.c_str(), false);
  reset_system_calls();
  EXPECT_EQ(value_of("cpp"), "FROM_OUTER");
  // The asm value can come from the last load alone: in the cases above inner.specs was never read
  // to its end.
  EXPECT_EQ(value_of("asm"), "FROM_INNER");
}

TEST_F(SpecsReaderTest, IncludesReadUserFilesAlongTheStartfilePrefixes) {
  write("inner.specs", "%rename asm old_asm\n*asm:\nFROM_INNER\n\n");
  write("outer.specs", "%include <inner.specs>\n*cpp:\nFROM_OUTER\n\n%include_noerr <nope.specs>\n");
  install_builtin_specs();
  // A copy of the built-in text, taken before inner.specs renames asm and defines it anew; the old
  // text must turn up under old_asm.
  const std::string asm_before = spec_asm;
  verbose_level = 1;
  ::testing::internal::CaptureStderr();
  load_specs_file((dir_text + "/outer.specs").c_str(), false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Reading specs from " + dir_text + "/outer.specs\n"
            "Reading specs from " + dir_text + "/inner.specs\n"
            "rename spec asm to old_asm\n"
            "Could not find specs file nope.specs\n");
  EXPECT_EQ(value_of("asm"), "FROM_INNER");
  EXPECT_EQ(value_of("old_asm"), asm_before);
  EXPECT_EQ(value_of("cpp"), "FROM_OUTER");

  // Quiet without -v; an optional include that exists is read.
  verbose_level = 0;
  ::testing::internal::CaptureStderr();
  // inner.specs renames asm once more although old_asm exists by now; the load still goes on and
  // asm is defined again.
  load("%include_noerr <nope.specs>\n%include_noerr <inner.specs>\n", false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(value_of("asm"), "FROM_INNER");
}

TEST_F(SpecsReaderTest, RenameMovesTheValue) {
  install_builtin_specs();
  const std::string cpp = spec_cpp;
  load("%rename cpp old_cpp\n*cpp:\n%(old_cpp) -DX\n\n", false);
  EXPECT_EQ(value_of("old_cpp"), cpp);
  // The reference to old_cpp is stored as written; reading a specs file does not expand it.
  EXPECT_EQ(value_of("cpp"), "%(old_cpp) -DX");
  // The rename put its new entry at the head of the chain, and defining cpp afterwards reused the
  // entry that was there, or cpp would be the head now.
  EXPECT_STREQ(spec_chain->name, "old_cpp");

  // A renamed-away entry stays, empty; an owned value moves without a double
  // release when the old name is defined again.
  load("*mine:\nM\n\n", true);
  load("%rename mine yours\n", false);
  EXPECT_EQ(value_of("mine"), "");
  EXPECT_EQ(value_of("yours"), "M");
  // The text now belongs to yours. Were mine still marked as its owner, defining it again would
  // release text that yours uses.
  EXPECT_FALSE(find_spec("mine", 4)->owned);
  load("*mine:\nAGAIN\n\n*yours:\nY\n\n", true);
  EXPECT_EQ(value_of("mine"), "AGAIN");
  EXPECT_EQ(value_of("yours"), "Y");

  // The same name twice does nothing and says nothing.
  verbose_level = 1;
  ::testing::internal::CaptureStderr();
  load("%rename   cpp\t cpp\n", false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Reading specs from " + dir_text + "/t.specs\n");
  EXPECT_EQ(value_of("cpp"), "%(old_cpp) -DX");
}

TEST_F(SpecsReaderTest, DumpReadBackReproducesEveryValue) {
  install_builtin_specs();
  multilib = "st !Zmt;mt Zmt;";
  multilib_matches = "Zmts Zmt;Zmtd Zmt;Zmt Zmt;";
  multilib_defaults = "";
  // These two cover a body with nothing in it and one with a line feed inside, which must not be
  // taken for its end.
  define_spec("empty", "");
  define_spec("two_lines", "a\nb");
  ::testing::internal::CaptureStdout();
  print_spec_list();
  std::string dump = ::testing::internal::GetCapturedStdout();
  std::map<std::string, std::string> dumped;
  // The map holds copies, because value_ref merely points at the value, and the variables are
  // overwritten before the comparison.
  for (const SpecEntry *entry = spec_chain; entry; entry = entry->next) {
    dumped[entry->name] = *entry->value_ref;
  }
  ASSERT_EQ(dumped.size(), 23u);

  reset_spec_chain_state();
  // With a wrong value in each variable, one left over from before the dump cannot pass for one
  // read back.
  for (const char **variable : kSpecVariables) {
    *variable = "stale";
  }
  load(dump, true);
  std::map<std::string, std::string> read_back;
  for (const SpecEntry *entry = spec_chain; entry; entry = entry->next) {
    read_back[entry->name] = *entry->value_ref;
  }
  EXPECT_EQ(read_back, dumped);
}

TEST_F(SpecsReaderTest, SelfInclusionStopsAtTheNestingBound) {
  write("self.specs", "%include <self.specs>\n");
  std::string message = fatal_message([&] { load_specs_file((dir_text + "/self.specs").c_str(), false); });
  EXPECT_EQ(message, "kiv: specs file " + dir_text +
                         "/self.specs is nested more than 64 levels deep (does it include itself?)\n");

  // A cycle through two files is caught by the same depth count, and the %include_noerr in b.specs
  // does not silence the error.
  write("a.specs", "%include <b.specs>\n");
  write("b.specs", "%include_noerr <a.specs>\n");
  message = fatal_message([&] { load_specs_file((dir_text + "/a.specs").c_str(), false); });
  EXPECT_NE(message.find("nested more than 64 levels deep"), std::string::npos);

  // 64 files, each including the next, are fine; a 65th is one too many.
  for (int i = 0; i < 64; ++i) {
    write("n" + std::to_string(i), "%include <n" + std::to_string(i + 1) + ">\n");
  }
  // Replaces the n63 written by the loop, so the chain ends there: n0 to n63 makes exactly 64
  // levels and n64 is not needed.
  write("n63", "*deep:\nyes\n\n");
  load_specs_file((dir_text + "/n0").c_str(), false);
  EXPECT_EQ(value_of("deep"), "yes");
  // Puts the include back, which makes n64 the 65th level; the message names the file that went
  // too deep, not the one that included it.
  write("n63", "%include <n64>\n");
  write("n64", "*deep:\nno\n");
  message = fatal_message([&] { load_specs_file((dir_text + "/n0").c_str(), false); });
  EXPECT_EQ(message, "kiv: specs file " + dir_text +
                         "/n64 is nested more than 64 levels deep (does it include itself?)\n");
}

// The stop is an offset into the text. In " \n\n\n" the space and one line feed are taken, leaving
// two, so it is 2. In "#\n\n\n" the first line feed goes with the comment, so no run of three is
// left and skipping reaches the end at 4. A carriage return or vertical tab is not skipped.
TEST_F(SpecsReaderTest, SkippingStopsOnTheEmptyLineOfThreeLineFeeds) {
  struct Case {
    const char *text;
    int stop;
  };
  const Case cases[] = {
      {"", 0},           {"x", 0},          {"  \t\nx", 4},      {"\n\nx", 2},
      {"\n\n\nx", 1},    {" \n\n\n", 2},    {"# c\nx", 4},       {"# c", 3},
      {"#\n\n\n", 4},    {"\r\nx", 0},      {"\v", 0},           {"\n\n", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const char *end = c.text + std::strlen(c.text);
    EXPECT_EQ(skip_spec_whitespace(c.text, end) - c.text, c.stop);
  }
}

}  // namespace
