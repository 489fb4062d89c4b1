#include <math.h>
#include "stats.h"

double stats_stddev(const struct sample *s) {
  double mean = stats_mean(s), sum = 0;
  for (int i = 0; i < s->n; i++) sum += (s->x[i] - mean) * (s->x[i] - mean);
  /* Divides by n, not n - 1: 2 and 4 give 1. */
  return sqrt(sum / s->n);
}
