#include <stdio.h>
#include "io.h"

int read_sample(struct sample *s) {
  s->n = 0;
  while (s->n < SAMPLE_MAX && scanf("%lf", &s->x[s->n]) == 1) s->n++;
  /* Input that is not a number just ends the sample; only a read error gives -1. */
  return ferror(stdin) ? -1 : 0;
}
