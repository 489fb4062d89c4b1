// Fuzz target: the specs file reader. The input is a specs file; it is read
// as a user file (directives allowed) and, when its first byte is odd, as the
// main specs file, then the switch validation scans what it defined. A
// "%include" may name the input itself ("=specs") or a second file "=other",
// which holds the same bytes; names with a directory part are not followed, so
// the target reads nothing outside its private directory.
#include <cstdint>
#include <cstring>

#include "cmdline/scan.h"
#include "fuzz_support.h"
#include "interp/validation.h"
#include "specs/specs_reader.h"

namespace {

bool names_outside(const uint8_t *data, std::size_t size) {
  // Any "/" or "\\" could make an include reach outside the private directory
  // (a device, a large file); such inputs are not run.
  return std::memchr(data, '/', size) || std::memchr(data, '\\', size);
}

SwitchEntry no_switches[1] = {{nullptr, nullptr, 0, 0}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (names_outside(data, size)) {
    return -1;
  }
  write_sandbox_file("=specs", data, size);
  write_sandbox_file("=other", data, size);
  switch_table = no_switches;
  switch_count = 0;
  try {
    load_specs_file("=specs", size > 0 && (data[0] & 1));
    mark_valid_switches();
  } catch (const FatalStop &) {
  }
  reset_between_inputs();
  check_no_litter();
  return 0;
}
