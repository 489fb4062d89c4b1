// Placeholder until multilib lands.
#include "multilib/multilib.h"
const char *multilib_subdir = nullptr;
void select_multilib_dir() {}
void list_multilibs() {}
bool multilib_switch_used(const char *, std::size_t) { return false; }
bool multilib_default_present(const char *, std::size_t) { return false; }
