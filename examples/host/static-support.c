/* The two comparisons of IEEE binary128 numbers that the C library's
   archive (libc.a) calls and that LLVM 14's compiler-rt does not provide
   for x86-64 and i386: needed for a -static program only (see
   host_static_support in host.specs). Build it once per machine:
     kiv -specs=host.specs -O2 -c static-support.c -o static-support.o
     kiv -specs=host.specs -m32 -O2 -c static-support.c -o static-support-32.o */

#include <stdint.h>
#include <string.h>

typedef struct {
  uint64_t low;
  uint64_t high; /* sign, 15 exponent bits, the top 48 of the fraction */
} quad_bits;

static quad_bits bits_of(__float128 x) {
  quad_bits b;
  memcpy(&b, &x, sizeof b);
  return b;
}

static int is_nan(quad_bits b) {
  uint64_t high = b.high & 0x7fffffffffffffffULL;
  return high > 0x7fff000000000000ULL || (high == 0x7fff000000000000ULL && b.low != 0);
}

/* -1, 0 or 1 as a is below, equal to or above b, both numbers. */
static int compare(quad_bits a, quad_bits b) {
  int a_negative = (int)(a.high >> 63), b_negative = (int)(b.high >> 63);
  uint64_t a_high = a.high & 0x7fffffffffffffffULL, b_high = b.high & 0x7fffffffffffffffULL;
  if ((a_high | a.low | b_high | b.low) == 0) {
    return 0; /* +0 and -0 */
  }
  if (a_negative != b_negative) {
    return a_negative ? -1 : 1;
  }
  int magnitude = a_high != b_high ? (a_high < b_high ? -1 : 1)
                  : a.low != b.low ? (a.low < b.low ? -1 : 1)
                                   : 0;
  return a_negative ? -magnitude : magnitude;
}

/* Nonzero when a or b is not a number. */
int __unordtf2(__float128 a, __float128 b) { return is_nan(bits_of(a)) || is_nan(bits_of(b)); }

/* a <= b: at most 0; above 0 when a > b or either is not a number. */
int __letf2(__float128 a, __float128 b) {
  quad_bits x = bits_of(a), y = bits_of(b);
  if (is_nan(x) || is_nan(y)) {
    return 1;
  }
  return compare(x, y);
}
