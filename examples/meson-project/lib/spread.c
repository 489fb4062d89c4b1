/*
 * Computes the deviation around stats_mean, and the extremes by linear scans.
 */
#include <math.h>
#include "config.h"
#include "stats.h"

double stats_stddev(const double *x, int n) {
  double mean = stats_mean(x, n), sum = 0;
  for (int i = 0; i < n; i++) sum += (x[i] - mean) * (x[i] - mean);
#if HAVE_SQRT
  /* Divides by n, not n - 1: {1, 3} gives 1. */
  return sqrt(sum / n);
#else
#error "the maths library has no sqrt"
#endif
}

double stats_min(const double *x, int n) {
  /* Reads x[0] before the loop, so n must be at least 1. */
  double m = x[0];
  for (int i = 1; i < n; i++) if (x[i] < m) m = x[i];
  return m;
}

double stats_max(const double *x, int n) {
  double m = x[0];
  for (int i = 1; i < n; i++) if (x[i] > m) m = x[i];
  return m;
}
