// Recorded names that are not what kiv made there: symbolic links (to a
// regular file, to a directory, dangling) planted at names on the delete
// lists. Every way of emptying the lists leaves the links and what they
// point at alone; only the regular files among the names go.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "exec/temp_files.h"

namespace {

// A file that cannot be opened reads as an empty string, so a target that was deleted fails the
// comparison with "precious\n" instead of stopping the test.
std::string read_whole(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// lstat looks at the name itself; stat would follow the link and report its target, or fail on the
// dangling one.
bool is_link(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Uses lstat too, so a dangling link counts as existing.
bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

enum class Removal { always_list, failure_list, signal_handler };

struct PlantedLinksTest : ::testing::TestWithParam<Removal> {
  std::string dir;
  std::string path(const char *leaf) const { return dir + "/" + leaf; }

  void SetUp() override {
    char pattern[] = "/tmp/kiv-temp-reserve-XXXXXX";
    dir = mkdtemp(pattern);
    // The lists are global, so names noted earlier in the process would otherwise be removed along
    // with the planted ones.
    always_delete_list.head = nullptr;
    failure_delete_list.head = nullptr;
    mkdir(path("victim-dir").c_str(), 0700);
    std::ofstream(path("victim")) << "precious\n";
    std::ofstream(path("victim-dir/inside")) << "inside\n";
    std::ofstream(path("mine")) << "temporary\n";
    symlink(path("victim").c_str(), path("to-file").c_str());
    symlink(path("victim-dir").c_str(), path("to-dir").c_str());
    // "ghost" is never created, which is what makes this link dangle.
    symlink(path("ghost").c_str(), path("dangling").c_str());
  }
  void TearDown() override {
    // Results are ignored because "mine" should be gone by now and "ghost" should never have
    // existed. The inner file has to go before rmdir, which takes only empty directories.
    for (const char *leaf : {"to-file", "to-dir", "dangling", "mine", "victim", "ghost", "victim-dir/inside"}) {
      unlink(path(leaf).c_str());
    }
    rmdir(path("victim-dir").c_str());
    rmdir(dir.c_str());
  }
};

TEST_P(PlantedLinksTest, LinksAndTheirTargetsStay) {
  for (const char *leaf : {"to-file", "to-dir", "dangling", "mine"}) {
    // The same names through "\\", as kiv forms them.
    std::string name = dir + "\\" + leaf;
    // The flags put the name on the always list, the failure list or, for the signal handler,
    // both, so that one handler call has to deal with two entries for each name.
    note_temp_file(name.c_str(), GetParam() != Removal::failure_list, GetParam() != Removal::always_list);
  }
  switch (GetParam()) {
    case Removal::always_list: remove_temp_files(); break;
    case Removal::failure_list: remove_failure_files(); break;
    case Removal::signal_handler: remove_all_temp_files_in_handler(); break;
  }
  // Shows that the chosen removal really went through the names; without it, a removal that did
  // nothing would pass.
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
                           // None of the three values gets here; it gives the lambda a return on
                           // every path.
                           return std::string();
                         });

}  // namespace
