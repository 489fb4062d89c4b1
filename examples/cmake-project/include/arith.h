/*
 * Declares the long addition and percentage scaling used by the calculator.
 */
#ifndef ARITH_H
#define ARITH_H

long arith_add(long a, long b);
long arith_scale(long value, int percent);

#endif
