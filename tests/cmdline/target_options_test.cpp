/*
 * Checks how the values of the driver's -B, -b and -V options and four environment variables turn
 * into search lists and target settings. A test sets variables or passes a value to the code under
 * test, then walks the global prefix lists from their heads and compares texts and order. Those
 * lists, the flag and the target strings are shared process-wide, so they are reset before and
 * after a test and again before each row of a table. Expected paths are mostly written in the vyx
 * form and converted for the build's path style. Fatal cases run in a child process, which may
 * exit.
 */
#include "cmdline/target_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/state.h"
#include "path_style.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "specs/spec_chain.h"
#include "support/diagnostics.h"

namespace {

// The value the command-line classifier hands on for "-B", "-b" and "-V":
// the text after the option's letter, else the next word.
const char *value_of(const char *word, const char *next_word) {
  // "-Bdir/" gives "dir/"; a bare "-B" gives the next word, which is null at the end of the line
  // and so stands for a missing value.
  return word[2] != '\0' ? word + 2 : next_word;
}

void set_env(const char *name, const char *value) {
  // The null ends the list of pieces to join, and release() gives up ownership so that the string
  // is not freed when this statement ends.
  os_put_env(concat_strings(name, "=", value, nullptr).release());  // kept alive for the process
}

std::vector<std::string> texts(const PrefixList &list) {
  std::vector<std::string> result;
  // Walks from the head, so a comparison with the result checks the search order as well as the
  // texts.
  for (PrefixEntry *entry = list.head; entry; entry = entry->next) {
    result.push_back(entry->prefix_text);
  }
  return result;
}

using Texts = std::vector<std::string>;

const char *shown(const char *value) { return value ? value : "unset"; }

class TargetOptions : public ::testing::Test {
 protected:
  // Table tests call this again for every row, since the framework runs it once per test and
  // prefixes from one row would otherwise show up in the next.
  void SetUp() override {
    reset_driver_state();
    for (const char *name : {"KIV_EXEC_PREFIX", "COMPILER_PATH", "LIBRARY_PATH", "KIV_ROOT"}) {
      os_unset_env(name);
    }
  }
  // Clears the variables again, so that a later test in the same process does not inherit them.
  void TearDown() override { SetUp(); }
};

// ---- Version format -------------------------------------------------------

TEST_F(TargetOptions, AcceptsVersionForms) {
  // Text before the number must end in a hyphen: "pc-2.7.1" passes here and "pc2.7" fails below.
  // The number needs a digit and then a dot, so "2." passes and "2" does not.
  for (const char *version :
       {"2.8.1", "2.", "2.7-beta", "2.7 test", "pc-2.7.1", "10.20", "2.7.", "-2.7", "x-y-3.1-z"}) {
    check_version_format(version);  // returns only when accepted
    SUCCEED() << version;
  }
}

TEST_F(TargetOptions, RejectsVersionForms) {
  for (const char *version : {"ver2.7", "2.7a", "2", "", "pc2.7", ".5", "pc-.5", "x-", "2.7_1"}) {
    // The exit happens in a child process, so the loop goes on to the next row. The anchors in the
    // pattern make the message the whole of the error output.
    EXPECT_EXIT(check_version_format(version), ::testing::ExitedWithCode(1),
                "^kiv: invalid version number format\n$")
        << "'" << version << "'";
  }
}

// ---- Environment prefixes -------------------------------------------------

struct EnvironmentCase {
  const char *exec_prefix;     // KIV_EXEC_PREFIX, null for unset
  const char *compiler_path;   // COMPILER_PATH
  const char *library_path;    // LIBRARY_PATH
  const char *cross_compile;
  Texts exec;       // in the vyx form
  Texts startfile;
  std::optional<Texts> posix_exec = {};  // where a backslash makes the posix form differ
};

TEST_F(TargetOptions, SeedsPrefixesFromTheEnvironment) {
  // An element gains a separator unless it has one, and an empty element means the current
  // directory: "a;b/;;c" gives four entries, the third ".\". KIV_EXEC_PREFIX heads both lists and
  // gets no separator, as the empty value shows. Cross-compiling drops LIBRARY_PATH for "1" but
  // not for "01", so the numeric value of the text does not decide.
  const EnvironmentCase cases[] = {
      {nullptr, nullptr, nullptr, "0", {}, {}},
      {nullptr, "a;b/;;c", nullptr, "0", {"a\\", "b\\", ".\\", "c\\"}, {}},
      {nullptr, "", nullptr, "0", {".\\"}, {}},
      {nullptr, ";", nullptr, "0", {".\\", ".\\"}, {}},
      // A backslash is an ordinary character in posix: the element gets its
      // "/" (and there the drive's colon separates).
      {nullptr, "d:\\x\\;e", nullptr, "0", {"d:\\x\\", "e\\"}, {}, Texts{"d/", "\\x\\/", "e/"}},
      {"", nullptr, nullptr, "0", {""}, {""}},
      {"/k/", "c1", "l1;l2/", "0", {"\\k\\", "c1\\"}, {"\\k\\", "l1\\", "l2\\"}},
      {nullptr, nullptr, "l1", "1", {}, {}},
      {nullptr, nullptr, "l1", "01", {}, {"l1\\"}},
  };
  for (const EnvironmentCase &c : cases) {
    SetUp();
    if (c.exec_prefix) set_env("KIV_EXEC_PREFIX", c.exec_prefix);
    // The lists as the style writes them: ";" between elements, ":" in posix.
    if (c.compiler_path) set_env("COMPILER_PATH", styled_list(c.compiler_path).c_str());
    if (c.library_path) set_env("LIBRARY_PATH", styled_list(c.library_path).c_str());
    spec_cross_compile = c.cross_compile;
    add_environment_prefixes();
    Texts exec = posix_style && c.posix_exec ? *c.posix_exec : styled(c.exec);
    EXPECT_EQ(texts(exec_prefixes), exec) << "COMPILER_PATH " << shown(c.compiler_path);
    EXPECT_EQ(texts(startfile_prefixes), styled(c.startfile))
        << "LIBRARY_PATH " << shown(c.library_path);
    EXPECT_TRUE(texts(include_prefixes).empty());
    if (c.exec_prefix) {
      // The variable's text is kept as it was set: "/k/" here, while the lists hold the styled
      // form.
      EXPECT_STREQ(exec_prefix_from_env, c.exec_prefix);
    } else {
      EXPECT_EQ(exec_prefix_from_env, nullptr);
    }
  }
}

#if defined(KIV_PATH_STYLE_POSIX)
// The host's lists are cut at ":" alone: "/a:/b" is two directories, and a
// ";" is part of a directory's name.
TEST_F(TargetOptions, PrefixVariablesAreCutAtColons) {
  // Two colons make three elements, so "::" yields "./" three times. The expected texts are
  // compared directly, without conversion, because this test is built for posix alone.
  const struct {
    const char *compiler_path;
    const char *library_path;
    Texts exec;
    Texts startfile;
  } cases[] = {
      {"/a:/b", "/l1:/l2/", {"/a/", "/b/"}, {"/l1/", "/l2/"}},
      {"a;b", "l;", {"a;b/"}, {"l;/"}},
      {"::", ":/l", {"./", "./", "./"}, {"./", "/l/"}},
  };
  for (const auto &c : cases) {
    SetUp();
    set_env("COMPILER_PATH", c.compiler_path);
    set_env("LIBRARY_PATH", c.library_path);
    spec_cross_compile = "0";
    add_environment_prefixes();
    EXPECT_EQ(texts(exec_prefixes), c.exec) << c.compiler_path;
    EXPECT_EQ(texts(startfile_prefixes), c.startfile) << c.library_path;
  }
}
#endif

TEST_F(TargetOptions, ExecPrefixUsesTheKivRoot) {
  // The root takes the place of "/vyx/dummy", and its own trailing slash is not doubled:
  // "/vyx/dummy/lib/" becomes "d:\tools\lib\". The saved variable text, checked last, stays
  // untranslated.
  set_env("KIV_EXEC_PREFIX", "/vyx/dummy/lib/");
  set_env("KIV_ROOT", "d:/tools/");
  set_env("COMPILER_PATH", "/vyx/dummy/bin/");  // no key: left as it is
  add_environment_prefixes();
  EXPECT_EQ(texts(exec_prefixes), styled(Texts{"d:\\tools\\lib\\", "\\vyx\\dummy\\bin\\"}));
  EXPECT_EQ(texts(startfile_prefixes), styled(Texts{"d:\\tools\\lib\\"}));
  EXPECT_STREQ(exec_prefix_from_env, "/vyx/dummy/lib/");
}

// ---- -B ---------------------------------------------------------------------

struct PrefixOptionCase {
  const char *word;
  const char *next_word;
  Texts exec;  // also the startfile list; in the vyx form
  Texts include;
  std::optional<Texts> posix_include = {};  // where a backslash makes the posix form differ
};

TEST_F(TargetOptions, PrefixOptionFillsTheThreeLists) {
  // The option's text is used as given, with no separator added: "dir" gives "dirinclude". A last
  // directory named "stage" plus one digit, closed by a separator, also puts its parent's include
  // directory in front: "../stage1/" gives "..\include" first. Two digits, a letter, a longer name
  // or a missing final separator do not count.
  const PrefixOptionCase cases[] = {
      {"-Bdir/", "x.c", {"dir\\"}, {"dir\\include"}},
      {"-B", "dir/", {"dir\\"}, {"dir\\include"}},
      {"-Bdir", nullptr, {"dir"}, {"dirinclude"}},
      {"-B../stage1/", nullptr, {"..\\stage1\\"}, {"..\\include", "..\\stage1\\include"}},
      // In posix "..\\stage9\\" is one name of the current directory: no stage
      // directory, and the backslashes stay.
      {"-B..\\stage9\\", nullptr, {"..\\stage9\\"}, {"..\\include", "..\\stage9\\include"},
       Texts{"..\\stage9\\include"}},
      {"-Bstage2/", nullptr, {"stage2\\"}, {"include", "stage2\\include"}},
      {"-Bxstage1/", nullptr, {"xstage1\\"}, {"xstage1\\include"}},
      {"-B../stage12/", nullptr, {"..\\stage12\\"}, {"..\\stage12\\include"}},
      {"-B../stage1", nullptr, {"..\\stage1"}, {"..\\stage1include"}},
      {"-B../stagex/", nullptr, {"..\\stagex\\"}, {"..\\stagex\\include"}},
  };
  for (const PrefixOptionCase &c : cases) {
    SetUp();
    // Starts at 1 so that the check for 0 below proves the option clears it.
    b_prefix_used_flag = 1;
    apply_prefix_option(value_of(c.word, c.next_word));
    // The posix row keeps its backslashes as written.
    Texts exec = posix_style && c.posix_include ? c.exec : styled(c.exec);
    Texts include = posix_style && c.posix_include ? *c.posix_include : styled(c.include);
    EXPECT_EQ(texts(exec_prefixes), exec) << c.word;
    EXPECT_EQ(texts(startfile_prefixes), exec) << c.word;
    EXPECT_EQ(texts(include_prefixes), include) << c.word;
    EXPECT_EQ(b_prefix_used_flag, 0) << c.word;
    // The exec and startfile entries point at the same flag, so use of either can be recorded in
    // one place; the include entry has none.
    EXPECT_EQ(exec_prefixes.head->used_flag, &b_prefix_used_flag);
    EXPECT_EQ(startfile_prefixes.head->used_flag, &b_prefix_used_flag);
    EXPECT_EQ(include_prefixes.head->used_flag, nullptr);
  }
}

TEST_F(TargetOptions, LastPrefixOptionIsSearchedFirst) {
  // The variable's prefix is added first and still ends up last, so a -B goes ahead of what is
  // already in the list.
  set_env("COMPILER_PATH", "c");
  add_environment_prefixes();
  apply_prefix_option("/a/");
  apply_prefix_option("/b/");
  EXPECT_EQ(texts(exec_prefixes), styled(Texts{"\\b\\", "\\a\\", "c\\"}));
  EXPECT_EQ(texts(include_prefixes), styled(Texts{"\\b\\include", "\\a\\include"}));
}

// ---- -b and -V --------------------------------------------------------------

struct TargetCase {
  const char *word;
  const char *next_word;
  const char *machine;
  const char *version;  // target_version and run_version
};

TEST_F(TargetOptions, TargetOptionSetsMachineOrVersion) {
  // Each row changes one setting and expects the other at its value after the reset:
  // "i386-unknown-vyx" for the machine, "2.8.1" for the versions.
  const TargetCase cases[] = {
      {"-bi486-pc-vyx", nullptr, "i486-pc-vyx", "2.8.1"},
      {"-b", "m68k-sun", "m68k-sun", "2.8.1"},
      {"-V2.7.2", "x.c", "i386-unknown-vyx", "2.7.2"},
      {"-V", "pc-3.0", "i386-unknown-vyx", "pc-3.0"},
  };
  for (const TargetCase &c : cases) {
    SetUp();
    // The character after the dash, 'b' or 'V', tells the function which setting to change.
    apply_target_option(c.word[1], value_of(c.word, c.next_word));
    EXPECT_STREQ(target_machine, c.machine);
    EXPECT_STREQ(target_version, c.version);
    EXPECT_STREQ(run_version, c.version);
  }
}

struct FatalCase {
  // True calls the -B function, which takes no option letter; false calls the one shared by -b and
  // -V.
  bool prefix_option;
  const char *word;
  const char *next_word;
  const char *message;
};

TEST_F(TargetOptions, MissingOrBadValuesAreFatal) {
  const FatalCase cases[] = {
      {true, "-B", nullptr, "^kiv: argument to `-B' is missing\n$"},
      {false, "-b", nullptr, "^kiv: argument to `-b' is missing\n$"},
      {false, "-V", nullptr, "^kiv: argument to `-V' is missing\n$"},
      {false, "-V", "2.7a", "^kiv: invalid version number format\n$"},
      {false, "-Vver2", nullptr, "^kiv: invalid version number format\n$"},
  };
  for (const FatalCase &c : cases) {
    EXPECT_EXIT(c.prefix_option ? apply_prefix_option(value_of(c.word, c.next_word))
                                : apply_target_option(c.word[1], value_of(c.word, c.next_word)),
                ::testing::ExitedWithCode(1), c.message)
        << c.word;
  }
}

// ---- The driver's own directory -------------------------------------------

TEST_F(TargetOptions, DriverDirectoryGoesInFrontOfExec) {
  // Gives the list an entry beforehand, so that the test can tell adding in front from adding at
  // the end.
  apply_prefix_option("/a/");
  add_driver_directory_prefix();

  char path[OS_PATH_ROOM];
  ASSERT_TRUE(os_executable_path(path, sizeof path));
  std::string directory(path);
  // Cuts after the last slash and keeps it: "/t/bin/kiv" becomes "/t/bin/".
  directory.erase(directory.find_last_of('/') + 1);
  for (char &c : directory) {
    if (c == '/') c = styled_separator;
  }
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  // The startfile list, checked next, must not receive the driver's directory.
  EXPECT_EQ(texts(exec_prefixes), (Texts{directory, styled("\\a\\")}));
  EXPECT_EQ(texts(startfile_prefixes), styled(Texts{"\\a\\"}));
  EXPECT_EQ(exec_prefixes.head->used_flag, nullptr);
}

}  // namespace
