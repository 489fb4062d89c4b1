// Temporary files: where they go, what their names are, and the two lists of
// files to delete.
//
// `always_delete_list` holds files deleted when the run ends, normally, by a
// fatal error or by a signal. `failure_delete_list` holds the files of the
// current compilation (or of the link step) that are deleted only when it
// fails, or when a signal arrives. Each list holds a name at most once (in
// each of the two forms below); a name may be on both. Nodes are complete
// before they become a list's head (a signal fence orders their stores
// before the head's) and the head is replaced in one store, so the signal
// handler, which walks both lists, always sees a well-formed list. For that handler the lists stay
// plain nodes and plain names, freed by hand: it can run no destructor and take no lock.
//
// Every temporary name handed to a child is reserved first: reserve_temp_name
// creates the file exclusively with mode 0600 and records it on the always
// list with the fatal signals blocked across both steps, so no reserved file
// outlives the run, however it ends. A name that cannot be reserved is never
// used: the run stops with "cannot create a temporary file in `DIR': REASON".
//
// In the vyx style a name reaches the system with "\\" translated to "/";
// the stand-in tool chain translates it the same way, but a program of this
// machine (a specs file driving the machine's own compiler, a host "cpp"
// found for want of the right -B) takes ".\\ccab1234" for a file of that
// whole leaf in the current directory, beside the one kiv reserved. So a
// candidate whose name with a "\\" exists as it stands is passed over when
// the name is reserved, and before a command line starts, each of its words
// that names such a name (as a whole, with more after it, such as
// ".\\ccab12342.o" from "%u.tf2.o", or after an option's letters) has the
// part from the name on reserved as it stands too, exclusively with mode
// 0600, and recorded on the always list beside the translated name.
// Whichever name a program writes, the file is kiv's, and it goes when kiv
// ends, also from the signal handler. Only a command line that starts
// reserves these: expanding a spec alone leaves none. Refusing to hand such
// names to a program of this machine instead would need kiv to tell the two
// kinds of programs apart, and it cannot: a program's name and place say
// nothing about how it reads a name, and the stand-in tools sit where this
// machine's could.
#pragma once

#include <cstdint>

#include "support/owned_text.h"

struct TempFileNode {
  const char *name;  // owned by the node
  TempFileNode *next;
  bool as_is;  // the name reaches the system untranslated (NAME_AS_IS)
};

struct TempFileList {
  TempFileNode *volatile head = nullptr;
};

extern TempFileList &always_delete_list;
extern TempFileList &failure_delete_list;

// Which lists a name goes on; the two combine.
enum DeleteWhen : unsigned {
  DELETE_ALWAYS = 1,      // the always list: deleted when the run ends
  DELETE_ON_FAILURE = 2,  // the failure list: deleted when the compilation fails
};
void note_temp_file(const char *name, unsigned when);
void remove_temp_files();     // deletes the always list's files and empties it
void remove_failure_files();  // deletes the failure list's files; keeps the nodes
void clear_failure_files();   // empties the failure list without deleting
// As clear_failure_files, and the nodes are freed: for a caller that keeps
// no head of the list (the parallel driver's scripts keep theirs).
void forget_failure_files();
// Frees a list's nodes from `head` on, their files left as they are: for the
// head of a failure list taken before clear_failure_files, once nothing (the
// signal handler included) can reach them.
void free_temp_file_nodes(TempFileNode *head);

// Deletes the files of a failure list from `head` on: the list as it stood
// when `head` was its head (nodes are only ever added in front), but for
// those `keep` (when given) says to leave.
void remove_failure_files_from(TempFileNode *head, bool (*keep)(const char *name) = nullptr);

// When inputs compile at the same time, each running input has a failure
// list of its own, the list as it stands at the command line the input runs
// now (the heads are published as the global lists' are), and a list of its
// own temporary files. The signal handler deletes the files of each of them
// too, and then no longer those of the global failure list: it only gathers
// the entries of an input whose lines are being recorded, none of which has
// run. The array is the caller's and lives to the end of the run; none by
// default.
void set_parallel_file_lists(TempFileList *lists, int32_t count);

// Moves the entries the always list gained since its head was `mark` to the
// front of `list`, all but those named `keep` (null: none), which stay on
// the always list. The fatal signals wait meanwhile: the handler finds every
// entry on one of the two lists.
void move_new_temp_files(TempFileNode *mark, TempFileList *list, const char *keep);

// Deletes the files of `list` and empties it, with the fatal signals waiting
// until both are done (a name deleted and still listed could be another
// process's file by the time the handler deleted it again).
void remove_temp_files_of(TempFileList *list);

// Deletes every list's files from inside a signal handler (failure lists
// first).
void remove_all_temp_files_in_handler();

// Both name forms below: the first usable directory of "TMPDIR", "TMP",
// "TEMP", ".", "\\usr\\tmp", "\\tmp" (else "."), "\\" unless it already ends
// with a separator, and "cc" with six characters that the platform chooses
// (in the posix path style "/" for "\\", and the directory is "TMPDIR" when
// usable, else "/tmp").

// A name of the caller's own for a file handed to a child: reserved as a file
// and recorded on the always list (which keeps a copy of its own), or the run
// stops with a fatal error naming the directory and the system's reason.
OwnedText reserve_temp_name();

// Before the words[0..count) of a command line reach its programs: reserves
// as it stands the part of each word from a reserved name with a "\\" on
// (see above), unless it is already. One that exists by now is somebody
// else's: the run stops with "cannot create a temporary file in `DIR': File
// exists". Does nothing in the posix style.
void reserve_names_as_they_stand(const char *const *words, int32_t count);

// Start-up's base name, the caller's own: never handed to a child, so
// nothing is created; the name does not exist at the moment.
OwnedText choose_temp_base();

// Start-up's temporary base name and its length: lent by the module, which
// keeps the block set_temp_base was handed until its reset.
extern const char *&temp_base;
extern int32_t &temp_base_length;
void set_temp_base(OwnedText base);

// Back to the start of the process, for a test that sets up a run afresh:
// both lists emptied (their nodes and names released; the files are not
// deleted), no parallel file lists, no base name. The module's variables
// are the members of one struct with their start values (the names above
// refer to its members), put back whole.
void reset_temp_files_state();
