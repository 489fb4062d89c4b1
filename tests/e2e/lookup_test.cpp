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
// the separators kiv wrote, and kiv's own directory as $DRV.
void check_in_tree(const KivRow &row) {
  KivCase run = row.run;
  for (std::string &word : run.args) word = replace_all(word, "$TREE", tree_root);
  KivExpect expect = row.expect;
  std::string dir = kiv_binary.substr(0, kiv_binary.rfind('/'));
  expect.replace = {
      {tree_root, "$TREE"}, {backslashed(tree_root), "$TREE"}, {styled(backslashed(dir)), "$DRV"}};
  check_kiv(run, expect);
}

KivCase in_tree(Words args, ToolReach reach = ToolReach::none) {
  return {.args = std::move(args), .files = {{"x.c", "int x;\n"}}, .reach = reach};
}

// Every answer is given with an input file beside it, which is not compiled:
// this on standard output (in the style under test), nothing else.
KivRow answer_row(const char *name, Words args, std::string out, std::string err = "",
                  ToolReach reach = ToolReach::none) {
  args.push_back("x.c");
  return {.name = name,
          .run = in_tree(std::move(args), reach),
          .expect = {.out = styled(out),
                     .err = std::move(err),
                     .records = no_tools,
                     .absent = {"x.o", "x.exe"}}};
}

const KivRow answer_cases[] = {
    // Start files and libraries: the multilib subdirectory first, the
    // machine subdirectory before the prefix itself, else the name.
    answer_row("FileInMachineSubdirectoryFirst", {"-B$TREE/pre/", "-print-file-name=both.o"},
               "$TREE\\pre\\" + mv + "both.o\n"),
    answer_row("FileInPrefix", {"-B$TREE/pre/", "-print-file-name=only.o"}, "$TREE\\pre\\only.o\n"),
    answer_row("FileInMultilibSubdirectoryFirst", {"-B$TREE/pre/", "-print-file-name=crt0.o"},
               "$TREE\\pre\\st\\crt0.o\n"),
    answer_row("FileWithoutVariantInMultiThreadDirectory",
               {"-Zmt", "-B$TREE/pre/", "-print-file-name=crt0.o"}, "$TREE\\pre\\crt0.o\n"),
    answer_row("FileNotFound", {"-B$TREE/pre/", "-print-file-name=nosuch.o"}, "nosuch.o\n"),
    answer_row("FileNotFoundWithoutPrefix", {"-print-file-name=only.o"}, "only.o\n"),
    answer_row("FileAbsolute", {"-print-file-name=$TREE/pre/only.o"}, "$TREE/pre/only.o\n"),
    answer_row("LibkivNotFound", {"-print-libkiv-file-name"}, "libkiv.a\n"),
    answer_row("LastFileQueryWins",
               {"-B$TREE/pre/", "-print-file-name=only.o", "-print-libkiv-file-name"},
               "$TREE\\pre\\libkiv.a\n"),
    answer_row("LongFileName", {"-B$TREE/pre/", "--print-file-name", "only.o"},
               "$TREE\\pre\\only.o\n"),
    // Programs: execute mode prefers 'prog.exe', the machine subdirectory
    // comes first, an earlier prefix beats a later one.
    answer_row("ProgramExeBesideProgram", {"-B$TREE/pre/", "-print-prog-name=prog"},
               "$TREE\\pre\\prog.exe\n"),
    answer_row("ProgramInMachineSubdirectory", {"-B$TREE/pre/", "-print-prog-name=tool"},
               "$TREE\\pre\\" + mv + "tool\n"),
    answer_row("ProgramInEarlierPrefixBeatsExe",
               {"-B$TREE/second/", "-B$TREE/first/", "-print-prog-name=prog2"},
               "$TREE\\first\\prog2\n"),
    answer_row("ProgramInDriverDirectoryFirst", {"-B$TREE/pre/", "-print-prog-name=kiv"},
               "$DRV\\kiv\n"),
    answer_row("ProgramAlongCompilerPath", {"-print-prog-name=cpp"}, "$TC\\cpp\n", "",
               ToolReach::compiler_path),
    answer_row("ProgramNotFound", {"-B$TREE/pre/", "-print-prog-name=nosuch"}, "nosuch\n"),
    // Multilib.
    answer_row("MultiLib", {"-print-multi-lib"}, "st;\nmt;@Zmt\n"),
    answer_row("MultiDirectory", {"-print-multi-directory"}, "st\n"),
    answer_row("MultiDirectoryZmt", {"-Zmt", "-print-multi-directory"}, "mt\n"),
    answer_row("MultiDirectoryZmts", {"-Zmts", "-print-multi-directory"}, "mt\n"),
    answer_row("MultiDirectoryZmtd", {"-print-multi-directory", "-Zmtd"}, "mt\n"),
    answer_row("MultiDirectoryLong", {"--print-multi-directory", "-Zmt"}, "mt\n"),
    // The answers are tested in a fixed order; the first one asked is given.
    answer_row(
        "SearchDirsBeforeOthers", {"-print-multi-lib", "-print-prog-name=x", "-print-search-dirs"},
        styled_search_dirs("install: /vyx/bin/" + mv + "\nprograms: $DRV\\" + mv +
                               styled_list(";") + "$DRV\\\nlibraries: " + std_libraries + "\n",
                           "$DRV/")),
    answer_row("FileNameBeforeProgName",
               {"-print-multi-lib", "-print-prog-name=x", "-print-file-name=y"}, "y\n"),
    answer_row("ProgNameBeforeMultiLib",
               {"-print-multi-directory", "-print-multi-lib", "-print-prog-name=x"}, "x\n"),
    answer_row("MultiLibBeforeMultiDirectory", {"-print-multi-directory", "-print-multi-lib"},
               "st;\nmt;@Zmt\n"),
    // Even -v adds nothing: the answer comes before the version line.
    answer_row("AnswerBeforeVersionLine", {"-v", "-print-multi-directory"}, "st\n",
               "Using builtin specs.\n"),
};

class LookupAnswer : public ::testing::TestWithParam<KivRow> {};
TEST_P(LookupAnswer, Answers) { check_in_tree(GetParam()); }
E2E_CASES(E2e, LookupAnswer, answer_cases);

// -print-search-dirs with a prefix of the tree: the three lines, exact.
TEST(LookupSearchDirs, ThreeLines) {
  const std::string dir = "$DRV";
  KivRow row = answer_row(
      "SearchDirs", {"-B$TREE/pre/", "-print-search-dirs"},
      styled_search_dirs(styled_list(styled("install: /vyx/bin/i386-unknown-vyx\\2.8.1\\\n"
                                            "programs: " +
                                            dir + "\\" + mv + ";" + dir + "\\;$TREE\\pre\\" + mv +
                                            ";$TREE\\pre\\\n"
                                            "libraries: $TREE\\pre\\" +
                                            mv + ";$TREE\\pre\\;" + std_libraries + "\n")),
                         styled(dir + "\\")));
  check_in_tree(row);
}

// The never-used warning: given once for all -B prefixes together, naming
// the last one given, and not at all when any of them found something, be it
// a program or a start file.
// Status 0 with this on standard error; the link command (the last of four
// tools) begins with `ld_start` when given.
KivRow unused(const char *name, Words args, ToolReach reach, std::string err, Words ld_start = {}) {
  KivRow row = {
      .name = name, .run = in_tree(std::move(args), reach), .expect = {.err = styled(err)}};
  if (!ld_start.empty()) {
    row.expect.tools = Words{"cpp", "cproper", "as", "ld"};
    row.expect.starts = {styled(ld_start)};
  }
  return row;
}

const KivRow unused_cases[] = {
    unused("TwoPrefixesNeverUsed", {"-B$TREE/empty/", "-B", "$TREE/empty2/", "-c", "x.c"},
           ToolReach::compiler_path, "kiv: file path prefix `$TREE\\empty2\\' never used\n"),
    unused("OnePrefixFindsTheTools", {"-B$TREE/empty/", "-c", "x.c"}, ToolReach::b_option, ""),
    unused("OnePrefixFindsTheStartFile", {"-B$TREE/empty/", "-B$TREE/pre/", "x.c"},
           ToolReach::compiler_path, "", {"ld", "-o", "x.exe", "$TREE\\pre\\st\\crt0.o"}),
};

class LookupUnused : public ::testing::TestWithParam<KivRow> {};
TEST_P(LookupUnused, WarnsOnce) { check_in_tree(GetParam()); }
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
