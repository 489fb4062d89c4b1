// Switch validation: a switch is accepted when some spec names it in the
// filter of a "%{...}" group. Scans the compiler table, the spec list and the
// link command once, after every specs file has been read.
#pragma once

void mark_valid_switches();
