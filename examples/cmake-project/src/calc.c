/*
 * Sums the decimal arguments, then prints the total and 50 percent of it.
 */
#include <stdlib.h>
#include "arith.h"
#include "output.h"

int main(int argc, char **argv) {
  long sum = 0;
  int i;
  for (i = 1; i < argc; ++i) sum = arith_add(sum, strtol(argv[i], NULL, 10));
  print_result("sum", sum);
  print_result("half", arith_scale(sum, 50));
  return 0;
}
