#include <stdlib.h>
#include "stats.h"

static int compare(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  /* Gives -1, 0 or 1; a difference cut to int would make 0.5 equal 0. */
  return (x > y) - (x < y);
}

double stats_median(struct sample *s) {
  /* Sorts the caller's sample in place. */
  qsort(s->x, s->n, sizeof s->x[0], compare);
  return s->n % 2 ? s->x[s->n / 2] : (s->x[s->n / 2 - 1] + s->x[s->n / 2]) / 2;
}
