#ifndef GREET_H
#define GREET_H

/* Who is greeted; -DWHO=name changes it. */
#ifndef WHO
#define WHO world
#endif

void greet(const char *who);

/* In sum.S. */
long add_sum(long a, long b);

#endif
