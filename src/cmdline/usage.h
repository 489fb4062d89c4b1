// The short usage "kiv --help" prints when there is nothing to compile: what
// kiv is, the synopsis, the main options one per line and where the manual
// is. The posix style's text also says that what kiv builds for is its
// specs'; the manual page is the whole story.
#pragma once

// Writes the usage to standard output (the caller ends the run as after any
// answer, which reports a failed write).
void print_usage();
