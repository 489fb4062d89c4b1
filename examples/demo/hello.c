/*
 * Calls the greeting once with a fixed name and exits 0.
 */
#include "greet.h"

int main(void) {
  greet("OS/2");
  return 0;
}
