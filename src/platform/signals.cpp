// Signals: dispositions, the driver's own handlers, the fatal signals'
// mask, and what a handler may do.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "platform/os.h"
#include "platform/path_rules.h"

namespace {

// The driver's own handlers, by signal number, and the process they belong
// to. Every caught signal goes through dispatch_signal first: a started
// program shares the driver's memory, and so its handlers, until it runs its
// program, and a signal that reaches it in that moment must end it the way
// the signal's default action would, not run the driver's handler. Kept
// for the whole process, as the dispositions that lead here are: no reset
// forgets a handler a disposition may still call.
struct DriverSignals {
  SignalHandlerFn handlers[NSIG] = {};
  pid_t process = 0;
};
DriverSignals driver_signals;

void dispatch_signal(int signal_number) {
  if (getpid() != driver_signals.process) {
    os_default_signal(signal_number);
    os_raise_signal(signal_number);
    _exit(128 + signal_number);
  }
  driver_signals.handlers[signal_number](signal_number);
}

}  // namespace

int os_signal_number(FatalSignal which) {
  switch (which) {
    case FATAL_SIGINT:
      return SIGINT;
    case FATAL_SIGHUP:
      return SIGHUP;
    case FATAL_SIGTERM:
      return SIGTERM;
    case FATAL_SIGPIPE:
      return SIGPIPE;
  }
  return SIGTERM;
}

bool os_ignore_signal(int signal_number) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, &previous);
  return previous.sa_handler == SIG_IGN;
}

void os_install_signal_handler(int signal_number, SignalHandlerFn handler) {
  driver_signals.process = getpid();
  driver_signals.handlers[signal_number] = handler;
  struct sigaction action {};
  action.sa_handler = dispatch_signal;
  sigemptyset(&action.sa_mask);
  // Block the other fatal signals while the handler deletes files.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGPIPE);
  sigaction(signal_number, &action, nullptr);
}

void os_default_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void os_raise_signal(int signal_number) {
  // The signal is blocked while its handler runs: unblock it so that the
  // default action ends the process now.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  kill(getpid(), signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void os_delete_file_in_handler(const char *path, NameForm form) {
  // Only async-signal-safe calls, and no allocation: translate into a
  // fixed buffer; a longer name is deleted as it stands.
  bool translated = PATHS_TRANSLATED && form == NAME_TRANSLATED;
  char native[4096];
  std::size_t i = 0;
  for (; translated && path[i] && i + 1 < sizeof native; ++i) {
    native[i] = native_path_char(path[i]);
  }
  native[i] = '\0';
  const char *name = !translated || path[i] ? path : native;
  struct stat st;
  if (lstat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    unlink(name);
  }
}

static_assert(sizeof(sigset_t) <= sizeof(SavedSignalMask::opaque) &&
                  alignof(sigset_t) <= alignof(SavedSignalMask),
              "a saved signal mask holds a sigset_t");

void os_block_fatal_signals(SavedSignalMask *saved) {
  sigset_t fatal;
  sigemptyset(&fatal);
  sigaddset(&fatal, SIGINT);
  sigaddset(&fatal, SIGHUP);
  sigaddset(&fatal, SIGTERM);
  sigaddset(&fatal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &fatal, reinterpret_cast<sigset_t *>(saved->opaque));
}

void os_restore_signal_mask(const SavedSignalMask *saved) {
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(saved->opaque), nullptr);
}
