/*
 * Sums the numbers, then divides as double, so {1, 2} gives 1.5.
 */
#include "stats.h"

double stats_mean(const double *x, int n) {
  double sum = 0;
  for (int i = 0; i < n; i++) sum += x[i];
  return sum / n;
}
