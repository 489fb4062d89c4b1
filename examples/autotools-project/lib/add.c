/*
 * Adds two longs; the sum must fit in a long.
 */
#include "config.h"
#include "calc.h"

long calc_add(long a, long b) { return a + b; }
