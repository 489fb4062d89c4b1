#include <stdio.h>
#include "greet.h"

#define STRING(x) #x
/* The extra level expands WHO first; STRING(WHO) alone would give "WHO". */
#define EXPAND(x) STRING(x)

int main(void) {
  greet(EXPAND(WHO));
  printf("2 + 3 = %ld\n", add_sum(2, 3));
#ifdef __OPTIMIZE__
  puts("optimized");
#else
  puts("not optimized");
#endif
  return 0;
}
