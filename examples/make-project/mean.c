/*
 * Averages the sample in one pass; n must not be 0.
 */
#include "stats.h"

double stats_mean(const struct sample *s) {
  double sum = 0;
  for (int i = 0; i < s->n; i++) sum += s->x[i];
  return sum / s->n;
}
