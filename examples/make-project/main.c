#include "io.h"
#include "stats.h"

static struct sample input;

int main(void) {
  /* An empty sample stops here, since the mean divides by n. */
  if (read_sample(&input) != 0 || input.n == 0) return 1;
  report(&input);
  return 0;
}
