// Search-prefix and target options: seeds the prefix lists from
// "KIV_EXEC_PREFIX", "COMPILER_PATH", "LIBRARY_PATH", "-B" and the driver's
// own directory, and takes the target machine and version from "-b" and "-V".
#pragma once

// The members of this module's one state, each starting as its comment says.
extern const char *&target_version;        // "-V", else DRIVER_VERSION
extern const char *&target_machine;        // "-b", else DRIVER_MACHINE
extern const char *&exec_prefix_from_env;  // "KIV_EXEC_PREFIX", or null
extern int &b_prefix_used_flag;            // shared by every "-B" entry
// The directory of the running driver with its final separator, or null
// when the system does not tell: add_driver_directory_prefix sets it.
extern const char *&driver_directory;

// The five values above back to their start values (for a test), the
// driver's directory released.
void reset_target_options_state();

void add_environment_prefixes();
// "-B" and "-b"/"-V" (`letter`) with their value, attached or the next word
// as the command-line classifier (option_words.h) took it; null when the
// bare option was the last word.
void apply_prefix_option(const char *prefix);
void apply_target_option(char letter, const char *value);
void check_version_format(const char *version);
void add_driver_directory_prefix();
