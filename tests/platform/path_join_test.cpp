#include "platform/path_join.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "path_style.h"

namespace {

// The prefix lookup's promise: room reserved once for the longest candidate
// serves every candidate, cut back and built again, without a new block.
TEST(PathJoin, ReservedRoomServesEveryCandidateWithoutAnotherBlock) {
  PathBuffer buffer;
  path_reserve(&buffer, 16 + 23 + 4);  // the longest prefix, machine directory and suffix
  const char *block = buffer.text;
  for (const char *prefix : {"\\a\\", "\\longer\\prefix\\", ""}) {
    path_truncate(&buffer, 0);
    path_append(&buffer, prefix);
    std::size_t base = buffer.length;
    for (const char *suffix : {".exe", ""}) {
      path_truncate(&buffer, base);
      path_append(&buffer, "i386-unknown-vyx\\2.8.1\\");
      path_append(&buffer, suffix);
      EXPECT_EQ(std::string(buffer.text), std::string(prefix) + "i386-unknown-vyx\\2.8.1\\" + suffix);
    }
  }
  EXPECT_EQ(buffer.text, block);
  path_free(&buffer);
}

// Beyond its room the buffer grows by itself and keeps what it held.
TEST(PathJoin, GrowsPastItsRoomKeepingTheText) {
  PathBuffer buffer;
  path_reserve(&buffer, 2);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    std::string piece(static_cast<std::size_t>(i % 7 + 1), static_cast<char>('a' + i % 26));
    path_append(&buffer, piece.c_str());
    expected += piece;
    ASSERT_EQ(buffer.length, expected.size());
    ASSERT_EQ(std::string(buffer.text), expected);
  }
  char *text = path_release(&buffer);
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(buffer.text, nullptr);
  std::free(text);
}

// The separator rules the callers' output depends on, byte for byte: an
// empty text gets the separator ('\\.' from is_usable_directory), an empty
// search-list element is the current directory ('./', '.\\'), and a text
// ending with a separator gets none (in posix "\\" is none).
TEST(PathJoin, SeparatorsAsTheCallersWriteThem) {
  struct Row {
    const char *directory;
    char separator;
    const char *as_text;       // path_append, then path_end_with_separator
    const char *as_directory;  // path_append_directory
  };
  const Row rows[] = {
      {"", '\\', "\\", ".\\"},          {"", '/', "/", "./"},
      {"a", '\\', "a\\", "a\\"},        {"a", '/', "a/", "a/"},
      {"a/", '\\', "a/", "a/"},
      {"a\\", '/', per_style("a\\", "a\\/"), per_style("a\\", "a\\/")},
      {".", '/', "./", "./"},           {"c:", '\\', "c:\\", "c:\\"},
  };
  for (const Row &row : rows) {
    PathBuffer text;
    path_append(&text, row.directory);
    path_end_with_separator(&text, row.separator);
    EXPECT_STREQ(text.text, row.as_text) << '"' << row.directory << "\" " << row.separator;
    path_free(&text);

    PathBuffer directory;
    path_append_directory(&directory, row.directory, std::string(row.directory).size(), row.separator);
    EXPECT_STREQ(directory.text, row.as_directory) << '"' << row.directory << "\" " << row.separator;
    path_free(&directory);
  }
}

}  // namespace
