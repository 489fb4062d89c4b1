#include "exec/temp_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/startup.h"
#include "driver/state.h"
#include "in_process.h"
#include "path_style.h"
#include "platform/fault_injection.h"
#include "support/diagnostics.h"

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void touch(const std::string &path) { std::ofstream(path) << "x"; }

struct TempFilesTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kiv-temp-files-XXXXXX";
    dir = mkdtemp(pattern);
    reset_driver_state();
    cleanup_before_exit = {[](void *) { remove_temp_files(); }};  // as start-up sets it
  }
  void TearDown() override {
    // Remove what a test left (files only, then the directory).
    for (const char *leaf : {"a", "b", "c", "d", "sub"}) {
      std::string path = dir + "/" + leaf;
      rmdir(path.c_str());
      unlink(path.c_str());
    }
    rmdir(dir.c_str());
    reset_driver_state();
  }
  std::string path(const char *leaf) const { return dir + "/" + leaf; }
};

int list_length(const TempFileList &list) {
  int n = 0;
  for (TempFileNode *node = list.head; node; node = node->next) {
    ++n;
  }
  return n;
}

TEST_F(TempFilesTest, SameNameIsRecordedOncePerList) {
  note_temp_file(path("a").c_str(), DELETE_ALWAYS);
  note_temp_file(path("a").c_str(), DELETE_ALWAYS | DELETE_ON_FAILURE);
  note_temp_file(path("a").c_str(), DELETE_ON_FAILURE);
  EXPECT_EQ(list_length(always_delete_list), 1);
  EXPECT_EQ(list_length(failure_delete_list), 1);
}

TEST_F(TempFilesTest, FailureRemovalKeepsNodesAndAlwaysRemovalEmptiesList) {
  touch(path("a"));
  touch(path("b"));
  note_temp_file(path("a").c_str(), DELETE_ALWAYS | DELETE_ON_FAILURE);  // on both lists
  note_temp_file(path("b").c_str(), DELETE_ON_FAILURE);
  remove_failure_files();
  EXPECT_FALSE(exists(path("a")));
  EXPECT_FALSE(exists(path("b")));
  EXPECT_EQ(list_length(failure_delete_list), 2);
  // The always list meets a file that is already gone and stays silent.
  testing::internal::CaptureStderr();
  remove_temp_files();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(always_delete_list.head, nullptr);
  clear_failure_files();
  EXPECT_EQ(failure_delete_list.head, nullptr);
}

// An input compiling beside others takes the always list's newer entries
// as its own (all but the object the link reads) and deletes them when it
// ends; a name it gave up can be recorded on the always list again.
TEST_F(TempFilesTest, NewerEntriesMoveToAnInputsOwnList) {
  for (const char *leaf : {"a", "b", "c", "d"}) touch(path(leaf));
  note_temp_file(path("a").c_str(), DELETE_ALWAYS);
  TempFileNode *mark = always_delete_list.head;
  note_temp_file(path("b").c_str(), DELETE_ALWAYS | DELETE_ON_FAILURE);
  note_temp_file(path("c").c_str(), DELETE_ALWAYS);
  note_temp_file(path("d").c_str(), DELETE_ALWAYS);
  TempFileList own = {nullptr};
  move_new_temp_files(mark, &own, path("c").c_str());
  EXPECT_EQ(list_length(own), 2);
  ASSERT_EQ(list_length(always_delete_list), 2);
  EXPECT_EQ(always_delete_list.head->name, path("c"));
  EXPECT_EQ(always_delete_list.head->next, mark);

  remove_temp_files_of(&own);
  EXPECT_EQ(own.head, nullptr);
  EXPECT_FALSE(exists(path("b")));
  EXPECT_FALSE(exists(path("d")));
  EXPECT_TRUE(exists(path("a")));
  EXPECT_TRUE(exists(path("c")));
  // The failure list keeps a copy of its own.
  EXPECT_EQ(failure_delete_list.head->name, path("b"));

  note_temp_file(path("d").c_str(), DELETE_ALWAYS);
  EXPECT_EQ(list_length(always_delete_list), 3);
  remove_temp_files();
  EXPECT_FALSE(exists(path("a")));
  EXPECT_FALSE(exists(path("c")));
}

TEST_F(TempFilesTest, DirectoriesAreNeverDeleted) {
  mkdir(path("sub").c_str(), 0700);
  note_temp_file(path("sub").c_str(), DELETE_ALWAYS | DELETE_ON_FAILURE);
  remove_failure_files();
  remove_temp_files();
  EXPECT_TRUE(exists(path("sub")));
}

TEST_F(TempFilesTest, BackslashNamesReachTheFileSystem) {
  VYX_STYLE_ONLY("names are translated before the system sees them");
  touch(path("c"));
  std::string windows_style = dir + "\\c";
  note_temp_file(windows_style.c_str(), DELETE_ALWAYS);
  remove_temp_files();
  EXPECT_FALSE(exists(path("c")));
}

#if defined(KIV_PATH_STYLE_POSIX)
// Untranslated, a backslash is part of the leaf: "x\\c" is not "x/c".
TEST_F(TempFilesTest, BackslashIsPartOfTheNameDeleted) {
  mkdir(path("x").c_str(), 0700);
  touch(path("x/c"));
  touch(path("x\\c"));
  note_temp_file(path("x\\c").c_str(), DELETE_ALWAYS);
  remove_temp_files();
  EXPECT_FALSE(exists(path("x\\c")));
  EXPECT_TRUE(exists(path("x/c")));
  unlink(path("x/c").c_str());
  rmdir(path("x").c_str());
}
#endif

TEST_F(TempFilesTest, BaseNameUsesFirstUsableDirectory) {
  VYX_STYLE_ONLY("TMPDIR, else /tmp");
  std::string with_slash = dir + "/";
  const struct {
    const char *tmpdir;
    std::string tmp;
    std::string expected_prefix;
  } cases[] = {
      {"/nonexistent-kiv-dir", dir, dir + styled("\\cc")},
      {nullptr, with_slash, with_slash + "cc"},
      {"/nonexistent-kiv-dir", "", styled(".\\cc")},  // TMP unusable, TEMP unset: "."
  };
  for (const auto &c : cases) {
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1); else unsetenv("TMPDIR");
    setenv("TMP", c.tmp.c_str(), 1);
    unsetenv("TEMP");
    std::string text = choose_temp_base().get();
    EXPECT_EQ(text.substr(0, c.expected_prefix.size()), c.expected_prefix) << text;
    EXPECT_EQ(text.size(), c.expected_prefix.size() + 6) << text;
    EXPECT_FALSE(exists(text)) << "an unreserved base name leaves no file";
  }
  unsetenv("TMP");
  unsetenv("TMPDIR");
}

#if defined(KIV_PATH_STYLE_POSIX)
// The host's rule: TMPDIR when it names a usable directory, else /tmp; TMP,
// TEMP and the current directory are never used.
TEST_F(TempFilesTest, BaseNameIsInTmpdirElseInSlashTmp) {
  std::string with_slash = dir + "/";
  const struct {
    const char *tmpdir;  // null: unset
    std::string expected_prefix;
  } cases[] = {
      {dir.c_str(), dir + "/cc"},
      {with_slash.c_str(), with_slash + "cc"},
      {"/nonexistent-kiv-dir", "/tmp/cc"},
      {"", "/tmp/cc"},
      {nullptr, "/tmp/cc"},
  };
  // Usable, and to be passed over.
  setenv("TMP", dir.c_str(), 1);
  setenv("TEMP", dir.c_str(), 1);
  for (const auto &c : cases) {
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1); else unsetenv("TMPDIR");
    std::string text = choose_temp_base().get();
    EXPECT_EQ(text.substr(0, c.expected_prefix.size()), c.expected_prefix) << text;
    EXPECT_EQ(text.size(), c.expected_prefix.size() + 6) << text;
    EXPECT_FALSE(exists(text)) << "an unreserved base name leaves no file";
  }
  unsetenv("TMP");
  unsetenv("TEMP");
  unsetenv("TMPDIR");
}
#endif

TEST_F(TempFilesTest, ReservedNamesAreFreshPrivateFilesOnTheAlwaysList) {
  setenv("TMPDIR", dir.c_str(), 1);
  std::string first = reserve_temp_name().get();
  std::string second = reserve_temp_name().get();
  unsetenv("TMPDIR");
  EXPECT_NE(first, second);
  for (const std::string &name : {first, second}) {
    std::string native = name;
    if (!posix_style) {
      for (char &c : native) if (c == '\\') c = '/';
    }
    struct stat st;
    ASSERT_EQ(stat(native.c_str(), &st), 0) << native;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(list_length(always_delete_list), 2);
  remove_temp_files();
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "every reserved file is gone";
  mkdir(dir.c_str(), 0700);
}

// From here on (in a death test's process), no file can be opened or
// created. The fatal error then ends the process at once: what runs at a
// normal exit (a sanitizer's checks among it) may need a descriptor.
void no_descriptors_left() {
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_NOFILE, &limit);
  fatal_exit_hook = [](int status) { _exit(status); };
}

// A name that cannot be reserved is never used: the run stops, naming the
// directory and the system's reason, after deleting the files reserved so
// far. (No descriptor left here; root may create files anywhere.)
TEST_F(TempFilesTest, NoReservableNameStopsTheRun) {
  setenv("TMPDIR", dir.c_str(), 1);
  EXPECT_EXIT(
      {
        OwnedText reserved = reserve_temp_name();
        no_descriptors_left();
        reserve_temp_name();
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(1),
      "^kiv: cannot create a temporary file in `" + dir + "': " + std::strerror(EMFILE) + "\n$");
  unsetenv("TMPDIR");
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "a file was left";
  mkdir(dir.c_str(), 0700);
}

// The directory a message names stays on one line.
TEST_F(TempFilesTest, TheDirectoryOfTheMessageStaysOnOneLine) {
  std::string odd = dir + "/two\nlines";
  mkdir(odd.c_str(), 0700);
  setenv("TMPDIR", odd.c_str(), 1);
  EXPECT_EXIT(
      {
        no_descriptors_left();
        reserve_temp_name();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^kiv: cannot create a temporary file in `" + dir + "/two\\?lines': " + std::strerror(EMFILE) + "\n$");
  unsetenv("TMPDIR");
  rmdir(odd.c_str());
}

TEST_F(TempFilesTest, FatalErrorDeletesAlwaysFilesButKeepsFailureFiles) {
  touch(path("a"));
  touch(path("b"));
  EXPECT_EXIT(
      {
        note_temp_file(path("a").c_str(), DELETE_ALWAYS);
        note_temp_file(path("b").c_str(), DELETE_ON_FAILURE);
        stop_with_error("something %s", "broke");
      },
      ::testing::ExitedWithCode(1), "^kiv: something broke\n$");
  EXPECT_FALSE(exists(path("a")));
  EXPECT_TRUE(exists(path("b")));
}

TEST_F(TempFilesTest, SignalHandlerDeletesBothListsAndDiesBySameSignal) {
  touch(path("a"));
  touch(path("b"));
  EXPECT_EXIT(
      {
        note_temp_file(path("a").c_str(), DELETE_ALWAYS);
        note_temp_file(path("b").c_str(), DELETE_ON_FAILURE);
        struct sigaction action {};
        action.sa_handler = fatal_signal_handler;
        sigaction(SIGTERM, &action, nullptr);
        raise(SIGTERM);
        _exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(exists(path("a")));
  EXPECT_FALSE(exists(path("b")));
}

// A reservation the system refuses stops the run with the directory and the
// system's reason, after deleting the files reserved so far; one cut short
// by a signal is tried again.
TEST_F(TempFilesTest, RefusedReservationStopsTheRunNamingTheDirectory) {
  const struct {
    int error;
    int times;
    const char *reason;  // null: the name is reserved after all
  } cases[] = {
      {ENOSPC, 1, "No space left on device"},
      {EACCES, 1, "Permission denied"},
      {EMFILE, 1, "Too many open files"},
      {EEXIST, 10000, "File exists"},  // every candidate taken
      {EINTR, 3, nullptr},
  };
  setenv("TMPDIR", dir.c_str(), 1);
  unwind_fatal_errors();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    std::string earlier = reserve_temp_name().get();
    fail_system_call(CALL_OPEN, 1, c.error, c.times);
    int status = -1;
    std::string name;
    testing::internal::CaptureStderr();
    try {
      name = reserve_temp_name().get();
    } catch (const FatalStop &fatal) {
      status = fatal.status;
    }
    std::string message = testing::internal::GetCapturedStderr();
    reset_system_calls();
    if (c.reason) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(message, "kiv: cannot create a temporary file in `" + dir + "': " + c.reason + "\n");
      EXPECT_EQ(always_delete_list.head, nullptr);
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(list_length(always_delete_list), 2);
      EXPECT_TRUE(exists(dir + "/" + name.substr(dir.size() + 1))) << name;
      remove_temp_files();
    }
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "a file was left";
    mkdir(dir.c_str(), 0700);
  }
  fatal_exit_hook = nullptr;
  unsetenv("TMPDIR");
}

// A file that cannot be deleted stays, and only -v says so, with the name
// and the system's reason; the run goes on.
TEST_F(TempFilesTest, FailedDeletionIsReportedOnlyUnderVerbose) {
  const struct {
    int verbose;
    std::string message;
  } cases[] = {
      {0, ""},
      {1, "kiv: " + path("a") + ": Permission denied\n"},
  };
  int saved_verbose = verbose_level;
  for (const auto &c : cases) {
    touch(path("a"));
    note_temp_file(path("a").c_str(), DELETE_ALWAYS);
    verbose_level = c.verbose;
    fail_system_call(CALL_UNLINK, 1, EACCES);
    testing::internal::CaptureStderr();
    remove_temp_files();
    std::string message = testing::internal::GetCapturedStderr();
    reset_system_calls();
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(exists(path("a")));
  }
  verbose_level = saved_verbose;
}

// ---- Names as they stand (vyx style) -----------------------------------------

// To a program of this machine, "/tmp/d\\ccab1234" is the file "d\\ccab1234"
// of /tmp. The names below are reserved in `dir`, which has no separator at
// its end, so the files of the names as they stand land in /tmp beside it;
// the tests' own lstat and unlink see a name as it stands.
struct AsIsNamesTest : TempFilesTest {
  std::string translated(std::string name) const {
    for (char &c : name) if (c == '\\') c = '/';
    return name;
  }
  void SetUp() override {
    TempFilesTest::SetUp();
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    TempFilesTest::TearDown();
  }
};

bool on_always_list_as_is(const std::string &name) {
  for (TempFileNode *node = always_delete_list.head; node; node = node->next) {
    if (node->as_is && name == node->name) return true;
  }
  return false;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Each word a command line hands over that names a reserved name gets the
// part from the name on reserved as it stands (once), and goes at the end.
TEST_F(AsIsNamesTest, WordsNamingAReservedNameAreReservedAsTheyStand) {
  VYX_STYLE_ONLY("names reach the system untranslated only in posix");
  std::string name = reserve_temp_name().get();
  ASSERT_NE(name.find('\\'), std::string::npos);
  const struct {
    std::string word;
    std::string reserved;  // empty: nothing
  } cases[] = {
      {name, name},
      {"-o" + name, ""},            // the same part as the first: already kiv's
      {name + "2.o", name + "2.o"},  // more after the name
      {"-MF" + name + ".d", name + ".d"},
      {"plain.o", ""},
      {translated(name) + "x", ""},  // a name without "\\" is the translated file's own
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    const char *words[] = {"tool", c.word.c_str(), nullptr};
    reserve_names_as_they_stand(words, 2);
    if (!c.reserved.empty()) {
      EXPECT_EQ(mode_of(c.reserved), S_IFREG | 0600);
      EXPECT_TRUE(on_always_list_as_is(c.reserved));
    }
  }
  EXPECT_FALSE(exists("plain.o"));
  int as_is_nodes = 0;
  for (TempFileNode *node = always_delete_list.head; node; node = node->next) as_is_nodes += node->as_is;
  EXPECT_EQ(as_is_nodes, 3);
  remove_temp_files();
  for (const auto &c : cases) {
    if (!c.reserved.empty()) {
      EXPECT_FALSE(exists(c.reserved)) << c.reserved;
    }
  }
  EXPECT_FALSE(exists(translated(name)));
}

// A candidate whose name as it stands exists is somebody else's: passed
// over, its translated file deleted again, the other file left alone.
TEST_F(AsIsNamesTest, CandidateTakenAsItStandsIsPassedOver) {
  VYX_STYLE_ONLY("names reach the system untranslated only in posix");
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", getpid() % 100000);
  std::string first = dir + "\\cca" + digits;  // the first candidate of the process
  touch(first);
  std::string name = reserve_temp_name().get();
  EXPECT_NE(name, first);
  EXPECT_FALSE(exists(translated(first)));
  EXPECT_TRUE(exists(translated(name)));
  remove_temp_files();
  EXPECT_TRUE(exists(first));
  unlink(first.c_str());
}

// One that appears by the time a program is handed it stops the run; the
// file stays whoever's it is.
TEST_F(AsIsNamesTest, NameTakenBeforeTheProgramStartsStopsTheRun) {
  VYX_STYLE_ONLY("names reach the system untranslated only in posix");
  std::string name = reserve_temp_name().get();
  touch(name);
  unwind_fatal_errors();
  const char *words[] = {"tool", name.c_str(), nullptr};
  int status = -1;
  testing::internal::CaptureStderr();
  try {
    reserve_names_as_they_stand(words, 2);
  } catch (const FatalStop &fatal) {
    status = fatal.status;
  }
  fatal_exit_hook = nullptr;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kiv: cannot create a temporary file in `" + dir + "': File exists\n");
  EXPECT_TRUE(exists(name));
  EXPECT_FALSE(exists(translated(name)));
  unlink(name.c_str());
}

// An input compiling beside others gives up its translated files when it
// is done (its lines were recorded, and its names moved to a list of its
// own, before any ran); the files of the names as they stand, made as its
// lines start, stay on the always list. The signal handler deletes both.
TEST_F(AsIsNamesTest, SignalHandlerDeletesBothForms) {
  VYX_STYLE_ONLY("names reach the system untranslated only in posix");
  TempFileNode *mark = always_delete_list.head;
  std::string own_name = reserve_temp_name().get();
  std::string link_name = reserve_temp_name().get();
  TempFileList own = {nullptr};
  move_new_temp_files(mark, &own, link_name.c_str());
  const char *words[] = {"tool", own_name.c_str(), link_name.c_str(), nullptr};
  reserve_names_as_they_stand(words, 3);
  remove_temp_files_of(&own);
  EXPECT_FALSE(exists(translated(own_name)));
  EXPECT_TRUE(exists(own_name));
  EXPECT_TRUE(exists(translated(link_name)));
  EXPECT_TRUE(exists(link_name));
  EXPECT_EXIT(
      {
        remove_all_temp_files_in_handler();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  for (const std::string &name : {own_name, link_name}) {
    EXPECT_FALSE(exists(name)) << name;
    EXPECT_FALSE(exists(translated(name))) << name;
  }
  remove_temp_files();
}

// ---- Links planted at recorded names ----------------------------------------

// Recorded names that are not what kiv made there: symbolic links (to a
// regular file, to a directory, dangling) planted at names on the delete
// lists. Every way of emptying the lists leaves the links and what they
// point at alone; only the regular files among the names go.

std::string read_whole(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

bool is_link(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

enum class Removal { always_list, failure_list, signal_handler };

struct PlantedLinksTest : ::testing::TestWithParam<Removal> {
  std::string dir;
  std::string path(const char *leaf) const { return dir + "/" + leaf; }

  void SetUp() override {
    char pattern[] = "/tmp/kiv-temp-reserve-XXXXXX";
    dir = mkdtemp(pattern);
    always_delete_list.head = nullptr;
    failure_delete_list.head = nullptr;
    mkdir(path("victim-dir").c_str(), 0700);
    std::ofstream(path("victim")) << "precious\n";
    std::ofstream(path("victim-dir/inside")) << "inside\n";
    std::ofstream(path("mine")) << "temporary\n";
    symlink(path("victim").c_str(), path("to-file").c_str());
    symlink(path("victim-dir").c_str(), path("to-dir").c_str());
    symlink(path("ghost").c_str(), path("dangling").c_str());
  }
  void TearDown() override {
    for (const char *leaf : {"to-file", "to-dir", "dangling", "mine", "victim", "ghost", "victim-dir/inside"}) {
      unlink(path(leaf).c_str());
    }
    rmdir(path("victim-dir").c_str());
    rmdir(dir.c_str());
  }
};

TEST_P(PlantedLinksTest, LinksAndTheirTargetsStay) {
  for (const char *leaf : {"to-file", "to-dir", "dangling", "mine"}) {
    // The same names through the driver's separator, as kiv forms them.
    std::string name = dir + styled_separator + leaf;
    note_temp_file(name.c_str(), (GetParam() != Removal::failure_list ? DELETE_ALWAYS : 0u) |
                                     (GetParam() != Removal::always_list ? DELETE_ON_FAILURE : 0u));
  }
  switch (GetParam()) {
    case Removal::always_list: remove_temp_files(); break;
    case Removal::failure_list: remove_failure_files(); break;
    case Removal::signal_handler: remove_all_temp_files_in_handler(); break;
  }
  EXPECT_FALSE(exists(path("mine")));
  for (const char *leaf : {"to-file", "to-dir", "dangling"}) {
    EXPECT_TRUE(is_link(path(leaf))) << leaf;
  }
  EXPECT_EQ(read_whole(path("victim")), "precious\n");
  EXPECT_EQ(read_whole(path("victim-dir/inside")), "inside\n");
  EXPECT_FALSE(exists(path("ghost")));
  always_delete_list.head = nullptr;
  failure_delete_list.head = nullptr;
}

INSTANTIATE_TEST_SUITE_P(TempReserve, PlantedLinksTest,
                         ::testing::Values(Removal::always_list, Removal::failure_list, Removal::signal_handler),
                         [](const auto &info) {
                           switch (info.param) {
                             case Removal::always_list: return std::string("AlwaysList");
                             case Removal::failure_list: return std::string("FailureList");
                             case Removal::signal_handler: return std::string("SignalHandler");
                           }
                           return std::string();
                         });

}  // namespace
