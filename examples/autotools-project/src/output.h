#ifndef OUTPUT_H
#define OUTPUT_H

#include <stdio.h>

/* The cast makes any integer argument match %ld. */
#define PRINT_RESULT(label, value) printf("%s: %ld\n", (label), (long)(value))

#endif
