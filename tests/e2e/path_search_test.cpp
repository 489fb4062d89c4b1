// The platform's program search over "VYXPATH" and "PATH", through the real
// binary: a program found along no exec prefix is looked up in each list
// element, an empty element meaning the current directory ('./NAME'), with
// 'NAME.exe' before 'NAME'. The values here have empty elements (at the
// start, at the end, between two others, a list that is nothing else) and
// the program names are long: a candidate for an empty element was once one
// byte longer than its block, and for an 18-, 34- or 50-byte name glibc
// caught the overrun ("malloc(): invalid next size") and aborted kiv.
//
// The program is a shell script in the working directory (or in "sub/") that
// prints the path it was started by, so a case shows which candidate won.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

const std::string name18 = "abcdefghijklmnopqr";
const std::string name34 = name18 + "stuvwxyzabcdefgh";
const std::string name50 = name34 + "ijklmnopqrstuvwx";

struct PathCase {
  const char *name;
  std::optional<std::string> path;     // PATH (unset: the harness's empty directory)
  std::optional<std::string> vyxpath;  // VYXPATH (unset: not set)
  std::string program;
  std::vector<std::string> present;    // where the program is, relative to the working directory
  std::string out;                     // what the program printed; empty: not found
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

const PathCase path_cases[] = {
    // Not found: every element tried, the empty ones as "./NAME".
    {"LeadingEmptyElement", ":/nonexistent", std::nullopt, name18, {}, ""},
    {"TrailingEmptyElement", "/nonexistent:", std::nullopt, name18, {}, ""},
    {"EmptyElementBetween", "a::b", std::nullopt, name18, {}, ""},
    {"EmptyElementBetweenSemicolons", "a;;b", std::nullopt, name18, {}, ""},
    {"EmptyPath", "", std::nullopt, name18, {}, ""},
    {"EmptyVyxpath", std::nullopt, "", name18, {}, ""},
    {"OnlySeparators", ";", "::", name18, {}, ""},
    {"LongerName", ":/nonexistent", std::nullopt, name34, {}, ""},
    {"LongestName", "/nonexistent::", "", name50, {}, ""},
    // Found through an empty element: the current directory.
    {"FoundThroughLeadingEmpty", ":/nonexistent", std::nullopt, name18, {name18}, "ran ./" + name18},
    {"FoundThroughTrailingEmpty", "/nonexistent:", std::nullopt, name34, {name34}, "ran ./" + name34},
    {"FoundThroughEmptyBetween", "a::b", std::nullopt, name50, {name50}, "ran ./" + name50},
    {"FoundExeFirst", ":", std::nullopt, name18, {name18, name18 + ".exe"}, "ran ./" + name18 + ".exe"},
    {"FoundThroughEmptyVyxpath", "sub", "", name18, {name18, "sub/" + name18}, "ran ./" + name18},
    // A named element before the empty one, with and without its separator.
    {"NamedDirectoryFirst", "sub::", std::nullopt, name18, {name18, "sub/" + name18}, "ran sub/" + name18},
    {"NamedDirectoryWithSlash", "sub/:", std::nullopt, name18, {name18, "sub/" + name18}, "ran sub/" + name18},
    // In posix "sub\\" is a directory of its own name, which does not exist.
    {"NamedDirectoryWithBackslash", "sub\\:", std::nullopt, name18, {name18, "sub/" + name18},
     per_style("ran sub/" + name18, "ran ./" + name18)},
    {"VyxpathBeforePath", ":", "sub", name18, {name18, "sub/" + name18}, "ran sub/" + name18},
    // A name with an extension gets no ".exe".
    {"NameWithExtension", ":", std::nullopt, "abcdefghijklmno.q", {"abcdefghijklmno.q", "abcdefghijklmno.q.exe"},
     "ran ./abcdefghijklmno.q"},
};

#if defined(KIV_PATH_STYLE_POSIX)
// The host's PATH is cut at ":" alone: a ";" is part of a directory's name.
const PathCase posix_path_cases[] = {
    {"SemicolonIsPartOfADirectory", "a;sub:/nonexistent", std::nullopt, name18, {"a;sub/" + name18, "sub/" + name18},
     "ran a;sub/" + name18},
    {"SemicolonSeparatesNothing", "sub;:/nonexistent", std::nullopt, name18, {"sub/" + name18}, ""},
    {"VyxpathCutAtColons", std::nullopt, "/nonexistent:sub;x:sub", name18, {"sub/" + name18}, "ran sub/" + name18},
};
#endif

class PathSearch : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSearch, FindsOrReports) {
  const PathCase &c = GetParam();
  KivCase run;
  run.reach = ToolReach::none;
  run.args = {"-specs=s", "-c", "x.zz"};
  // The blank ends the last word: the body of a specs file entry stops before
  // its last line feed, and a word nothing ends is no argument.
  run.files = {{"s", ".zz:\n" + c.program + " %i \n"}, {"x.zz", "data\n"}};
  for (const std::string &place : c.present) {
    run.files.push_back({place, "#!/bin/sh\necho \"ran $0 $*\"\n", true});
  }
  if (c.path) run.env.push_back("PATH=" + *c.path);
  if (c.vyxpath) run.env.push_back("VYXPATH=" + *c.vyxpath);

  KivExpect expect;
  if (c.out.empty()) {
    expect = fatal("installation problem, cannot exec `" + c.program + "': No such file or directory");
  } else {
    expect.out = c.out + " x.zz\n";
    expect.err = "";
    expect.records = no_tools;
  }
  check_kiv(run, expect);
}

E2E_CASES(E2e, PathSearch, path_cases);
#if defined(KIV_PATH_STYLE_POSIX)
E2E_CASES(Posix, PathSearch, posix_path_cases);
#endif

}  // namespace
}  // namespace e2e
