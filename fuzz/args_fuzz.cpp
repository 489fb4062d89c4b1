// Fuzz target: the "KIVOPT" words and response-file splitting. The text up to
// the first zero byte is the value of KIVOPT; the whole input is the response
// file "=rsp", named on the command line as "@=rsp" and possibly again from
// KIVOPT or from itself (response-file lines are never expanded again). The
// first two lines also go through the wildcard matcher and the KIVLOAD value
// reader, which must finish in time linear in their lengths.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/arg_expansion.h"
#include "fuzz_support.h"

namespace {

// Every block the expansions allocate during one input is recorded, and the
// ones still held at its end are freed: the product keeps them until the
// process ends, which in a fuzzer never comes. An open-addressing table, so
// the free hook never allocates.
constexpr std::size_t table_size = 1 << 14;
const void *tracked[table_size];
const void *const tombstone = &tracked;
bool tracking = false;

std::size_t slot_of(const void *block) {
  return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 50;
}

void track(const void *block) {
  for (std::size_t i = slot_of(block);; i = (i + 1) & (table_size - 1)) {
    if (!tracked[i] || tracked[i] == tombstone) {
      tracked[i] = block;
      return;
    }
  }
}

void untrack(const void *block) {
  for (std::size_t i = slot_of(block); tracked[i]; i = (i + 1) & (table_size - 1)) {
    if (tracked[i] == block) {
      tracked[i] = tombstone;
      return;
    }
  }
}

void *tracking_realloc(void *block, std::size_t size) {
  if (block) {
    untrack(block);
  }
  void *moved = std::realloc(block, size);
  if (moved) {
    track(moved);
  }
  return moved;
}

void on_free(const volatile void *block) {
  if (tracking && block) {
    untrack(const_cast<const void *>(block));
  }
}

void on_malloc(const volatile void *, std::size_t) {}

void release_tracked() {
  tracking = false;
  for (const void *&block : tracked) {
    if (block && block != tombstone) {
      std::free(const_cast<void *>(block));
    }
    block = nullptr;
  }
}

char kivopt_buffer[1 << 17] = "KIVOPT=";
constexpr std::size_t kivopt_room = sizeof kivopt_buffer - 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  arg_expansion_realloc = tracking_realloc;
  putenv(kivopt_buffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > kivopt_room) {
    return -1;
  }
  const char *text = reinterpret_cast<const char *>(data);
  std::size_t value_length = strnlen(text, size);
  std::memcpy(kivopt_buffer + 7, text, value_length);
  kivopt_buffer[7 + value_length] = '\0';
  write_sandbox_file("=rsp", data, size);

  const char *argv[] = {"kiv", "@=rsp", "-c", nullptr};
  tracking = true;
  try {
    ArgVector args = make_arg_vector(3, argv);
    track(args.argv);
    track(args.marks);
    insert_env_options(&args, "KIVOPT");
    expand_response_files(&args);
    if (args.argv[args.argc] != nullptr) __builtin_trap();
    for (int i = 0; i < args.argc; ++i) {
      (void)std::strlen(args.argv[i]);
    }
  } catch (const FatalStop &) {
  }
  release_tracked();

  std::string lines(text, size);
  std::size_t feed = lines.find('\n');
  std::string pattern = lines.substr(0, feed);
  std::string name = feed == std::string::npos ? "" : lines.substr(feed + 1);
  name = name.substr(0, name.find('\n'));
  wildcard_match(pattern.c_str(), name.c_str(), false);
  wildcard_match(pattern.c_str(), name.c_str(), true);
  preload_minutes(pattern.c_str());

  check_no_litter();
  return 0;
}
