// Start-up: everything from the start of the process until the command line
// is understood and the specs, the search prefixes and the multilib choice are
// in place; then the compilation loop takes over. Never returns: the process
// ends through the loop's exit, a fatal error, an answer, or a signal.
#pragma once

[[noreturn]] void driver_main(int argc, const char *const *argv);

// Deletes both temporary-file lists' files and ends the process by the same
// signal. Touches nothing else; async-signal-safe.
void fatal_signal_handler(int signal_number);
