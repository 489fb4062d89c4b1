/* The statistics library: every routine takes n > 0 numbers. */
#ifndef STATS_H
#define STATS_H

double stats_mean(const double *x, int n);
double stats_stddev(const double *x, int n);
double stats_min(const double *x, int n);
double stats_max(const double *x, int n);

#endif
