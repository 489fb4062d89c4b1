// GrowArena: builds strings whose final length is not known in advance.
//
// A caller appends bytes to the current object and then finishes it, which
// yields a pointer to the object's first byte and starts a new, empty object
// right behind it. A finished object never moves and stays valid until the
// whole arena is released (arena_release_all, which only a module's reset
// calls, for a test or fuzz target that sets up a run afresh; a run itself
// gives no arena memory back). Memory comes in chunks of `chunk_bytes` (4072
// by default); an object that outgrows its chunk moves, still unfinished, to a
// new chunk of its size plus one eighth plus 100 bytes, so appending costs
// amortised constant time per byte. An old chunk
// that held nothing but the moving object is released at once. A finished
// object is lent as a plain pointer and never released on its own, so the
// texts kept here need no owning type.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArenaChunk {
  char *end;             // one past the chunk's last byte
  ArenaChunk *previous;  // the chunk allocated before this one, or null
  // the contents follow these two fields
};

using ArenaAllocFn = void *(*)(std::size_t);
using ArenaReleaseFn = void (*)(void *);

struct GrowArena {
  int32_t chunk_bytes;
  ArenaChunk *current_chunk;
  char *object_start;
  char *fill;
  char *chunk_end;
  int32_t align_mask;
  ArenaAllocFn chunk_alloc;
  ArenaReleaseFn chunk_release;
  unsigned empty_object_seen : 1;
};

// size 0 means 4072 bytes, alignment 0 means 4. Returns 1.
int arena_init(GrowArena *arena, int32_t size, int32_t alignment, ArenaAllocFn alloc,
               ArenaReleaseFn release);

// The growth step: a chunk with room for the unfinished object and n more
// bytes. Called only when the room check of an append fails.
void arena_add_chunk(GrowArena *arena, std::size_t n);

inline void arena_append(GrowArena *arena, const void *bytes, std::size_t n) {
  if (static_cast<std::size_t>(arena->chunk_end - arena->fill) < n) {
    arena_add_chunk(arena, n);
  }
  if (n) {
    __builtin_memcpy(arena->fill, bytes, n);
    arena->fill += n;
  }
}

inline void arena_append_byte(GrowArena *arena, char c) {
  if (arena->fill == arena->chunk_end) {
    arena_add_chunk(arena, 1);
  }
  *arena->fill++ = c;
}

// Length of the unfinished object.
inline std::size_t arena_object_size(const GrowArena *arena) {
  return static_cast<std::size_t>(arena->fill - arena->object_start);
}

// Drops the bytes of the unfinished object.
inline void arena_discard_object(GrowArena *arena) { arena->fill = arena->object_start; }

char *arena_finish_object(GrowArena *arena);

// Gives every chunk back through the arena's release function and leaves the
// arena as it was before arena_init (all zero): every object it held is gone.
// An arena never set up is left as it is.
void arena_release_all(GrowArena *arena);

// Appends the text and a zero byte and finishes the object.
char *arena_finish_string(GrowArena *arena, const char *text, std::size_t n);
