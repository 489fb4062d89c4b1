/*
 * Builds objects one at a time at the end of a chunk. When room runs out, the unfinished object
 * moves to a new chunk, so its address is final only once it is finished; finished objects stay
 * put until the whole arena is released. arena_init must come first.
 */
#include "support/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t DEFAULT_CHUNK_BYTES = 4072;
constexpr int32_t DEFAULT_ALIGNMENT = 4;

char *chunk_contents(ArenaChunk *chunk) {
  return reinterpret_cast<char *>(chunk) + sizeof(ArenaChunk);
}

[[noreturn]] void arena_out_of_memory() {
  std::fputs("memory exhausted\n", stderr);
  std::exit(1);
}

}  // namespace

int arena_init(GrowArena *arena, int32_t size, int32_t alignment, ArenaAllocFn alloc,
               ArenaReleaseFn release) {
  arena->chunk_bytes = size ? size : DEFAULT_CHUNK_BYTES;
  // The mask works only for a power of two: 4 gives 3.
  arena->align_mask = (alignment ? alignment : DEFAULT_ALIGNMENT) - 1;
  arena->chunk_alloc = alloc;
  arena->chunk_release = release;
  auto *chunk = static_cast<ArenaChunk *>(alloc(static_cast<std::size_t>(arena->chunk_bytes)));
  if (!chunk) {
    arena_out_of_memory();
  }
  chunk->end = reinterpret_cast<char *>(chunk) + arena->chunk_bytes;
  chunk->previous = nullptr;
  arena->current_chunk = chunk;
  arena->object_start = arena->fill = chunk_contents(chunk);
  arena->chunk_end = chunk->end;
  arena->empty_object_seen = 0;
  return 1;
}

void arena_add_chunk(GrowArena *arena, std::size_t n) {
  std::size_t size = arena_object_size(arena);
  // The extra eighth grows with the object, so repeated growth copies less often: size 8000 and n
  // 1 give 9101 bytes.
  std::size_t new_size = size + n + size / 8 + 100;  // header included: 100 > its 16 bytes
  if (new_size < static_cast<std::size_t>(arena->chunk_bytes)) {
    new_size = static_cast<std::size_t>(arena->chunk_bytes);
  }
  ArenaChunk *old_chunk = arena->current_chunk;
  auto *chunk = static_cast<ArenaChunk *>(arena->chunk_alloc(new_size));
  if (!chunk) {
    arena_out_of_memory();
  }
  arena->current_chunk = chunk;
  chunk->previous = old_chunk;
  chunk->end = reinterpret_cast<char *>(chunk) + new_size;
  arena->chunk_end = chunk->end;

  char *contents = chunk_contents(chunk);
  if (size) {
    std::memcpy(contents, arena->object_start, size);
  }
  // An old chunk whose only content was the object that just moved holds
  // nothing a caller can point into, unless an empty object was finished there.
  if (arena->object_start == chunk_contents(old_chunk) && !arena->empty_object_seen) {
    chunk->previous = old_chunk->previous;
    arena->chunk_release(old_chunk);
  }
  arena->object_start = contents;
  arena->fill = contents + size;
  // Nothing has been finished in the new chunk yet.
  arena->empty_object_seen = 0;
}

char *arena_finish_object(GrowArena *arena) {
  char *result = arena->object_start;
  // An empty object takes no bytes, so the next object starts at the same address; the flag keeps
  // arena_add_chunk from releasing a chunk the caller still points into.
  if (arena->fill == arena->object_start) {
    arena->empty_object_seen = 1;
  }
  // Rounds up to the next aligned address: with mask 3, 0x1005 becomes 0x1008.
  auto rounded = (reinterpret_cast<std::uintptr_t>(arena->fill) +
                  static_cast<std::uintptr_t>(arena->align_mask)) &
                 ~static_cast<std::uintptr_t>(arena->align_mask);
  char *fill = reinterpret_cast<char *>(rounded);
  // Rounding can step past a chunk whose end is not aligned; the next object then starts with no
  // room left.
  if (fill > arena->chunk_end) {
    fill = arena->chunk_end;
  }
  arena->fill = arena->object_start = fill;
  return result;
}

char *arena_finish_string(GrowArena *arena, const char *text, std::size_t n) {
  arena_append(arena, text, n);
  arena_append_byte(arena, '\0');
  return arena_finish_object(arena);
}

void arena_release_all(GrowArena *arena) {
  for (ArenaChunk *chunk = arena->current_chunk; chunk;) {
    // The link lives inside the chunk, so it is read before the release.
    ArenaChunk *previous = chunk->previous;
    if (arena->chunk_release) {
      arena->chunk_release(chunk);
    }
    chunk = previous;
  }
  *arena = GrowArena{};
}
