#include "stats.h"

double stats_min(const struct sample *s) {
  /* Starting from the first element, not 0, keeps all-negative samples right; n must be at least
     1. */
  double m = s->x[0];
  for (int i = 1; i < s->n; i++) if (s->x[i] < m) m = s->x[i];
  return m;
}

double stats_max(const struct sample *s) {
  double m = s->x[0];
  for (int i = 1; i < s->n; i++) if (s->x[i] > m) m = s->x[i];
  return m;
}
