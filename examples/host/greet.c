/*
 * Prints a one-line greeting; who must be a terminated string.
 */
#include <stdio.h>
#include "greet.h"

void greet(const char *who) { printf("hello, %s\n", who); }
