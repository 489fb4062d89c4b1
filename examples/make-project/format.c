#include <stdio.h>
#include "io.h"

/* The static buffer outlives the call, but the next call overwrites it. */
const char *format_number(double value) {
  static char text[32];
  snprintf(text, sizeof text, "%.3f", value);
  return text;
}
