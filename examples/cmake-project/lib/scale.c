#include <limits.h>
#include "arith.h"

long arith_scale(long value, int percent) {
  /* Dividing first keeps large values from overflowing for percentages within ±100. */
  if (value > LONG_MAX / 100 || value < LONG_MIN / 100) return value / 100 * percent;
  return value * percent / 100;
}
