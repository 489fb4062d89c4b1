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

// The rule of ".zz" runs `program`, found along PATH and VYXPATH (each set
// when given) or not; `present` are the places a copy of it is, relative to
// the working directory; `out` what it printed, empty when it is not found.
KivRow path_case(const char *name, std::optional<std::string> path,
                 std::optional<std::string> vyxpath, std::string program, Words present,
                 std::string out) {
  // The blank ends the last word: the body of a specs file entry stops before
  // its last line feed, and a word nothing ends is no argument.
  KivRow row = {.name = name,
                .run = {.args = {"-specs=s", "-c", "x.zz"},
                        .files = {{"s", ".zz:\n" + program + " %i \n"}, {"x.zz", "data\n"}},
                        .reach = ToolReach::none}};
  for (const std::string &place : present)
    row.run.files.push_back({place, "#!/bin/sh\necho \"ran $0 $*\"\n", true});
  if (path) row.run.env.push_back("PATH=" + *path);
  if (vyxpath) row.run.env.push_back("VYXPATH=" + *vyxpath);
  if (out.empty()) {
    row.expect =
        fatal("installation problem, cannot exec `" + program + "': No such file or directory");
  } else {
    row.expect = {.out = out + " x.zz\n", .err = "", .records = no_tools};
  }
  return row;
}

const KivRow path_cases[] = {
    // Not found: every element tried, the empty ones as "./NAME".
    path_case("LeadingEmptyElement", ":/nonexistent", std::nullopt, name18, {}, ""),
    path_case("TrailingEmptyElement", "/nonexistent:", std::nullopt, name18, {}, ""),
    path_case("EmptyElementBetween", "a::b", std::nullopt, name18, {}, ""),
    path_case("EmptyElementBetweenSemicolons", "a;;b", std::nullopt, name18, {}, ""),
    path_case("EmptyPath", "", std::nullopt, name18, {}, ""),
    path_case("EmptyVyxpath", std::nullopt, "", name18, {}, ""),
    path_case("OnlySeparators", ";", "::", name18, {}, ""),
    path_case("LongerName", ":/nonexistent", std::nullopt, name34, {}, ""),
    path_case("LongestName", "/nonexistent::", "", name50, {}, ""),
    // Found through an empty element: the current directory.
    path_case("FoundThroughLeadingEmpty", ":/nonexistent", std::nullopt, name18, {name18},
              "ran ./" + name18),
    path_case("FoundThroughTrailingEmpty", "/nonexistent:", std::nullopt, name34, {name34},
              "ran ./" + name34),
    path_case("FoundThroughEmptyBetween", "a::b", std::nullopt, name50, {name50},
              "ran ./" + name50),
    path_case("FoundExeFirst", ":", std::nullopt, name18, {name18, name18 + ".exe"},
              "ran ./" + name18 + ".exe"),
    path_case("FoundThroughEmptyVyxpath", "sub", "", name18, {name18, "sub/" + name18},
              "ran ./" + name18),
    // A named element before the empty one, with and without its separator.
    path_case("NamedDirectoryFirst", "sub::", std::nullopt, name18, {name18, "sub/" + name18},
              "ran sub/" + name18),
    path_case("NamedDirectoryWithSlash", "sub/:", std::nullopt, name18, {name18, "sub/" + name18},
              "ran sub/" + name18),
    // In posix "sub\\" is a directory of its own name, which does not exist.
    path_case("NamedDirectoryWithBackslash", "sub\\:", std::nullopt, name18,
              {name18, "sub/" + name18}, per_style("ran sub/" + name18, "ran ./" + name18)),
    path_case("VyxpathBeforePath", ":", "sub", name18, {name18, "sub/" + name18},
              "ran sub/" + name18),
    // A name with an extension gets no ".exe".
    path_case("NameWithExtension", ":", std::nullopt, "abcdefghijklmno.q",
              {"abcdefghijklmno.q", "abcdefghijklmno.q.exe"}, "ran ./abcdefghijklmno.q"),
};

#if defined(KIV_PATH_STYLE_POSIX)
// The host's PATH is cut at ":" alone: a ";" is part of a directory's name.
const KivRow posix_path_cases[] = {
    path_case("SemicolonIsPartOfADirectory", "a;sub:/nonexistent", std::nullopt, name18,
              {"a;sub/" + name18, "sub/" + name18}, "ran a;sub/" + name18),
    path_case("SemicolonSeparatesNothing", "sub;:/nonexistent", std::nullopt, name18,
              {"sub/" + name18}, ""),
    path_case("VyxpathCutAtColons", std::nullopt, "/nonexistent:sub;x:sub", name18,
              {"sub/" + name18}, "ran sub/" + name18),
};
#endif

E2E_ROWS(E2e, PathSearch, FindsOrReports, path_cases);
#if defined(KIV_PATH_STYLE_POSIX)
E2E_CASES(Posix, PathSearch, posix_path_cases);
#endif

}  // namespace
}  // namespace e2e
