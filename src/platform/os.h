// The platform layer: the only code of the driver that talks to the operating
// system. The target platform (OS/2 with the VYX runtime) is not where kiv
// builds here, so these are its services as the driver needs them, over POSIX.
//
// In the vyx path style every path handed to one of these functions is first
// translated once, "\\" into "/": the target platform accepts both
// separators, and the driver forms, stores and prints paths with "\\". In the
// posix style paths reach the system as they are (platform/path_rules.h
// decides). Text-mode reads turn CR LF into LF in both.
// Nothing here runs a shell. Functions that fail leave the system error code
// for os_last_error().
//
// The state the fatal signal handler or a new process before its exec reads
// — the table of started programs, the jobserver's tokens and descriptors,
// the handler's message buffer, the plan a start hands to the new process —
// is kept as plain fixed arrays and counters: neither may run a destructor,
// allocate or take a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

int os_last_error();
void os_set_last_error(int code);

// How a name reaches the system: translated as described above, or as it
// stands, the way a program of this machine that is not the stand-in tool
// chain takes it: a "\\" is a character of the name (".\\ccab1234" is then
// a file of the current directory with that whole leaf). The two differ in
// the vyx style only.
enum NameForm { NAME_TRANSLATED, NAME_AS_IS };

// ---- Files and directories -----------------------------------------------

// Read-access check: the file exists and may be read.
bool os_can_read(const char *path);
// Execute-access check: an existing regular file that may be executed.
bool os_can_execute(const char *path);
// A directory that may be read, written and searched (a temporary directory).
bool os_can_use_directory(const char *path);
// True when anything of that name exists (file, directory, link, device).
bool os_name_exists(const char *path, NameForm form = NAME_TRANSLATED);

struct FileStatus {
  uint64_t size;
  bool is_regular;
  bool is_directory;
};
bool os_file_status(const char *path, FileStatus *status);

// True when the name itself is a regular file. A symbolic link is not
// followed: a link, even to a regular file, is no regular file here.
bool os_is_regular_file_itself(const char *path, NameForm form = NAME_TRANSLATED);

// Which file a name designates (a symbolic link is followed): two names with
// equal device and inode are the same file. False when the file's status
// cannot be read.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool is_regular;  // not a directory, device, FIFO or socket
};
// Whether two identities are one file, and a hash that agrees, for the tables
// of files kiv compares.
inline bool same_file(const FileIdentity &a, const FileIdentity &b) {
  return a.device == b.device && a.inode == b.inode;
}
struct SameFile {
  bool operator()(const FileIdentity &a, const FileIdentity &b) const { return same_file(a, b); }
};
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity &identity) const {
    return std::hash<uint64_t>{}(identity.inode * 31 + identity.device);
  }
};
bool os_file_identity(const char *path, FileIdentity *identity);
// The same for what standard input is (descriptor 0); false when it is closed.
bool os_standard_input_identity(FileIdentity *identity);

bool os_delete_file(const char *path, NameForm form = NAME_TRANSLATED);

// The current directory as an absolute path: PWD when it is absolute and
// names the same directory as "." (the path the user's shell shows, through
// symbolic links), else the system's own path of it; empty when neither can
// be had.
std::string os_current_directory();

// Creates the file exclusively, with mode 0600 and no link followed, so that
// nobody else can plant a file or link under the name; false, with the
// error code, when it cannot (EEXIST: something has that name).
bool os_reserve_name(const char *path, NameForm form);

// Unique name from a template ending in "XXXXXX": replaces the six X's and
// reserves the name by creating the file exclusively with mode 0600, so that
// nobody else can plant a file or link under it. The first candidate of a
// call follows the target platform (a letter, then the last five digits of
// the process number; each letter is tried once per process, so after 26
// calls there is no such candidate left); every later candidate is six
// letters and digits drawn from the system's random source, so that nobody
// can plant them in advance. A name handed out did not exist before the
// call. Returns false when no name could be reserved, with the error code of
// the reservation that failed (EEXIST after 10,000 names that all existed; a
// failure of the random source is reported as its own); the template then
// holds a name that must not be used.
//
// With `free_as_is_too`, in the vyx style a candidate with a "\\" whose
// name as it stands (NAME_AS_IS) exists is passed over like one whose name
// exists, its reserved file deleted again: the caller may then reserve that
// name too before a program of this machine is handed it.
bool os_reserve_unique_name(char *name_template, bool free_as_is_too = false);
// The same template completed in the target platform's form alone, nothing
// created: the first letter from "a" to "z" whose name does not exist at the
// moment. False (EEXIST) when all 26 exist; the template then holds the last.
// Each call tries all 26 letters, whatever os_reserve_unique_name has used.
bool os_choose_unique_name(char *name_template);
// Makes the target platform's first candidates available again, as at the
// start of the process (for a test that sets up a run afresh).
void os_reset_unique_names();

// Lists the names in a directory in the order the system gives them ("." and
// ".." included, as the system gives them). The callback gets each name and a
// context pointer; listing stops early when it returns false. Returns false
// when the directory cannot be opened.
using DirectoryVisitor = bool (*)(const char *name, void *context);
bool os_list_directory(const char *directory, DirectoryVisitor visit, void *context);

// False for file systems that do not keep the case of names (FAT and VFAT,
// ISO 9660), whose names the driver shows in lower case.
bool os_keeps_name_case(const char *directory);

// ---- Text files ----------------------------------------------------------

// Reads a whole file in text mode (CR LF read as LF). The text is allocated
// with checked_realloc, ends with a zero byte, and is never released by the
// platform. On failure the result tells which step failed; a directory cannot
// be opened as a text file.
enum TextReadResult { TEXT_READ_OK, TEXT_OPEN_FAILED, TEXT_STATUS_FAILED, TEXT_READ_FAILED };
TextReadResult os_read_text_file(const char *path, char **text, std::size_t *length);

// As os_read_text_file, but the text's block comes from `reallocate`, which
// has the contract of realloc except that it never returns without memory (it
// ends the process itself), so the caller decides how running out of memory
// is reported. On failure the block is released with std::free. A directory
// cannot be opened as a text file, as on the target platform: it gives
// TEXT_OPEN_FAILED.
using TextReallocFn = void *(*)(void *block, std::size_t size);
TextReadResult os_read_text_file_with(const char *path, TextReallocFn reallocate, char **text,
                                      std::size_t *length);

// ---- Programs --------------------------------------------------------------

// A pipe whose descriptors are not inherited by children except where a start
// wires them to a child's standard input or output. Returns false on failure.
bool os_make_pipe(int fds[2]);
void os_close(int fd);

// Starts a program without waiting for it. Its standard input is in_fd and
// its standard output out_fd (0 and 1 mean the driver's own). With
// search_path, the name is looked up as the target platform does: a name with
// a directory part is used unchanged; otherwise the name with ".exe" added
// (when it has no extension) and then the name itself are tried in each
// directory of "VYXPATH" and then "PATH". The program begins with the
// driver's signal mask exactly as it was before the call (the start blocks
// the fatal signals for its own span only), the driver's caught signals at
// their default action and its ignored ones ignored, except SIGCHLD: before
// the first start an ignored SIGCHLD goes back to its default action, so
// that every exit can be waited for. Every started program is recorded (for
// os_stop_started_programs) until os_wait_any_child reports its end; at most
// 1024 of them at a time (os_free_program_slots): a start beyond that fails
// with EAGAIN. Returns the
// process id, or -1 with the error code set (also when the program could not
// be run: that process has been reaped).
int os_start_program(const char *path, const char *const *argv, int in_fd, int out_fd,
                     bool search_path);

// How many more programs os_start_program can record now; a caller that
// starts several at once (inputs compiling in parallel) waits for others to
// end until its programs fit.
int os_free_program_slots();

// Waits for any child, repeating while interrupted; stores the traditional
// wait status (low 7 bits the signal, 0x7F stopped, exit code in bits 8-15).
// The child is no longer recorded as started once this returns (it is
// forgotten before it is reaped, so a signal handler never signals a process
// id that may have been given to another process). Returns the child's
// process id or a negative value.
int os_wait_any_child(int *status);

// The number of the calling process, also in a copy made by fork.
int os_process_id();

// From inside a fatal signal handler (async-signal-safe): sends the signal
// to every started program that has not been waited for yet, then waits for
// them, reaping each one that ends, until none is left or 2 seconds have
// passed; what is still running then is killed (SIGKILL) and reaped (waiting
// at most 1 second more, for a process stuck in the kernel). When this
// returns, no started program runs any more of its code.
void os_stop_started_programs(int signal_number);

// ---- Program search ------------------------------------------------------

// The search a start with search_path makes (os_start_program), as the
// target platform makes it: the name with ".exe" added (when it has no
// extension) and then the name itself in each directory of "VYXPATH" and
// then "PATH" (platform/directory_lists.h cuts both lists), an empty
// element standing for the current directory.
//
// The path that search runs for a name without a directory part, or null:
// not found, or the name has a directory part. The answer is remembered by
// name while both variables keep their values; a change of either forgets
// every answer.
const char *os_find_program_on_path(const char *name);
// The directories that search goes through, in its order ("VYXPATH"'s, then
// "PATH"'s), separated by PATH_LIST_SEPARATOR, an empty element written as ".".
std::string os_program_search_directories();
// Forgets the remembered answers (for a test that changes the directories
// in place).
void os_forget_program_searches();

// ---- Signals -------------------------------------------------------------

enum FatalSignal { FATAL_SIGINT, FATAL_SIGHUP, FATAL_SIGTERM, FATAL_SIGPIPE };
int os_signal_number(FatalSignal which);
using SignalHandlerFn = void (*)(int);
// Sets the signal to be ignored and tells whether it was ignored before.
bool os_ignore_signal(int signal_number);
// The handler runs in the driver's own process only: a started program that
// gets the signal before it runs its program ends by the signal's default
// action.
void os_install_signal_handler(int signal_number, SignalHandlerFn handler);
// The async-signal-safe steps of a fatal signal handler.
void os_default_signal(int signal_number);
void os_raise_signal(int signal_number);
// Deletes a file from inside a signal handler: regular files only.
void os_delete_file_in_handler(const char *path, NameForm form = NAME_TRANSLATED);

// The signal mask as it was before os_block_fatal_signals.
struct SavedSignalMask {
  alignas(8) unsigned char opaque[128];
};
// Blocks SIGINT, SIGHUP, SIGTERM and SIGPIPE, so that their handler waits
// until a step that must not be cut in two (a name reserved and recorded,
// a program started and recorded) is complete, and saves the mask as it was.
// os_restore_signal_mask puts exactly that mask back; a signal that came
// meanwhile is handled then.
void os_block_fatal_signals(SavedSignalMask *saved);
void os_restore_signal_mask(const SavedSignalMask *saved);

// ---- Environment ---------------------------------------------------------

const char *os_getenv(const char *name);
// Puts a "NAME=value" assignment into the environment inherited by every
// program started later. The text is used in place and must stay alive.
void os_put_env(char *assignment);
// Removes a variable from the environment inherited by later programs (used
// where a caller must see a variable as not set at all).
void os_unset_env(const char *name);

// The full path of the running executable; false when it cannot be told or
// does not fit. OS_PATH_ROOM bytes hold the longest path the system reports
// (with its zero byte).
constexpr std::size_t OS_PATH_ROOM = 4096;
bool os_executable_path(char *buffer, std::size_t size);

// ---- Standard descriptors ------------------------------------------------

// Opens the null device on any of descriptors 0, 1 and 2 that is closed, so
// that pipe ends never land there and children start with all three.
void os_ensure_standard_descriptors();
// Whether descriptor 1 was closed when os_ensure_standard_descriptors ran:
// what is written there then reaches nobody, and an answer must fail.
bool os_standard_output_was_closed();
// Forgets what os_ensure_standard_descriptors found (for a test).
void os_reset_standard_descriptors();
// Forgets that SIGCHLD's action was checked before the first start, so the
// next start checks it again (for a test that sets up a run afresh).
void os_reset_child_wait_state();
// Whether descriptor 2 (standard error) is a terminal.
bool os_standard_error_is_terminal();

// ---- Parallel compilation -------------------------------------------------

// The number of CPUs this process may run on (its affinity), at least 1.
int os_cpu_count();

// make's job slots. A jobserver is a pipe (or a named FIFO) holding one byte,
// a token, for every free slot of the build; a client takes one before it
// runs one more job at once and writes it back when that job is done. At
// most one jobserver is open at a time, for the rest of the run.
//
// Opens the jobserver of two inherited descriptors, which must both be ends
// of one pipe or FIFO (make gives them only to the recipe lines it treats as
// recursive; a descriptor closed or reused for something else is refused),
// or of a FIFO by its path. Reading goes through a file description of the
// driver's own, in non-blocking mode, so that a token another client took
// first never blocks the driver. False, with nothing open, when it cannot be
// used.
bool os_jobserver_open_descriptors(int read_fd, int write_fd);
bool os_jobserver_open_fifo(const char *path);
bool os_jobserver_is_open();
// Takes one token when one is free now; never blocks. False without a
// jobserver.
bool os_jobserver_take_token();
// Gives back one token taken earlier (the last one taken). Never blocks: a
// pipe with no room is waited for, at most one second over the whole run,
// then a token that does not fit is dropped.
void os_jobserver_give_back_token();
// The number of tokens taken and not given back.
int os_jobserver_tokens_held();
// Gives back every token held; async-signal-safe, for the fatal signal
// handler and the end after a fatal error (a token kept is a slot the whole
// build loses). Never waits: a token the pipe has no room for is dropped.
void os_jobserver_give_back_all_tokens();

// Waits until a started program ends, and returns its process id with its
// status as os_wait_any_child does, or, with a jobserver open, until a token
// may have become free, and returns 0 (the caller tries to take it; another
// client may have been quicker). Negative when the wait broke.
int os_wait_child_or_token(int *status);

// Back to the state at the start of the process, for a test that opens
// jobservers one after another: gives back every token held, closes the
// driver's own descriptors of the jobserver and the pipe of program ends,
// puts SIGCHLD back to its default action and the wait for room in a full
// pipe back to its whole bound. Another jobserver may be opened afterwards.
void os_reset_jobserver_state();
