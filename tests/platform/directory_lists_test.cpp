#include "platform/directory_lists.h"

#include <gtest/gtest.h>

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

// The visit that returns true ends the walk there.
TEST(DirectoryLists, StopsAtTheElementThatAnswers) {
  Elements seen;
  bool answered = for_each_list_element("a;b;c", PREFIX_VARIABLE_LIST,
                                        [&](const char *element, std::size_t length) {
                                          seen.emplace_back(element, length);
                                          return seen.back() == "b";
                                        });
  EXPECT_TRUE(answered);
  EXPECT_EQ(seen, (Elements{"a", "b"}));
}

}  // namespace
