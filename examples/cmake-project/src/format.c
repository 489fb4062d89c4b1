/*
 * Writes one labelled long per line to standard output.
 */
#include <stdio.h>
#include "output.h"

void print_result(const char *label, long value) { printf("%s: %ld\n", label, value); }
