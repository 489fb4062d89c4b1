#include "paths/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/state.h"
#include "multilib/multilib.h"
#include "path_style.h"
#include "platform/os.h"
#include "support/diagnostics.h"

namespace fs = std::filesystem;

namespace {

const std::string machine = styled("i386-unknown-vyx\\2.8.1\\");
const char *const kMachine = machine.c_str();

// A directory tree of the test's own below the system's temporary directory.
// Paths handed to the lookup are written the driver's way, with its separator;
// the cases write relative names in the vyx form.
struct LookupTest : ::testing::Test {
  fs::path root;
  std::string root_text;  // root with the driver's separators
  std::vector<std::unique_ptr<PrefixEntry>> entries;
  std::vector<OwnedText> entry_texts;

  void SetUp() override {
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("kiv-lookup-" + std::to_string(os_process_id()) + "-" + std::to_string(counter++));
    fs::create_directories(root);
    root_text = styled(backslashed(root.string()));
    reset_driver_state();
    machine_version_dir = kMachine;
    if (!env_arena.current_chunk) {
      arena_init(&env_arena, 0, 0, checked_alloc, std::free);
    }
  }
  void TearDown() override {
    reset_driver_state();
    fs::remove_all(root);
  }

  static std::string backslashed(std::string path) {
    for (char &c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  // Makes root/relative (relative written with "\\" or "/"); executable on request.
  void make_file(const std::string &relative, bool executable = false) {
    fs::path path = root;
    std::string piece;
    for (char c : relative + "\\") {
      if (c == '\\' || c == '/') {
        if (!piece.empty()) path /= piece;
        piece.clear();
      } else {
        piece += c;
      }
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    if (executable) {
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    }
  }

  // A list of prefixes below root, each given relative and ending in "\\".
  PrefixList make_list(const std::vector<std::string> &relatives, int *flag = nullptr) {
    PrefixList list{nullptr, 0, "test"};
    PrefixEntry **tail = &list.head;
    for (const std::string &relative : relatives) {
      std::string text = root_text + styled("\\" + relative);
      entry_texts.push_back(copy_substring(text.c_str(), text.size()));
      entries.push_back(
          std::make_unique<PrefixEntry>(PrefixEntry{entry_texts.back().get(), nullptr, flag}));
      *tail = entries.back().get();
      tail = &entries.back()->next;
      list.longest_prefix = std::max<int32_t>(list.longest_prefix, static_cast<int32_t>(text.size()));
    }
    return list;
  }

  // What the search returned, relative to root; "" for nothing.
  std::string search(PrefixList *list, const char *name, SearchMode mode) {
    OwnedText found = search_prefixes(list, name, mode);
    if (!found) return "";
    std::string text(found.get());
    if (text.compare(0, root_text.size() + 1, root_text + styled_separator) == 0) {
      return text.substr(root_text.size() + 1);
    }
    return text;
  }
};

TEST_F(LookupTest, CandidatesInTheirOrder) {
  const std::string m = kMachine;
  const struct {
    std::vector<std::string> executables;  // files made executable
    std::vector<std::string> plain;        // files made readable only
    bool with_machine;                     // machine_version_dir set
    const char *name;
    SearchMode mode;
    std::string expected;  // relative to root; "" for nothing
  } cases[] = {
      // the machine-and-version subdirectory before the prefix itself
      {{}, {"p\\" + m + "specs", "p\\specs"}, true, "specs", SEARCH_READ, "p\\" + m + "specs"},
      {{"p\\" + m + "cpp", "p\\cpp.exe"}, {}, true, "cpp", SEARCH_EXECUTE, "p\\" + m + "cpp"},
      {{"p\\" + m + "cpp", "p\\" + m + "cpp.exe"}, {}, true, "cpp", SEARCH_EXECUTE,
       "p\\" + m + "cpp.exe"},
      // unset machine directory: its candidates are skipped
      {{}, {"p\\" + m + "specs"}, false, "specs", SEARCH_READ, ""},
      {{}, {"p\\" + m + "specs", "p\\specs"}, false, "specs", SEARCH_READ, "p\\specs"},
      // ".exe" first in execute mode, never in read mode
      {{"p\\prog", "p\\prog.exe"}, {}, true, "prog", SEARCH_EXECUTE, "p\\prog.exe"},
      {{"p\\prog", "p\\prog.exe"}, {}, true, "prog", SEARCH_READ, "p\\prog"},
      {{"p\\prog.exe"}, {}, true, "prog", SEARCH_READ, ""},
      // an earlier prefix wins over a better candidate in a later one
      {{"p\\prog", "q\\prog.exe"}, {}, true, "prog", SEARCH_EXECUTE, "p\\prog"},
      {{"q\\prog"}, {}, true, "prog", SEARCH_EXECUTE, "q\\prog"},
      // execute mode wants an executable file
      {{}, {"p\\prog"}, true, "prog", SEARCH_EXECUTE, ""},
      // a drive without a separator after the colon is searched like any name
      {{}, {"q\\c:specs"}, true, "c:specs", SEARCH_READ, "q\\c:specs"},
      // names with a directory part are tried below each prefix
      {{}, {"q\\mt\\crt0.o"}, true, "mt\\crt0.o", SEARCH_READ, "q\\mt\\crt0.o"},
      {{}, {}, true, "nothing", SEARCH_EXECUTE, ""},
      // a machine directory in a later prefix only; one that is a file
      {{}, {"q\\" + m + "specs"}, true, "specs", SEARCH_READ, "q\\" + m + "specs"},
      {{}, {"p\\" + m + "other", "q\\" + m + "specs"}, true, "specs", SEARCH_READ,
       "q\\" + m + "specs"},
      {{}, {"p\\i386-unknown-vyx\\2.8.1", "p\\specs"}, true, "specs", SEARCH_READ, "p\\specs"},
  };
  int index = 0;
  for (const auto &c : cases) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string &file : c.executables) make_file(file, true);
    for (const std::string &file : c.plain) make_file(file);
    machine_version_dir = c.with_machine ? kMachine : nullptr;
    PrefixList list = make_list({"p\\", "q\\"});
    EXPECT_EQ(search(&list, styled(c.name).c_str(), c.mode), styled(c.expected)) << "case " << index;
    ++index;
  }
}

// A list serves many lookups in one run: whether a prefix has a machine
// directory is found out once, and every later lookup still gets its own
// answer.
TEST_F(LookupTest, RepeatedLookupsAlongOneList) {
  const std::string m = kMachine;
  make_file("q\\" + m + "a", true);
  make_file("p\\b", true);
  make_file("q\\" + m + "c");
  make_file("q\\c", true);
  PrefixList list = make_list({"p\\", "q\\"});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(search(&list, "a", SEARCH_EXECUTE), styled("q\\" + m + "a"));
    EXPECT_EQ(search(&list, "b", SEARCH_EXECUTE), styled("p\\b"));
    EXPECT_EQ(search(&list, "c", SEARCH_READ), styled("q\\" + m + "c"));
    EXPECT_EQ(search(&list, "c", SEARCH_EXECUTE), styled("q\\c"));
    EXPECT_EQ(search(&list, "d", SEARCH_EXECUTE), "");
  }
}

TEST_F(LookupTest, AbsoluteNamesUseNoPrefix) {
  make_file("abs\\tool", true);
  make_file("abs\\only.exe", true);
  make_file("p\\c:\\tool", true);  // what "c:\\tool" would be below the prefix
  make_file("p\\c:\\x", true);
  PrefixList list = make_list({"p\\"});
  std::string slashed = root.string() + "/abs/tool";
  std::string backslash = backslashed(slashed);
  // In posix a backslash is part of a name and there are no drives: such
  // names are tried below the prefix like any other.
  std::string below_prefix = root.string() + "/p/c:/x";

  const struct {
    std::string name;
    SearchMode mode;
    std::string expected;
  } cases[] = {
      {slashed, SEARCH_READ, slashed},
      {slashed, SEARCH_EXECUTE, slashed},
      {backslash, SEARCH_EXECUTE, per_style(backslash, std::string())},
      {root.string() + "/abs/missing", SEARCH_READ, ""},
      // no ".exe" for an absolute name
      {root.string() + "/abs/only", SEARCH_EXECUTE, ""},
      // drive forms are absolute in vyx, so the prefix is not tried
      {"c:\\tool", SEARCH_EXECUTE, ""},
      {"c:/x", SEARCH_READ, per_style(std::string(), below_prefix)},
  };
  for (const auto &c : cases) {
    OwnedText found = search_prefixes(&list, c.name.c_str(), c.mode);
    EXPECT_EQ(found ? std::string(found.get()) : "", c.expected) << c.name;
  }
}

TEST_F(LookupTest, SuccessSetsTheUsedFlagOfTheEntryThatFoundIt) {
  make_file("q\\tool", true);
  int first_flag = 0;
  int second_flag = 0;
  PrefixList list = make_list({"p\\"}, &first_flag);
  PrefixList rest = make_list({"q\\"}, &second_flag);
  list.head->next = rest.head;
  list.longest_prefix = std::max(list.longest_prefix, rest.longest_prefix);

  EXPECT_EQ(search(&list, "missing", SEARCH_EXECUTE), "");
  EXPECT_EQ(first_flag, 0);
  EXPECT_EQ(second_flag, 0);
  EXPECT_EQ(search(&list, "tool", SEARCH_EXECUTE), styled("q\\tool"));
  EXPECT_EQ(first_flag, 0);
  EXPECT_EQ(second_flag, 1);
}

TEST_F(LookupTest, PrefixLongerThanTheListAdmitsIsStillSearched) {
  std::string part(100, 'd');
  std::string deep = part + "\\" + part + "\\" + part;
  make_file(deep + "\\tool", true);
  PrefixList list = make_list({"p\\", deep + "\\"});
  list.longest_prefix = 1;  // a list filled by hand, with a wrong length
  EXPECT_EQ(search(&list, "tool", SEARCH_EXECUTE), styled(deep + "\\tool"));
}

TEST_F(LookupTest, LibFilesAreLookedUpInTheMultilibDirectoryFirst) {
  make_file("a\\crt0.o");
  make_file("b\\mt\\crt0.o");
  make_file("b\\only.a");
  startfile_prefixes = make_list({"a\\", "b\\"});

  EXPECT_EQ(std::string(locate_lib_file("crt0.o", "mt")), root_text + styled("\\b\\mt\\crt0.o"));
  EXPECT_EQ(std::string(locate_lib_file("only.a", "mt")), root_text + styled("\\b\\only.a"));
  EXPECT_EQ(std::string(locate_lib_file("crt0.o", nullptr)), root_text + styled("\\a\\crt0.o"));
  const char *missing = "missing.o";
  EXPECT_EQ(locate_lib_file(missing, nullptr), missing);
}

TEST_F(LookupTest, JoinedSearchPaths) {
  PrefixList empty{nullptr, 0, "empty"};
  const std::string lib_text = styled("\\lib\\"), x_text = styled("\\x\\");
  PrefixEntry lib{lib_text.c_str(), nullptr, nullptr};
  PrefixEntry x{x_text.c_str(), &lib, nullptr};
  PrefixList list{&x, 5, "startfile"};

  const struct {
    PrefixList *list;
    const char *machine;
    const char *leader;
    const char *expected;
  } cases[] = {
      {&list, kMachine, "",
       "\\x\\i386-unknown-vyx\\2.8.1\\;\\x\\;\\lib\\i386-unknown-vyx\\2.8.1\\;\\lib\\"},
      {&list, kMachine, "LIBRARY_PATH=",
       "LIBRARY_PATH=\\x\\i386-unknown-vyx\\2.8.1\\;\\x\\;\\lib\\i386-unknown-vyx\\2.8.1\\;"
       "\\lib\\"},
      {&list, nullptr, "", "\\x\\;\\lib\\"},
      {&empty, kMachine, "COMPILER_PATH=", "COMPILER_PATH="},
  };
  for (const auto &c : cases) {
    machine_version_dir = c.machine;
    EXPECT_EQ(std::string(join_prefix_paths(c.list, c.leader)), styled_list(styled(c.expected)));
  }

  machine_version_dir = nullptr;
  export_prefix_env(&list, "KIV_LOOKUP_TEST_PATH=");
  ASSERT_NE(os_getenv("KIV_LOOKUP_TEST_PATH"), nullptr);
  EXPECT_EQ(std::string(os_getenv("KIV_LOOKUP_TEST_PATH")), styled_list(styled("\\x\\;\\lib\\")));
}

TEST_F(LookupTest, UsableDirectoriesForTheLinker) {
  make_file("dir\\file");
  std::string dir = root_text + styled_separator + "dir";
  const struct {
    std::string path1;
    std::string path2;
    bool for_linker;
    bool expected;
  } cases[] = {
      {"\\no\\such\\", "", false, true},  // not for the linker: not even looked at
      {dir + "\\", "", true, true},
      {dir, "", true, true},  // a separator is added
      {root_text + "\\", "dir\\", true, true},
      {dir + "\\", "file", true, false},  // not a directory
      {dir + "\\", "missing\\", true, false},
      // searched by the linker anyway, whether they exist or not
      {"\\usr\\lib\\", "", true, false},
      {"\\usr\\", "lib\\", true, false},
      {"\\usr\\lib", "", true, false},
      {"\\lib\\", "", true, false},
  };
  for (const auto &c : cases) {
    std::string path1 = styled(c.path1), path2 = styled(c.path2);
    EXPECT_EQ(is_usable_directory(path1.c_str(), path2.c_str(), c.for_linker), c.expected)
        << c.path1 << " + " << c.path2;
  }
}

}  // namespace
