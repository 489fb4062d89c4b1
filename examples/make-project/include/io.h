/* Reading numbers and writing the report. */
#ifndef IO_H
#define IO_H
#include "sample.h"

int read_sample(struct sample *s);
void report(struct sample *s);
const char *format_number(double value);
#endif
