/* The statistics library: every routine takes a sample of n numbers. */
#ifndef STATS_H
#define STATS_H
#include "sample.h"

double stats_mean(const struct sample *s);
double stats_median(struct sample *s);
double stats_stddev(const struct sample *s);
double stats_min(const struct sample *s);
double stats_max(const struct sample *s);
#endif
