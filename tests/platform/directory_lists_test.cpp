#include "platform/directory_lists.h"

#include <gtest/gtest.h>

#include "path_style.h"

#include <string>
#include <vector>

namespace {

using Elements = std::vector<std::string>;

Elements elements_of(const char *list, DirectoryListKind kind) {
  Elements elements;
  for_each_list_element(list, kind, [&](const char *element, std::size_t length) {
    elements.emplace_back(element, length);
    return false;
  });
  return elements;
}

// The same values cut as a program search list and as a prefix variable: a
// ":" separates only in the first, so a drive survives only in the second.
TEST(DirectoryLists, EachKindCutsAtItsOwnSeparators) {
  VYX_STYLE_ONLY("every list is cut at \":\" alone");
  struct Case {
    const char *list;
    Elements program_search;
    Elements prefix_variable;
  };
  const Case cases[] = {
      {"a;b:c", {"a", "b", "c"}, {"a", "b:c"}},
      {"c:\\bin;d:/x", {"c", "\\bin", "d", "/x"}, {"c:\\bin", "d:/x"}},
      {"", {""}, {""}},
      {";:", {"", "", ""}, {"", ":"}},
      {"a;", {"a", ""}, {"a", ""}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(elements_of(c.list, PROGRAM_SEARCH_LIST), c.program_search) << c.list;
    EXPECT_EQ(elements_of(c.list, PREFIX_VARIABLE_LIST), c.prefix_variable) << c.list;
  }
  // A variable that is not set has no element at all.
  EXPECT_TRUE(elements_of(nullptr, PROGRAM_SEARCH_LIST).empty());
  EXPECT_TRUE(elements_of(nullptr, PREFIX_VARIABLE_LIST).empty());
}

#if defined(KIV_PATH_STYLE_POSIX)
// Both kinds are cut as the host cuts its lists: at ":" alone, a ";" and a
// backslash being characters of a directory's name.
TEST(DirectoryLists, EveryListIsCutAtColonsAlone) {
  struct Case {
    const char *list;
    Elements elements;
  };
  const Case cases[] = {
      {"/a:/b", {"/a", "/b"}},
      {"a;b:c", {"a;b", "c"}},
      {"c:\\bin;d:/x", {"c", "\\bin;d", "/x"}},
      {"", {""}},
      {":", {"", ""}},
      {";:", {";", ""}},
      {"a:", {"a", ""}},
      {"::a", {"", "", "a"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(elements_of(c.list, PROGRAM_SEARCH_LIST), c.elements) << c.list;
    EXPECT_EQ(elements_of(c.list, PREFIX_VARIABLE_LIST), c.elements) << c.list;
  }
}
#endif

// The visit that returns true ends the walk there.
TEST(DirectoryLists, StopsAtTheElementThatAnswers) {
  Elements seen;
  bool answered = for_each_list_element(posix_style ? "a:b:c" : "a;b;c", PREFIX_VARIABLE_LIST,
                                        [&](const char *element, std::size_t length) {
                                          seen.emplace_back(element, length);
                                          return seen.back() == "b";
                                        });
  EXPECT_TRUE(answered);
  EXPECT_EQ(seen, (Elements{"a", "b"}));
}

}  // namespace
