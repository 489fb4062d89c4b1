/*
 * Prints type sizes and byte order as config.h defines them, measuring nothing itself.
 */
#include "config.h"
#include "output.h"

int main(void) {
  PRINT_RESULT("int bytes", SIZEOF_INT);
  PRINT_RESULT("long bytes", SIZEOF_LONG);
#ifdef WORDS_BIGENDIAN
  puts("big endian");
#else
  puts("little endian");
#endif
  return 0;
}
