/*
 * Exercises an arena that builds one growing object at a time inside chunks. The fixture gives it
 * allocation hooks that record requested sizes and released blocks, so tests can check chunk
 * growth and lifetime as well as the bytes stored. Appending extends the current object; finishing
 * returns its address and begins the next.
 */
#include "support/arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<void *> released;
std::vector<std::size_t> allocated_sizes;

void *record_alloc(std::size_t size) {
  allocated_sizes.push_back(size);
  return std::malloc(size);
}
void record_release(void *block) {
  released.push_back(block);
  std::free(block);
}

struct ArenaTest : ::testing::Test {
  GrowArena arena{};
  void SetUp() override {
    // The records are globals shared between tests, so they must be emptied before arena_init
    // requests the first chunk.
    released.clear();
    allocated_sizes.clear();
    arena_init(&arena, 0, 0, record_alloc, record_release);
  }
  void TearDown() override { arena_release_all(&arena); }
};

TEST_F(ArenaTest, DefaultsAreChunkOf4072AndAlignmentOf4) {
  EXPECT_EQ(arena.chunk_bytes, 4072);
  EXPECT_EQ(arena.align_mask, 3);
  EXPECT_EQ(allocated_sizes, std::vector<std::size_t>{4072});
}

TEST_F(ArenaTest, FinishedObjectsStartOnAlignedBoundaries) {
  for (int n : {1, 2, 3, 4}) {
    std::string text(static_cast<std::size_t>(n), 'x');
    arena_append(&arena, text.data(), text.size());
    char *object = arena_finish_object(&arena);
    EXPECT_EQ(std::memcmp(object, text.data(), text.size()), 0);
    // Here object_start is already the next object's start: lengths 1, 2 and 3 need padding, 4
    // needs none.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena.object_start) % 4, 0u) << n;
  }
}

TEST_F(ArenaTest, ObjectOutgrowingAnEmptyChunkMovesAndReleasesIt) {
  ArenaChunk *first = arena.current_chunk;
  std::string big(5000, 'a');
  arena_append(&arena, big.data(), big.size());
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0], first);
  EXPECT_EQ(arena.current_chunk->previous, nullptr);
  // One piece larger than a chunk: its size plus one eighth of the (empty)
  // object so far plus 100.
  EXPECT_GE(allocated_sizes.back(), 5000u + 100u);
  char *object = arena_finish_object(&arena);
  EXPECT_EQ(std::string(object, 5000), big);
}

TEST_F(ArenaTest, GrowingObjectGetsItsSizePlusAnEighthPlus100) {
  std::string piece(4000, 'b');
  arena_append(&arena, piece.data(), piece.size());
  // The second piece no longer fits the 4072-byte chunk, so 4000 + 4000 + 500 + 100 = 8600 bytes
  // are requested.
  arena_append(&arena, piece.data(), piece.size());
  EXPECT_EQ(allocated_sizes.back(), 4000u + 4000u + 4000u / 8 + 100u);
}

TEST_F(ArenaTest, EmptyObjectKeepsItsChunkAlive) {
  ArenaChunk *first = arena.current_chunk;
  char *empty = arena_finish_object(&arena);
  std::string big(6000, 'c');
  arena_append(&arena, big.data(), big.size());
  // Though it holds no bytes, the finished object's address was handed out, so its chunk must
  // stay.
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(arena.current_chunk->previous, first);
  EXPECT_EQ(empty, reinterpret_cast<char *>(first) + sizeof(ArenaChunk));
}

TEST_F(ArenaTest, FinishedObjectsNeverMove) {
  std::vector<std::pair<char *, std::string>> objects;
  for (int i = 0; i < 2000; ++i) {
    std::string text = "object-" + std::to_string(i);
    for (char c : text) {
      arena_append_byte(&arena, c);
    }
    // With the terminator each object takes 12 bytes once aligned, so 2000 need about 24000 and
    // span several chunks.
    arena_append_byte(&arena, '\0');
    objects.emplace_back(arena_finish_object(&arena), text);
  }
  for (auto &[pointer, text] : objects) {
    EXPECT_EQ(text, pointer);
  }
}

}  // namespace
