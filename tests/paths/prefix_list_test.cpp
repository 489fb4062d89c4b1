/*
 * Checks how a prefix text is resolved against root variables, how entries are ordered in a list,
 * how long they live, and how their used flags lead to warnings. The root cases work through the
 * process environment, so they clear their variables before setting new ones. The list cases
 * insert prefixes and then walk the chain from its head. Expected texts are in the vyx form and
 * pass through styled(), except where a test builds them with the style's own separator.
 */
#include "paths/prefix_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "path_style.h"
#include "platform/os.h"
#include "support/diagnostics.h"

namespace {

void set_env(const char *name, const char *value) {
  os_put_env(concat_strings(name, "=", value, nullptr).release());  // kept alive for the process
}

// Has to hold every variable the cases below set: one left out would keep its value and change the
// result of later cases.
const char *const ROOT_VARIABLES[] = {"KIV_ROOT", "OBJTOOLS_ROOT", "TOOLS", "OTHER", "A_ROOT",
                                      "B_ROOT"};

void clear_root_variables() {
  for (const char *name : ROOT_VARIABLES) {
    os_unset_env(name);
  }
}

// Follows the chain from the head, so the result shows the order in which a search would meet the
// entries; an empty list gives an empty vector.
std::vector<std::string> texts(const PrefixList &list) {
  std::vector<std::string> result;
  for (PrefixEntry *entry = list.head; entry; entry = entry->next) {
    result.push_back(entry->prefix_text);
  }
  return result;
}

struct RootCase {
  const char *prefix;
  const char *key;
  std::vector<std::pair<const char *, const char *>> environment;
  const char *expected;                  // in the vyx form
  const char *posix_expected = nullptr;  // where a backslash makes the posix form differ
};

// With key "KIV" and KIV_ROOT "d:/tools/", the value takes the place of "/vyx/dummy" and one
// separator joins the rest: "d:\tools\lib\". An unset variable leaves the prefix in place, while
// an empty one still replaces it, giving "\lib\". A key starting with "$" names the variable
// directly. Inside a value, "$OTHER" and "@OBJTOOLS" are resolved in turn, but at the start of the
// prefix itself they stay as written.
TEST(PrefixList, RewritesRootsAndSeparators) {
  const RootCase cases[] = {
      {"c:/tools/bin/", nullptr, {}, "c:\\tools\\bin\\"},
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", "d:/tools/"}}, "d:\\tools\\lib\\"},
      {"/vyx/dummy/lib/", "KIV", {}, "\\vyx\\dummy\\lib\\"},
      {"/vyx/dummy/lib/", nullptr, {{"KIV_ROOT", "d:/tools/"}}, "\\vyx\\dummy\\lib\\"},
      // In posix the root's backslashes are its own and it still needs a "/".
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", "d:\\tools\\"}}, "d:\\tools\\lib\\", "d:\\tools\\/lib/"},
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", "d:/tools"}}, "d:\\tools\\lib\\"},
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", ""}}, "\\lib\\"},
      {"/vyx/dummy", "KIV", {{"KIV_ROOT", "r/"}}, "r"},
      {"/vyx/dummy/lib/", "$TOOLS", {{"TOOLS", "e:/t/"}}, "e:\\t\\lib\\"},
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", "$OTHER/x"}, {"OTHER", "f:/o/"}}, "f:\\o\\x\\lib\\"},
      {"/vyx/dummy/lib/", "KIV", {{"KIV_ROOT", "@OBJTOOLS"}, {"OBJTOOLS_ROOT", "g:"}}, "g:\\lib\\"},
      {"/vyx/lib/", "OBJTOOLS", {{"OBJTOOLS_ROOT", "g:"}}, "\\vyx\\lib\\"},
      {"@KIV/lib/", "KIV", {{"KIV_ROOT", "d:"}}, "@KIV\\lib\\"},
      {"$TOOLS/", nullptr, {{"TOOLS", "e:"}}, "$TOOLS\\"},
      {"", "KIV", {}, ""},
  };
  for (const RootCase &c : cases) {
    clear_root_variables();
    for (const auto &[name, value] : c.environment) {
      set_env(name, value);
    }
    // styled() would turn the root's own backslashes into "/", so a case that must keep them in
    // posix brings its own text.
    std::string expected = posix_style && c.posix_expected ? c.posix_expected : styled(c.expected);
    EXPECT_EQ(std::string(resolve_prefix_root(c.prefix, c.key).get()), expected)
        << c.prefix << " key " << (c.key ? c.key : "none");
  }
  clear_root_variables();
}

// The third loop runs from KIV to A, B and back to A: it never returns to the variable it started
// from, yet has to be caught too.
TEST(PrefixList, RootThatLeadsBackToItselfIsFatal) {
  const std::vector<std::pair<const char *, const char *>> loops[] = {
      {{"KIV_ROOT", "@KIV"}},
      {{"KIV_ROOT", "@KIV/x/"}},
      {{"KIV_ROOT", "@A"}, {"A_ROOT", "@B"}, {"B_ROOT", "@A"}},
  };
  for (const auto &environment : loops) {
    clear_root_variables();
    for (const auto &[name, value] : environment) {
      set_env(name, value);
    }
    // The call runs in a child process, so its exit doesn't end the test run.
    EXPECT_EXIT(resolve_prefix_root("/vyx/dummy/lib/", "KIV"), ::testing::ExitedWithCode(1),
                "^kiv: root variable `[A-Z_]+' refers back to itself\n$");
  }
  clear_root_variables();
}

struct InsertStep {
  const char *prefix;
  bool at_front;
};

// The longest length counts the final separator: "dddd/" gives 5.
struct OrderCase {
  std::vector<InsertStep> steps;
  std::vector<std::string> expected;
  int32_t longest;
};

// The first case grows as a; a bb; c a bb; c a bb dddd; e c a bb dddd. An append after a front
// insertion still goes behind the last entry.
TEST(PrefixList, InsertsAtFrontOrBehindTheLastEntry) {
  const OrderCase cases[] = {
      {{{"a/", false}, {"bb/", false}, {"c/", true}, {"dddd/", false}, {"e/", true}},
       {"e\\", "c\\", "a\\", "bb\\", "dddd\\"},
       5},
      {{{"a", true}, {"b", true}, {"c", true}}, {"c", "b", "a"}, 1},
      {{{"first", false}, {"second", false}, {"third", false}}, {"first", "second", "third"}, 6},
      {{{"x", true}, {"y", false}, {"z", false}, {"w", true}, {"v", false}},
       {"w", "x", "y", "z", "v"},
       1},
  };
  for (const OrderCase &c : cases) {
    PrefixList list = {nullptr, 0, "exec"};
    for (const InsertStep &step : c.steps) {
      insert_prefix(&list, step.prefix, nullptr, step.at_front, nullptr);
    }
    EXPECT_EQ(texts(list), styled(c.expected));
    EXPECT_EQ(list.longest_prefix, c.longest);
  }
}

// The list is emptied by plain assignment at the same address, so an append must not rely on a
// last entry remembered from the round before. The insertion into the other list in between must
// not disturb the order either.
TEST(PrefixList, AppendsCorrectlyAfterAListIsSetUpAfresh) {
  for (int round = 0; round < 3; ++round) {
    exec_prefixes = {nullptr, 0, "exec"};
    insert_prefix(&exec_prefixes, "a/", nullptr, false, nullptr);
    insert_prefix(&startfile_prefixes, "s/", nullptr, false, nullptr);
    insert_prefix(&exec_prefixes, "b/", nullptr, false, nullptr);
    EXPECT_EQ(texts(exec_prefixes), styled(std::vector<std::string>{"a\\", "b\\"}));
  }
  exec_prefixes = {nullptr, 0, "exec"};
  startfile_prefixes = {nullptr, 0, "startfile"};
}

// The entries live in the module's arena, many to a chunk: neither an entry
// nor its text moves when later ones fill new chunks, and the reset gives
// the lists back empty, with their names.
TEST(PrefixList, EntriesKeepTheirTextsAcrossChunksUntilTheReset) {
  reset_prefix_lists_state();
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    // The padding varies the text lengths from entry to entry: 40 gives "dir40/xxx/", since 40 %
    // 37 is 3.
    std::string prefix =
        "dir" + std::to_string(i) + "/" + std::string(static_cast<std::size_t>(i % 37), 'x') + "/";
    bool at_front = i % 3 == 0;
    insert_prefix(&exec_prefixes, prefix.c_str(), nullptr, at_front, nullptr);
    std::string text = prefix;
    for (char &c : text) {
      if (c == '/') {
        c = styled_separator;
      }
    }
    if (at_front) {
      expected.insert(expected.begin(), text);
    } else {
      expected.push_back(text);
    }
  }
  // Compared only after all insertions, so that an early entry damaged by a later one would show.
  EXPECT_EQ(texts(exec_prefixes), expected);
  reset_prefix_lists_state();
  EXPECT_EQ(exec_prefixes.head, nullptr);
  EXPECT_EQ(exec_prefixes.longest_prefix, 0);
  EXPECT_STREQ(exec_prefixes.name, "exec");
  EXPECT_STREQ(startfile_prefixes.name, "startfile");
  EXPECT_STREQ(include_prefixes.name, "include");
}

TEST(PrefixList, InsertionClearsTheUsedFlag) {
  PrefixList list = {nullptr, 0, "startfile"};
  // Starts at 1 so that the 0 below can only come from the insertion.
  int flag = 1;
  insert_prefix(&list, "p/", nullptr, false, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(list.head->used_flag, &flag);
}

// b1 and b2 share a flag: the warning for b1 sets it, which silences b2 and the whole second call.
// An entry without a flag is never reported.
TEST(PrefixList, WarnsOncePerFlagThatStayedClear) {
  PrefixList list = {nullptr, 0, "exec"};
  int shared = 0;
  int used = 0;
  insert_prefix(&list, "none/", nullptr, false, nullptr);
  insert_prefix(&list, "b1/", nullptr, false, &shared);
  insert_prefix(&list, "u/", nullptr, false, &used);
  insert_prefix(&list, "b2/", nullptr, false, &shared);
  // Set after the insertions, because inserting clears the flag.
  used = 1;

  testing::internal::CaptureStderr();
  warn_unused_prefixes(&list);
  warn_unused_prefixes(&list);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), styled("kiv: file path prefix `b1\\' never used\n"));
  EXPECT_EQ(shared, 1);
}

}  // namespace
