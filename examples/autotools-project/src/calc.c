/*
 * Sums the decimal arguments and prints the total and the pointer size.
 */
#include "config.h"
#ifdef HAVE_STDLIB_H
#include <stdlib.h>
#endif
#include "calc.h"
#include "output.h"

int main(int argc, char **argv) {
  long sum = 0;
  int i;
  /* A word without a leading number counts as 0. */
  for (i = 1; i < argc; ++i) sum = calc_add(sum, strtol(argv[i], NULL, 10));
  PRINT_RESULT("sum", sum);
  PRINT_RESULT("pointer bytes", SIZEOF_VOID_P);
  return 0;
}
