// Placeholder until target options land.
#include "cmdline/target_options.h"
const char *const driver_version = "2.8.1";
const char *target_version = "2.8.1";
const char *target_machine = "i386-unknown-vyx";
const char *run_version = "2.8.1";
const char *exec_prefix_from_env = nullptr;
int b_prefix_used_flag = 0;
void add_environment_prefixes() {}
bool apply_prefix_option(const char *, const char *) { return false; }
bool apply_target_option(const char *, const char *) { return false; }
void check_version_format(const char *) {}
void add_driver_directory_prefix() {}
