/*
 * Declares the printing routine, so callers need no stdio themselves.
 */
#ifndef OUTPUT_H
#define OUTPUT_H

void print_result(const char *label, long value);

#endif
