/*
 * Declares a greeting function that takes the name as a C string.
 */
#ifndef GREET_H
#define GREET_H
void greet(const char *name);
#endif
