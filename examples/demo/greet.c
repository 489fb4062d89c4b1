/*
 * Prints a one-line greeting; name must be a terminated string.
 */
#include <stdio.h>
#include "greet.h"

void greet(const char *name) { printf("hello, %s\n", name); }
