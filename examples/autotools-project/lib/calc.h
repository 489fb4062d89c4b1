/*
 * Declares the long arithmetic that callers and the library share.
 */
#ifndef CALC_H
#define CALC_H

long calc_add(long a, long b);
long calc_scale(long value, int percent);

#endif
