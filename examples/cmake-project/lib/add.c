/*
 * Adds two longs; the sum must fit in a long.
 */
#include "arith.h"

long arith_add(long a, long b) { return a + b; }
