/*
 * Runs scan_command_line on whole command lines and checks the driver state it leaves behind. The
 * functions switches, inputs and settings render the global tables and variables as text, and
 * check_cases compares them with one row after another, resetting the state before each since the
 * scan writes into globals. Command lines that end the process run inside EXPECT_EXIT, in a child
 * process whose state is lost, so those tests look at the exit status, standard error and, for
 * answers, a file put in place of standard output. The last test checks the argument counts
 * without a scan.
 */
#include "cmdline/scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/target_options.h"
#include "path_style.h"
#include "driver/state.h"
#include "paths/prefix_list.h"
#include "platform/os.h"
#include "specs/spec_chain.h"

namespace {

using Words = std::vector<std::string>;

// The switch table as "text" or "text[argument]", a validated entry marked
// with a trailing "+".
Words switches() {
  // For example, "-I d2" shows as "I[d2]" and "-Idir" as "Idir", so a row can tell a separate
  // argument from a joined one.
  Words result;
  for (int32_t i = 0; i < switch_count; ++i) {
    const SwitchEntry &entry = switch_table[i];
    std::string shown = entry.text;
    if (entry.arg_list) {
      // The argument list ends with a null pointer; a null list means that the switch has no
      // arguments at all.
      for (const char **arg = entry.arg_list; *arg; ++arg) {
        shown += std::string("[") + *arg + "]";
      }
    }
    if (entry.validated) shown += "+";
    // A scan alone must leave this field at 0 in each entry.
    EXPECT_EQ(entry.live, 0);
    result.push_back(shown);
  }
  // The entry behind the last one closes the table with a null text.
  EXPECT_EQ(switch_table[switch_count].text, nullptr);
  return result;
}

// The input list as "name" or "name@language".
Words inputs() {
  Words result;
  for (int32_t i = 0; i < input_count; ++i) {
    const InputItem &item = input_list[i];
    std::string shown = item.file_name;
    // Words meant for the linker show the language "*", so "-Wl,a" gives "a@*".
    if (item.input_language) shown += std::string("@") + item.input_language;
    result.push_back(shown);
  }
  // The input list is closed in the same way, by an item with a null name.
  EXPECT_EQ(input_list[input_count].file_name, nullptr);
  return result;
}

// Renders the remaining settings as one line. The verbosity, the failure count and the first input
// are shown in each case, the others only when they are set or differ from their defaults, so a
// row that expects "v=0 fail=0 first=x.c" also demands that nothing else was touched.
std::string settings() {
  std::ostringstream out;
  out << "v=" << verbose_level << " fail=" << failure_count << " first="
      << (first_input ? first_input : "-none-");
  if (keep_temps) out << " keep";
  if (zomf_given) out << " zomf";
  if (want_search_dirs) out << " dirs";
  if (want_multi_lib) out << " multilib";
  if (want_multi_directory) out << " multidir";
  if (file_name_query) out << " file=" << file_name_query;
  if (prog_name_query) out << " prog=" << prog_name_query;
  // An empty piece still shows, as " asm=", which is how the row with "-Wa," proves that it was
  // recorded.
  for (const char *piece : asm_passthrough) out << " asm=" << piece;
  for (const char *piece : cpp_passthrough) out << " cpp=" << piece;
  for (SpecsFileRequest *request = specs_file_requests; request; request = request->next) {
    out << " specs=" << request->file_name;
  }
  // The built-in target and version are left out, so they appear only after "-b" or "-V" changed
  // them.
  if (std::string(target_machine) != "i386-unknown-vyx") out << " machine=" << target_machine;
  if (std::string(target_version) != "2.8.1") out << " version=" << target_version;
  return out.str();
}

// The pointers lend from the words, which must outlive the vector and whatever the scan keeps of
// it. The closing null pointer counts in size(), so callers pass size() - 1 as argc: {"-c", "x.c"}
// gives 4 elements and an argc of 3.
std::vector<const char *> make_argv(const Words &words) {
  std::vector<const char *> argv = {"kiv"};
  for (const std::string &word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  return argv;
}

std::string shown_command(const Words &words) {
  std::string shown = "kiv";
  for (const std::string &word : words) shown += " " + word;
  return shown;
}

// Gives each test a directory of its own in which x.c, y.c and z.c exist. Any other file name in a
// row, such as nofile.c, is therefore an unreadable input.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_directory_ = std::filesystem::current_path();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    directory_ = std::filesystem::temp_directory_path() /
                 ("kiv_scan_test_" + std::to_string(os_process_id()));
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
    for (const char *name : {"x.c", "y.c", "z.c"}) std::ofstream(name) << "int i;\n";
    Reset();
  }

  // The working directory is changed back before the removal, since some systems refuse to remove
  // a directory that a process is in.
  void TearDown() override {
    Reset();
    std::filesystem::current_path(saved_directory_);
    std::filesystem::remove_all(directory_);
  }

  // Static, so that it can be passed as a plain function pointer to check_cases. The environment
  // variables are removed as well, because prefixes from the user's environment would otherwise
  // enter the scan.
  static void Reset() {
    reset_driver_state();
    for (const char *name : {"KIV_EXEC_PREFIX", "COMPILER_PATH", "LIBRARY_PATH"}) {
      os_unset_env(name);
    }
  }

  // Scans "kiv" plus the words and returns what went to standard error. The
  // words are kept, since the tables point into them.
  std::string Run(const Words &words) {
    // The words are stored first and the vector is built from the stored copy, so the pointers do
    // not refer to the caller's temporary.
    kept_words_.push_back(words);
    std::vector<const char *> argv = make_argv(kept_words_.back());
    testing::internal::CaptureStderr();
    scan_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    return testing::internal::GetCapturedStderr();
  }

  // A list, because adding to it does not move the words of earlier runs, which the tables may
  // still point into.
  std::list<Words> kept_words_;
  std::filesystem::path saved_directory_;
  std::filesystem::path directory_;
};

// One command line with the whole state expected after it; the three middle fields use the
// notation of switches, inputs and settings.
struct ScanCase {
  Words words;
  Words switches;
  Words inputs;
  std::string settings;
  // Standard error as a whole; the default demands that the scan prints nothing.
  std::string messages = "";
  // The switch letters whose joined argument is to be split off, one character each; with "oLq",
  // "-Ldir" is recorded as "L[dir]".
  const char *switches_need_spaces = "";
};

// Takes the reset as a parameter because the fixture's Reset is protected and a free function
// cannot name it.
void check_cases(const ScanCase *cases, std::size_t count, void (*reset)()) {
  for (std::size_t i = 0; i < count; ++i) {
    const ScanCase &c = cases[i];
    reset();
    // Set after the reset, which would otherwise be free to overwrite it.
    spec_switches_need_spaces = c.switches_need_spaces;
    std::vector<const char *> argv = make_argv(c.words);
    testing::internal::CaptureStderr();
    scan_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    std::string messages = testing::internal::GetCapturedStderr();
    std::string command = shown_command(c.words);
    // Read before the next round resets the tables; a failed comparison does not stop the later
    // rows.
    EXPECT_EQ(switches(), c.switches) << command;
    EXPECT_EQ(inputs(), c.inputs) << command;
    EXPECT_EQ(settings(), c.settings) << command;
    EXPECT_EQ(messages, c.messages) << command;
  }
}

// A word taken as an argument has no effect of its own: in "-o -v" the verbosity stays 0. Long
// options and runtime words are translated before they are recorded, so "-Zmts" arrives as "Zmt"
// and "static". "-save-temps" drops each "-pipe", before or after it, with one warning apiece.
// "+f" is not a switch but an input, and here an unreadable one, so it raises the failure count.
TEST_F(Scan, RecordsSwitchesAndTheirArguments) {
  const ScanCase cases[] = {
      {{"-c", "x.c"}, {"c"}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-o", "out", "x.c"}, {"o[out]"}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-oout", "x.c"}, {"oout"}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-Idir", "-I", "d2", "-include", "h.h", "-Tdata", "t", "x.c"},
       {"Idir", "I[d2]", "include[h.h]", "Tdata[t]"},
       {"x.c"},
       "v=0 fail=0 first=x.c"},
      {{"-o", "-v", "x.c"}, {"o[-v]"}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-o", "-dumpspecs"}, {"o[-dumpspecs]"}, {}, "v=0 fail=0 first=-none-"},
      {{"-I", "-Xlinker", "-D", "-lm"}, {"I[-Xlinker]", "D[-lm]"}, {}, "v=0 fail=0 first=-none-"},
      {{"-v", "-v", "-vfoo"}, {"v", "v", "vfoo"}, {}, "v=2 fail=0 first=-none-"},
      {{"+eX", "+e", "+f"}, {"+eX", "+e"}, {}, "v=0 fail=1 first=-none-",
       "kiv: +f: No such file or directory\n"},
      {{"-Zomf", "-Zomfx"}, {"Zomf", "Zomfx"}, {}, "v=0 fail=0 first=-none- zomf"},
      {{"--output", "o.x", "-Zmts", "x.c"}, {"o[o.x]", "Zmt", "static"}, {"x.c"},
       "v=0 fail=0 first=x.c"},
      {{"-save-temps"}, {"save-temps+"}, {}, "v=0 fail=0 first=-none- keep"},
      {{"-pipe", "-save-temps"}, {"save-temps+"}, {}, "v=0 fail=0 first=-none- keep",
       "kiv: Warning: -pipe ignored since -save-temps specified\n"},
      {{"-save-temps", "-pipe", "-pipe"}, {"save-temps+"}, {}, "v=0 fail=0 first=-none- keep",
       "kiv: Warning: -pipe ignored since -save-temps specified\n"
       "kiv: Warning: -pipe ignored since -save-temps specified\n"},
      {{"-pipe"}, {"pipe"}, {}, "v=0 fail=0 first=-none-"},
  };
  check_cases(cases, std::size(cases), Reset);
}

// With "oLq" the switch "-q" gets an empty argument, shown as "q[]", and "-Idir" stays joined
// because its letter is not listed. "-save-temps" keeps its effect on the settings even when "s"
// splits its text, but its entry is then no longer marked as validated.
TEST_F(Scan, SplitsSwitchesWhoseLetterNeedsSpaces) {
  const ScanCase cases[] = {
      {{"-oout", "-Ldir", "-q", "-Idir"}, {"o[out]", "L[dir]", "q[]", "Idir"}, {},
       "v=0 fail=0 first=-none-", "", "oLq"},
      {{"-o", "out"}, {"o[out]"}, {}, "v=0 fail=0 first=-none-", "", "o"},
      {{"-save-temps"}, {"s[ave-temps]"}, {}, "v=0 fail=0 first=-none- keep", "", "s"},
  };
  check_cases(cases, std::size(cases), Reset);
}

// Linker words keep their place among the inputs but do not become the first input, so "-lm -Wl,w
// y.c" has y.c as its first. Commas separate pieces even when nothing stands between them:
// "-Wl,a,,b," gives four, two of them empty. "-x" holds until the next "-x", and "none" ends it.
// The warning about a late "-x" also appears when the only file after it could not be read, as
// that file never enters the list.
TEST_F(Scan, BuildsTheInputListWithLanguagesAndLinkerWords) {
  const ScanCase cases[] = {
      {{"-xc", "x.c", "y.c", "-x", "none", "z.c"}, {}, {"x.c@c", "y.c@c", "z.c"},
       "v=0 fail=0 first=x.c"},
      {{"-x", "c++", "x.c", "-xnone", "y.c"}, {}, {"x.c@c++", "y.c"}, "v=0 fail=0 first=x.c"},
      {{"-Wl,a,b", "-Zlinker", "z", "-Xlinker", "q", "-lm", "x.c"}, {},
       {"a@*", "b@*", "-O@*", "z@*", "q@*", "-lm@*", "x.c"}, "v=0 fail=0 first=x.c"},
      {{"-Wl,"}, {}, {"@*"}, "v=0 fail=0 first=-none-"},
      {{"-Wl,a,,b,"}, {}, {"a@*", "@*", "b@*", "@*"}, "v=0 fail=0 first=-none-"},
      {{"-Xlinker", "-v", "-Zlinker", "-lq"}, {}, {"-v@*", "-O@*", "-lq@*"},
       "v=0 fail=0 first=-none-"},
      {{"-", "x.c", "-"}, {}, {"-", "x.c", "-"}, "v=0 fail=0 first=-"},
      {{"-lm", "-Wl,w", "y.c", "x.c"}, {}, {"-lm@*", "w@*", "y.c", "x.c"},
       "v=0 fail=0 first=y.c"},
      {{"-xc", "nofile.c", "x.c", "nodir/y.c"}, {}, {"x.c@c"}, "v=0 fail=2 first=x.c",
       "kiv: nofile.c: No such file or directory\nkiv: nodir/y.c: No such file or directory\n"},
      {{"-xc"}, {}, {}, "v=0 fail=0 first=-none-",
       "kiv: Warning: `-x c' after last input file has no effect\n"},
      {{"x.c", "-x", "f77"}, {}, {"x.c"}, "v=0 fail=0 first=x.c",
       "kiv: Warning: `-x f77' after last input file has no effect\n"},
      {{"x.c", "-x", "c", "-x", "none"}, {}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-xc", "x.c", "-xc", "-lm"}, {}, {"x.c@c", "-lm@*"}, "v=0 fail=0 first=x.c"},
      {{"-xc", "nofile.c"}, {}, {}, "v=0 fail=1 first=-none-",
       "kiv: nofile.c: No such file or directory\n"
       "kiv: Warning: `-x c' after last input file has no effect\n"},
  };
  check_cases(cases, std::size(cases), Reset);
}

// For the queries, "-b" and "-V", the last word wins: "-bm -b n" leaves the machine n, and an
// empty "-print-file-name=" replaces an earlier name. Specs files and passed-on pieces add up in
// the order given. None of these words appears in the switch table, unlike "-print-file-name"
// without its "=", which is an ordinary switch.
TEST_F(Scan, TakesSettingsAndQueries) {
  const ScanCase cases[] = {
      {{"-print-search-dirs", "-print-file-name=libc.a", "-print-prog-name=cpp",
        "-print-multi-lib", "-print-multi-directory"},
       {}, {}, "v=0 fail=0 first=-none- dirs multilib multidir file=libc.a prog=cpp"},
      {{"-print-file-name=a", "-print-libkiv-file-name"}, {}, {},
       "v=0 fail=0 first=-none- file=libkiv.a"},
      {{"-print-libkiv-file-name", "-print-file-name=", "-print-prog-name=x",
        "-print-prog-name=y"},
       {}, {}, "v=0 fail=0 first=-none- file= prog=y"},
      {{"-print-file-name", "-print-search-dirsx"}, {"print-file-name", "print-search-dirsx"}, {},
       "v=0 fail=0 first=-none-"},
      {{"-Wa,a,b", "-Wp,c", "-Wa,"}, {}, {}, "v=0 fail=0 first=-none- asm=a asm=b asm= cpp=c"},
      {{"-specs", "f1", "-specs=f2", "x.c"}, {}, {"x.c"},
       "v=0 fail=0 first=x.c specs=f1 specs=f2"},
      {{"-specsx"}, {"specsx"}, {}, "v=0 fail=0 first=-none-"},
      {{"-B", "b/", "-Bc/", "-bm", "-b", "n", "-V2.7", "x.c"}, {}, {"x.c"},
       "v=0 fail=0 first=x.c machine=n version=2.7"},
  };
  check_cases(cases, std::size(cases), Reset);
}

// These rows must not stop with the error about "-o" and multiple compilations. Libraries and
// linker words do not count as compilations, so "-c -oa.o x.c -lm" has one. Two sources pass with
// "-S", and with "-cx", which is not "-c".
TEST_F(Scan, CountsCompilationsForMinusOWithMinusC) {
  const ScanCase cases[] = {
      {{"-c", "-o", "a.o", "x.c"}, {"c", "o[a.o]"}, {"x.c"}, "v=0 fail=0 first=x.c"},
      {{"-S", "-o", "a.s", "x.c", "y.c"}, {"S", "o[a.s]"}, {"x.c", "y.c"}, "v=0 fail=0 first=x.c"},
      {{"-cx", "-o", "a.o", "x.c", "y.c"}, {"cx", "o[a.o]"}, {"x.c", "y.c"},
       "v=0 fail=0 first=x.c"},
      {{"-c", "-oa.o", "x.c", "-lm", "-Wl,a", "-Xlinker", "b"}, {"c", "oa.o"},
       {"x.c", "-lm@*", "a@*", "b@*"}, "v=0 fail=0 first=x.c"},
  };
  check_cases(cases, std::size(cases), Reset);
}

TEST_F(Scan, SetsRunVersionFromTheDriverVersion) {
  // A value that no scan would produce, so that the check below shows the scan wrote the variable.
  run_version = "junk";
  Run({"x.c"});
  EXPECT_STREQ(run_version, "2.8.1");
  // Runs without a reset in between: a later scan must replace the version that the earlier one
  // set.
  Run({"-V", "2.7.2"});
  EXPECT_STREQ(run_version, "2.7.2");
}

TEST_F(Scan, OrdersExecPrefixesDriverDirectoryFirst) {
  // The cast is there because putenv-style functions take a pointer to non-const characters.
  os_put_env(const_cast<char *>("COMPILER_PATH=cp"));
  Run({"-B/a/", "-B", "/b/", "x.c"});
  std::vector<std::string> exec;
  // The expected order is the directory of the running program, then the "-B" prefixes with the
  // last one given first, then COMPILER_PATH.
  for (PrefixEntry *entry = exec_prefixes.head; entry; entry = entry->next) {
    exec.push_back(entry->prefix_text);
  }
  // Stops here on a wrong length, since the lines below index the vector. Four entries are one for
  // the program's directory, two for "-B" and one from the environment.
  ASSERT_EQ(exec.size(), 4u);
  EXPECT_EQ(exec[1], styled("\\b\\"));
  EXPECT_EQ(exec[2], styled("\\a\\"));
  EXPECT_EQ(exec[3], styled("cp\\"));
  EXPECT_EQ(exec[0].back(), styled_separator);  // the directory of the running program
}

// The scan translates "--output" and "-Zmts" for itself, yet the array passed in must still hold
// the original words and its null pointer.
TEST_F(Scan, LeavesTheCallersVectorUnchanged) {
  const char *argv[] = {"kiv", "--output", "a.o", "-Zmts", "x.c", nullptr};
  scan_command_line(5, argv);
  EXPECT_STREQ(argv[1], "--output");
  EXPECT_STREQ(argv[3], "-Zmts");
  EXPECT_EQ(argv[5], nullptr);
}

// The message stands without the "kiv: " prefix and the line feed; the tests add both when they
// build the pattern.
struct FatalCase {
  Words words;
  const char *message;
};

// Each row must end with status 1 and a single line on standard error. The row ending in
// "-include" lacks an argument too, but reports the conflict of "-c" and "-o", which shows that
// this check comes before the missing argument is noticed. The version format is checked for the
// translated "--use-version=x" as well as for "-V 2".
TEST_F(Scan, StopsOnMissingArgumentsAndConflicts) {
  const FatalCase cases[] = {
      {{"-Xlinker"}, "argument to `-Xlinker' is missing"},
      {{"-Zlinker"}, "argument to `-Zlinker' is missing"},
      {{"-specs"}, "argument to `-specs' is missing"},
      {{"-specs="}, "argument to `-specs=' is missing"},
      {{"-B"}, "argument to `-B' is missing"},
      {{"-b"}, "argument to `-b' is missing"},
      {{"-V"}, "argument to `-V' is missing"},
      {{"-V", "2"}, "invalid version number format"},
      {{"--use-version=x"}, "invalid version number format"},
      {{"-c", "-o", "a.o", "x.c", "y.c"}, "cannot specify -o with -c and multiple compilations"},
      {{"-c", "-oa.o", "x.c", "-"}, "cannot specify -o with -c and multiple compilations"},
      {{"-c", "-o", "a", "x.c", "y.c", "-include"},
       "cannot specify -o with -c and multiple compilations"},
      {{"-x"}, "argument to `-x' is missing"},
      {{"x.c", "-o"}, "argument to `-o' is missing"},
      {{"-include"}, "argument to `-include' is missing"},
      {{"-specs=f", "-Zstack"}, "argument to `-Zstack' is missing"},
  };
  for (const FatalCase &c : cases) {
    std::vector<const char *> argv = make_argv(c.words);
    // The scan runs in a child process, so nothing it changes reaches the next row. The pattern is
    // anchored at both ends and so rules out further messages.
    EXPECT_EXIT(scan_command_line(static_cast<int>(argv.size()) - 1, argv.data()),
                ::testing::ExitedWithCode(1), std::string("^kiv: ") + c.message + "\n$")
        << shown_command(c.words);
  }
}

// A missing argument of a switch or "-x" is reported by the second pass,
// after the unreadable inputs before it; that of a word the first pass takes
// ends the run before any input is looked at.
TEST_F(Scan, ReportsAMissingArgumentInThePassThatTakesTheWord) {
  // Joined behind "^kiv: ", this makes the pattern expect the line about nofile.c first and then a
  // new line that starts with the program name again.
  const std::string unreadable = "nofile.c: No such file or directory\nkiv: ";
  const FatalCase cases[] = {
      {{"nofile.c", "-o"}, "argument to `-o' is missing"},
      {{"nofile.c", "-x"}, "argument to `-x' is missing"},
      {{"nofile.c", "-include"}, "argument to `-include' is missing"},
      {{"nofile.c", "-Xlinker"}, "argument to `-Xlinker' is missing"},
      {{"nofile.c", "-Zlinker"}, "argument to `-Zlinker' is missing"},
      {{"nofile.c", "-specs"}, "argument to `-specs' is missing"},
      {{"nofile.c", "-B"}, "argument to `-B' is missing"},
      {{"nofile.c", "-V"}, "argument to `-V' is missing"},
  };
  for (const FatalCase &c : cases) {
    // The switches whose argument the second pass looks for; by then nofile.c has been reported.
    // The other rows must show the missing argument alone.
    const bool late = c.words[1] == "-o" || c.words[1] == "-x" || c.words[1] == "-include";
    std::vector<const char *> argv = make_argv(c.words);
    EXPECT_EXIT(scan_command_line(static_cast<int>(argv.size()) - 1, argv.data()),
                ::testing::ExitedWithCode(1),
                "^kiv: " + (late ? unreadable : std::string()) + c.message + "\n$")
        << shown_command(c.words);
  }
}

// In the posix style "-MF", "-MT" and "-MQ" alone take the next word, as
// automake's depcomp and CMake pass them; in the vyx style they take none and
// the next word is what it is by itself. Joined forms are the same in both.
TEST_F(Scan, DependencyOptionsTakeTheNextWordInThePosixStyle) {
  // The first argument of per_style is the result in the vyx style, the second that in the posix
  // style. In the first row the vyx style leaves x.c, y.c and z.c as inputs of their own, while
  // the posix style attaches them to their options and keeps only the last x.c. In the second row
  // "-v" raises the verbosity only where "-MF" does not take it, and "--MQ" becomes "-fMQ" in
  // both.
  const ScanCase cases[] = {
      {{"-MT", "x.c", "-MFdep.d", "-MQ", "y.c", "-MD", "-MP", "-MF", "z.c", "x.c"},
       per_style<Words>({"MT", "MFdep.d", "MQ", "MD", "MP", "MF"},
                        {"MT[x.c]", "MFdep.d", "MQ[y.c]", "MD", "MP", "MF[z.c]"}),
       per_style<Words>({"x.c", "y.c", "z.c", "x.c"}, {"x.c"}), "v=0 fail=0 first=x.c"},
      // A word taken is never interpreted itself.
      {{"-MF", "-v", "-MT", "-lm", "--MQ", "x.c"},
       per_style<Words>({"MF", "v", "MT", "fMQ"}, {"MF[-v]", "MT[-lm]", "fMQ"}),
       per_style<Words>({"-lm@*", "x.c"}, {"x.c"}),
       per_style<std::string>("v=1 fail=0 first=x.c", "v=0 fail=0 first=x.c")},
      {{"-MFx", "-MTy", "-MQz", "-MM", "-MG"}, {"MFx", "MTy", "MQz", "MM", "MG"}, {},
       "v=0 fail=0 first=-none-"},
  };
  check_cases(cases, std::size(cases), Reset);

  // automake's probe: one compilation in the posix style, three in the vyx.
  const Words depcomp = {"-c", "-o", "sub.o", "-MT", "sub.o", "-MD", "-MP", "-MF", "sub.Po", "x.c"};
  if (posix_style) {
    const ScanCase probe = {depcomp, {"c", "o[sub.o]", "MT[sub.o]", "MD", "MP", "MF[sub.Po]"},
                            {"x.c"}, "v=0 fail=0 first=x.c"};
    check_cases(&probe, 1, Reset);
  }
  // Built for both styles but used only in the vyx one.
  std::vector<const char *> argv = make_argv(depcomp);
  if (!posix_style) {
    // Here sub.o, sub.Po and x.c count as three compilations. Neither sub.o nor sub.Po is created
    // by the fixture, and still no message about them is expected, so the conflict must be found
    // before the inputs are looked at.
    EXPECT_EXIT(scan_command_line(static_cast<int>(argv.size()) - 1, argv.data()),
                ::testing::ExitedWithCode(1),
                "^kiv: cannot specify -o with -c and multiple compilations\n$");
  }

  // At the end of the line the option has no argument: an error in the
  // posix style, a switch of its own in the vyx style.
  for (const char *option : {"-MF", "-MT", "-MQ"}) {
    // The option comes last, so there is no next word to take, and x.c before it must not be
    // mistaken for its argument.
    Words words = {"x.c", option};
    if (posix_style) {
      std::vector<const char *> missing = make_argv(words);
      EXPECT_EXIT(scan_command_line(static_cast<int>(missing.size()) - 1, missing.data()),
                  ::testing::ExitedWithCode(1),
                  std::string("^kiv: argument to `") + option + "' is missing\n$");
    } else {
      // Skips the dash, because the switch table holds the text without it: "-MF" is recorded as
      // "MF".
      const ScanCase alone = {words, {option + 1}, {"x.c"}, "v=0 fail=0 first=x.c"};
      check_cases(&alone, 1, Reset);
    }
  }
}

// The answer is compared with the whole of standard output, line feed included.
struct AnswerCase {
  Words words;
  std::string answer;
  bool answered_by_the_scan = true;  // else (posix style) noted for after the specs
};

// An answer ends the scan at its word. "-dumpversion -V 2.7.2" therefore prints 2.8.1, while the
// reverse order prints 2.7.2, and in "-dumpversion -Xlinker" the missing argument is never
// reached. "-dumpmachine" also comes before the conflict of "-o" with two compilations.
TEST_F(Scan, AnswersDumpOptionsAndExits) {
  const AnswerCase cases[] = {
      {{"-dumpversion"}, "2.8.1\n"},
      {{"-V", "2.7.2", "-dumpversion"}, "2.7.2\n"},
      {{"-dumpversion", "-V", "2.7.2"}, "2.8.1\n"},
      {{"--version"}, "2.8.1\n", !posix_style},
      {{"-dumpmachine"}, "i386-unknown-vyx\n", !posix_style},
      {{"-b", "m68k-sun", "-dumpmachine"}, "m68k-sun\n", !posix_style},
      {{"-dumpversion", "-Xlinker"}, "2.8.1\n"},
      {{"-dumpmachine", "-c", "-o", "a", "x.c", "y.c"}, "i386-unknown-vyx\n", !posix_style},
  };
  // Written by the child and read back by this process; opening it with "w" empties it for each
  // row.
  std::string answer_file = (directory_ / "answer.txt").string();
  for (const AnswerCase &c : cases) {
    if (!c.answered_by_the_scan) {
      continue;  // ScanDefersTheAnswersOfTheSpecs
    }
    std::vector<const char *> argv = make_argv(c.words);
    // Standard output is redirected inside the statement and so only in the child. The pattern
    // "^$" demands that standard error stays empty.
    EXPECT_EXIT(
        {
          std::freopen(answer_file.c_str(), "w", stdout);
          scan_command_line(static_cast<int>(argv.size()) - 1, argv.data());
        },
        ::testing::ExitedWithCode(0), "^$")
        << shown_command(c.words);
    // Read after the child has ended, by which time its buffered output has been flushed to the
    // file.
    std::ifstream in(answer_file);
    std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(answer, c.answer) << shown_command(c.words);
  }
}

// Where the answers come from the specs, the scan notes the first of
// "-dumpspecs", "-dumpmachine" and "--version" and goes on.
TEST_F(Scan, ScanDefersTheAnswersOfTheSpecs) {
  if (!posix_style) GTEST_SKIP() << "the vyx style answers during the scan";
  const struct {
    Words words;
    DeferredAnswer noted;
  } cases[] = {
      {{"-dumpmachine", "-b", "m68k-sun"}, DEFERRED_DUMP_MACHINE},
      {{"-dumpspecs", "-dumpmachine"}, DEFERRED_DUMP_SPECS},
      {{"--version", "-dumpspecs"}, DEFERRED_VERSION},
      {{"-c", "x.c"}, DEFERRED_NONE},
  };
  for (const auto &c : cases) {
    // This scan returns and runs in the test process, so the state has to be cleared for each row:
    // the first answer noted wins, and one left over would hide the next.
    reset_scan_state();
    std::vector<const char *> argv = make_argv(c.words);
    scan_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    EXPECT_EQ(deferred_answer, c.noted) << shown_command(c.words);
  }
}

TEST_F(Scan, DumpSpecsEndsTheRunBeforeLaterWords) {
  if (posix_style) GTEST_SKIP() << "the posix style answers -dumpspecs after the specs";
  // "-Xlinker" lacks its argument and would end the run with status 1; the expected status 0
  // proves that "-dumpspecs" ended it first.
  const Words words = {"-dumpspecs", "-Xlinker"};
  std::vector<const char *> argv = make_argv(words);
  EXPECT_EXIT(
      {
        std::freopen((directory_ / "specs.txt").string().c_str(), "w", stdout);
        scan_command_line(static_cast<int>(argv.size()) - 1, argv.data());
      },
      ::testing::ExitedWithCode(0), "^$");
}

// ---- The argument rules shared with long-option translation ---------------

TEST(ArgumentRules, LetterAndWordCounts) {
  // The texts stand without their dash, as in the switch table. A letter count applies when the
  // letter is the whole text, so "o" takes a word and "ofile" none.
  struct Case {
    const char *text;
    int letter;
    int word;
  };
  // No row has both counts set: "T" takes its argument by the letter rule, "Tdata" by the word
  // rule. Whole words must match exactly, so "includex" and "Zstack=1" take nothing. "Xlinker" and
  // "B" give 0 in both columns although they do need an argument, which the scan handles apart
  // from these rules. The posix_style entries convert to 1 or 0.
  const Case cases[] = {
      {"D", 1, 0},        {"U", 1, 0},        {"o", 1, 0},         {"e", 1, 0},
      {"T", 1, 0},        {"u", 1, 0},        {"I", 1, 0},         {"m", 1, 0},
      {"x", 1, 0},        {"L", 1, 0},        {"A", 1, 0},         {"c", 0, 0},
      {"v", 0, 0},        {"B", 0, 0},        {"l", 0, 0},         {"ofile", 0, 0},
      {"Idir", 0, 0},     {"", 0, 0},         {"Tdata", 0, 1},     {"Ttext", 0, 1},
      {"Tbss", 0, 1},     {"include", 0, 1},  {"imacros", 0, 1},   {"aux-info", 0, 1},
      {"idirafter", 0, 1}, {"iprefix", 0, 1}, {"iwithprefix", 0, 1},
      {"iwithprefixbefore", 0, 1},            {"isystem", 0, 1},   {"specs", 0, 1},
      {"Zstack", 0, 1},   {"Zstack=1", 0, 0}, {"includex", 0, 0},  {"Xlinker", 0, 0},
      {"MF", 0, posix_style}, {"MT", 0, posix_style}, {"MQ", 0, posix_style},
      {"MFx", 0, 0},      {"MD", 0, 0},       {"M", 0, 0},         {"MMD", 0, 0},
  };
  for (const Case &c : cases) {
    // The text is quoted in the failure message so that the row with the empty text can be
    // recognised.
    EXPECT_EQ(letter_arg_count(c.text), c.letter) << "'" << c.text << "'";
    EXPECT_EQ(word_arg_count(c.text), c.word) << "'" << c.text << "'";
  }
}

}  // namespace
