// File and program lookup and the multilib answers through the real binary,
// over a directory tree made for the purpose: a file both in a prefix and in
// its machine subdirectory, 'prog.exe' beside 'prog', a multilib
// subdirectory with a start file. Answers end with status 0 and compile
// nothing, even when inputs are given; the never-used warning for -B prefixes
// comes at the end of a compilation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const std::string &mv = machine_version;
const std::string &std_libraries = standard_libraries;


std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The tree, made once for the whole suite (kiv only reads it). Executables
// get mode 0755; the harness's own case files cannot be executable.
struct TreeFile {
  const char *path;
  bool executable;
  const char *content;
};

const TreeFile tree_files[] = {
    {"pre/both.o", false, "top\n"},
    {"pre/i386-unknown-vyx/2.8.1/both.o", false, "machine\n"},
    {"pre/only.o", false, "only\n"},
    {"pre/crt0.o", false, "#kiv:object\n"},
    {"pre/st/crt0.o", false, "#kiv:object\n"},
    {"pre/libkiv.a", false, "!<arch>\n"},
    {"pre/prog", true, "#!/bin/false\n"},
    {"pre/prog.exe", true, "#!/bin/false\n"},
    {"pre/tool", true, "#!/bin/false\n"},
    {"pre/i386-unknown-vyx/2.8.1/tool", true, "#!/bin/false\n"},
    {"first/prog2", true, "#!/bin/false\n"},
    {"second/prog2.exe", true, "#!/bin/false\n"},
    {"empty/.keep", false, ""},
    {"empty2/.keep", false, ""},
};

std::string tree_root;  // no trailing "/"

class LookupTree : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/kiv-lookup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tree_root = pattern;
    for (const TreeFile &file : tree_files) {
      fs::path path = fs::path(tree_root) / file.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << file.content;
      if (file.executable) chmod(path.c_str(), 0755);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!tree_root.empty()) fs::remove_all(tree_root, ignored);
  }
};

const auto *const tree_environment = ::testing::AddGlobalTestEnvironment(new LookupTree);

// "$TREE" in arguments stands for the tree; results show it as $TREE, with
// the separators kiv wrote.
std::string expand_tree(const std::string &word) { return replace_all(word, "$TREE", tree_root); }
std::string normalise_tree(const std::string &text) {
  return replace_all(replace_all(text, tree_root, "$TREE"), backslashed(tree_root), "$TREE");
}

struct Case {
  const char *name;
  Words args;
  std::string out;                        // standard output of an answer
  std::string err = "";                   // standard error
  ToolReach reach = ToolReach::none;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

RunResult run_in_tree(Words args, ToolReach reach) {
  KivCase run;
  for (std::string &word : args) word = expand_tree(word);
  run.args = std::move(args);
  run.reach = reach;
  run.files = {{"x.c", "int x;\n"}};
  RunResult result = run_kiv(run);
  result.out = normalise_tree(result.out);
  result.err = normalise_tree(result.err);
  for (ToolRecord &record : result.records) {
    for (std::string &word : record.argv) word = normalise_tree(word);
  }
  return result;
}

// Every answer is given with an input file beside it, which is not compiled.
void check_answer(const Case &c) {
  Words args = c.args;
  args.push_back("x.c");
  RunResult result = run_in_tree(args, c.reach);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.argvs(), no_tools);
  EXPECT_EQ(result.files.count("x.o") + result.files.count("x.exe"), 0u);
}

const Case answer_cases[] = {
    // Start files and libraries: the multilib subdirectory first, the
    // machine subdirectory before the prefix itself, else the name.
    {"FileInMachineSubdirectoryFirst", {"-B$TREE/pre/", "-print-file-name=both.o"},
     "$TREE\\pre\\" + mv + "both.o\n"},
    {"FileInPrefix", {"-B$TREE/pre/", "-print-file-name=only.o"}, "$TREE\\pre\\only.o\n"},
    {"FileInMultilibSubdirectoryFirst", {"-B$TREE/pre/", "-print-file-name=crt0.o"}, "$TREE\\pre\\st\\crt0.o\n"},
    {"FileWithoutVariantInMultiThreadDirectory", {"-Zmt", "-B$TREE/pre/", "-print-file-name=crt0.o"},
     "$TREE\\pre\\crt0.o\n"},
    {"FileNotFound", {"-B$TREE/pre/", "-print-file-name=nosuch.o"}, "nosuch.o\n"},
    {"FileNotFoundWithoutPrefix", {"-print-file-name=only.o"}, "only.o\n"},
    {"FileAbsolute", {"-print-file-name=$TREE/pre/only.o"}, "$TREE/pre/only.o\n"},
    {"LibkivNotFound", {"-print-libkiv-file-name"}, "libkiv.a\n"},
    {"LastFileQueryWins", {"-B$TREE/pre/", "-print-file-name=only.o", "-print-libkiv-file-name"},
     "$TREE\\pre\\libkiv.a\n"},
    {"LongFileName", {"-B$TREE/pre/", "--print-file-name", "only.o"}, "$TREE\\pre\\only.o\n"},
    // Programs: execute mode prefers 'prog.exe', the machine subdirectory
    // comes first, an earlier prefix beats a later one.
    {"ProgramExeBesideProgram", {"-B$TREE/pre/", "-print-prog-name=prog"}, "$TREE\\pre\\prog.exe\n"},
    {"ProgramInMachineSubdirectory", {"-B$TREE/pre/", "-print-prog-name=tool"}, "$TREE\\pre\\" + mv + "tool\n"},
    {"ProgramInEarlierPrefixBeatsExe", {"-B$TREE/second/", "-B$TREE/first/", "-print-prog-name=prog2"},
     "$TREE\\first\\prog2\n"},
    {"ProgramInDriverDirectoryFirst", {"-B$TREE/pre/", "-print-prog-name=kiv"}, "$DRV\\kiv\n"},
    {"ProgramAlongCompilerPath", {"-print-prog-name=cpp"}, "$TC\\cpp\n", "", ToolReach::compiler_path},
    {"ProgramNotFound", {"-B$TREE/pre/", "-print-prog-name=nosuch"}, "nosuch\n"},
    // Multilib.
    {"MultiLib", {"-print-multi-lib"}, "st;\nmt;@Zmt\n"},
    {"MultiDirectory", {"-print-multi-directory"}, "st\n"},
    {"MultiDirectoryZmt", {"-Zmt", "-print-multi-directory"}, "mt\n"},
    {"MultiDirectoryZmts", {"-Zmts", "-print-multi-directory"}, "mt\n"},
    {"MultiDirectoryZmtd", {"-print-multi-directory", "-Zmtd"}, "mt\n"},
    {"MultiDirectoryLong", {"--print-multi-directory", "-Zmt"}, "mt\n"},
    // The answers are tested in a fixed order; the first one asked is given.
    {"SearchDirsBeforeOthers", {"-print-multi-lib", "-print-prog-name=x", "-print-search-dirs"},
     styled_search_dirs("install: /vyx/bin/" + mv + "\nprograms: $DRV\\" + mv + styled_list(";") +
                            "$DRV\\\nlibraries: " + std_libraries + "\n",
                        "$DRV/")},
    {"FileNameBeforeProgName", {"-print-multi-lib", "-print-prog-name=x", "-print-file-name=y"}, "y\n"},
    {"ProgNameBeforeMultiLib", {"-print-multi-directory", "-print-multi-lib", "-print-prog-name=x"}, "x\n"},
    {"MultiLibBeforeMultiDirectory", {"-print-multi-directory", "-print-multi-lib"}, "st;\nmt;@Zmt\n"},
    // Even -v adds nothing: the answer comes before the version line.
    {"AnswerBeforeVersionLine", {"-v", "-print-multi-directory"}, "st\n", "Using builtin specs.\n"},
};

class LookupAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(LookupAnswer, Answers) {
  Case c = GetParam();
  std::string dir = kiv_binary.substr(0, kiv_binary.rfind('/'));
  c.out = styled(replace_all(c.out, "$DRV", backslashed(dir)));
  check_answer(c);
}

E2E_CASES(E2e, LookupAnswer, answer_cases);

// -print-search-dirs with a prefix of the tree: the three lines, exact.
TEST(LookupSearchDirs, ThreeLines) {
  std::string dir = backslashed(kiv_binary.substr(0, kiv_binary.rfind('/')));
  check_answer({"SearchDirs", {"-B$TREE/pre/", "-print-search-dirs"},
                styled_search_dirs(
                    styled_list(styled("install: /vyx/bin/i386-unknown-vyx\\2.8.1\\\n"
                                       "programs: " + dir + "\\" + mv + ";" + dir + "\\;$TREE\\pre\\" + mv +
                                       ";$TREE\\pre\\\n"
                                       "libraries: $TREE\\pre\\" + mv + ";$TREE\\pre\\;" + std_libraries + "\n")),
                    styled(dir + "\\"))});
}

// The never-used warning: given once for all -B prefixes together, naming
// the last one given, and not at all when any of them found something, be it
// a program or a start file.
struct UnusedCase {
  const char *name;
  Words args;
  ToolReach reach;
  std::string err;
  Words ld_start = {};  // the link command begins so
};

void PrintTo(const UnusedCase &c, std::ostream *os) { *os << c.name; }

const UnusedCase unused_cases[] = {
    {"TwoPrefixesNeverUsed", {"-B$TREE/empty/", "-B", "$TREE/empty2/", "-c", "x.c"}, ToolReach::compiler_path,
     "kiv: file path prefix `$TREE\\empty2\\' never used\n"},
    {"OnePrefixFindsTheTools", {"-B$TREE/empty/", "-c", "x.c"}, ToolReach::b_option, ""},
    {"OnePrefixFindsTheStartFile", {"-B$TREE/empty/", "-B$TREE/pre/", "x.c"}, ToolReach::compiler_path, "",
     {"ld", "-o", "x.exe", "$TREE\\pre\\st\\crt0.o"}},
};

class LookupUnused : public ::testing::TestWithParam<UnusedCase> {};

TEST_P(LookupUnused, WarnsOnce) {
  const UnusedCase &c = GetParam();
  RunResult result = run_in_tree(c.args, c.reach);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, styled(c.err));
  if (!c.ld_start.empty()) {
    ASSERT_EQ(result.tool_names(), (Words{"cpp", "cproper", "as", "ld"}));
    const Words &ld = result.records[3].argv;
    const Words ld_start = styled(c.ld_start);
    EXPECT_TRUE(ld.size() >= ld_start.size() && std::equal(ld_start.begin(), ld_start.end(), ld.begin()))
        << testing::PrintToString(ld);
  }
}

E2E_CASES(E2e, LookupUnused, unused_cases);

// kiv installed under a directory whose path is longer than the target's
// 260 bytes still searches its own directory first: a copy of kiv there
// finds the program beside it.
TEST(LookupDriverDirectory, ADeepInstallationFindsTheProgramsBesideIt) {
  ScratchDir scratch("deep");
  std::string dir = scratch.dir;
  while (dir.size() < 600) dir += "/" + std::string(100, 'd');
  fs::create_directories(dir);
  fs::copy_file(kiv_binary, dir + "/kiv");
  write_file(dir + "/cpp", "#!/bin/sh\n");
  chmod((dir + "/cpp").c_str(), 0755);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::vector<std::string> words{dir + "/kiv", "-print-prog-name=cpp"};
  // The test's own environment (the sanitizers' settings among it), with a
  // PATH that holds no cpp.
  std::vector<std::string> env_words{"PATH=/nonexistent"};
  for (char **e = environ; *e; ++e) {
    if (std::string_view(*e).substr(0, 5) != "PATH=") env_words.push_back(*e);
  }
  std::vector<char *> argv = c_vector(words), envp = c_vector(env_words);
  pid_t child = fork();
  if (child == 0) {
    prepare_child(0, 0, out[1], 2, false, false, scratch.dir.c_str());
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(answer, styled(backslashed(dir) + "\\cpp\n"));
}

}  // namespace
}  // namespace e2e
