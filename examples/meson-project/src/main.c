/* stats [--expect NAME=VALUE] NUMBER...: prints the mean, the standard
   deviation, the least and the greatest of the numbers; with --expect,
   exits 0 only when the statistic NAME is VALUE. */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "config.h"
#if HAVE_STDLIB_H
#include <stdlib.h>
#endif
#include "stats.h"

#define MAX_NUMBERS 64

int main(int argc, char **argv) {
  double x[MAX_NUMBERS], expected = 0;
  const char *expect = NULL;
  int n = 0, i = 1;
  if (argc > 2 && strcmp(argv[1], "--expect") == 0) {
    expect = argv[2];
    i = 3;
  }
  for (; i < argc && n < MAX_NUMBERS; i++) x[n++] = strtod(argv[i], NULL);
  if (n == 0) {
    fprintf(stderr, "usage: stats [--expect NAME=VALUE] NUMBER...\n");
    return 2;
  }
  double values[4] = {stats_mean(x, n), stats_stddev(x, n), stats_min(x, n), stats_max(x, n)};
  const char *names[4] = {"mean", "stddev", "min", "max"};
  for (int k = 0; k < 4; k++) {
    printf("%-7s%g\n", names[k], values[k]);
    size_t length = strlen(names[k]);
    if (expect && strncmp(expect, names[k], length) == 0 && expect[length] == '=') {
      expected = strtod(expect + length + 1, NULL);
      if (fabs(values[k] - expected) > 1e-9) {
        fprintf(stderr, "%s is %g, not %g\n", names[k], values[k], expected);
        return 1;
      }
      expect = NULL;
    }
  }
  printf("long is %d bytes\n", SIZEOF_LONG);
  if (expect) {
    fprintf(stderr, "no statistic %s\n", expect);
    return 1;
  }
  return 0;
}
