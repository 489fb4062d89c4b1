/*
 * Prints the statistics one per line, with a single format_number call per printf because its
 * buffer is shared.
 */
#include <stdio.h>
#include "io.h"
#include "stats.h"

void report(struct sample *s) {
  printf("n      %d\n", s->n);
  printf("mean   %s\n", format_number(stats_mean(s)));
  /* This reorders the sample; the minimum and maximum do not depend on order. */
  printf("median %s\n", format_number(stats_median(s)));
  printf("stddev %s\n", format_number(stats_stddev(s)));
  printf("min    %s\n", format_number(stats_min(s)));
  printf("max    %s\n", format_number(stats_max(s)));
}
