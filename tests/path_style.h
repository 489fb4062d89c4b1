// The path style the tests are built for, stated apart from the driver's own
// rules so that a test says what it expects rather than asking the code.
//
// Expected texts are written in the vyx form (the target's: "\\" in the
// names the driver forms); styled() turns that form into the one of the
// style under test. A case of behaviour that belongs to the vyx style only
// skips itself in posix with VYX_STYLE_ONLY("why") as its first statement;
// cases of the posix style only are compiled in that style alone
// (#if defined(KIV_PATH_STYLE_POSIX)), so the vyx suite stays as it is.
#pragma once

#include <string>
#include <vector>

#if defined(KIV_PATH_STYLE_POSIX)
inline constexpr bool posix_style = true;
#else
inline constexpr bool posix_style = false;
#endif

// The separator the driver writes into the names it forms.
inline constexpr char styled_separator = posix_style ? '/' : '\\';

// The vyx form of a path written in the style under test: in posix every
// "\\" becomes "/".
inline std::string styled(std::string vyx_form) {
  if (posix_style) {
    for (char &c : vyx_form) {
      if (c == '\\') c = '/';
    }
  }
  return vyx_form;
}

inline std::vector<std::string> styled(std::vector<std::string> vyx_forms) {
  for (std::string &form : vyx_forms) form = styled(form);
  return vyx_forms;
}

// The separator of the lists of directories kiv reads and writes
// ("COMPILER_PATH", "LIBRARY_PATH", the joined prefix lists, the program
// search): ";" in the vyx style, ":" in posix.
inline constexpr char styled_list_separator = posix_style ? ':' : ';';

// A list of directories written in the vyx form (";" between elements) in
// the style under test: in posix every ";" becomes ":". The names stay as
// written; styled() turns their separators.
inline std::string styled_list(std::string vyx_form) {
  if (posix_style) {
    for (char &c : vyx_form) {
      if (c == ';') c = styled_list_separator;
    }
  }
  return vyx_form;
}

// A -print-search-dirs answer in the style under test, from the form the vyx
// style gives: in posix the install line names the driver's directory
// (`driver_directory`, with its final "/") and each list follows "=", as the
// build tools of a POSIX host read it.
inline std::string styled_search_dirs(std::string answer, const std::string &driver_directory) {
  if (!posix_style) {
    return answer;
  }
  std::string out;
  std::size_t start = 0;
  while (start < answer.size()) {
    std::size_t end = answer.find('\n', start);
    std::string line = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.rfind("install: ", 0) == 0) {
      line = "install: " + driver_directory;
    } else if (line.rfind("programs: ", 0) == 0) {
      line.insert(10, "=");
    } else if (line.rfind("libraries: ", 0) == 0) {
      line.insert(11, "=");
    }
    out += line;
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// One of two forms, where the styles differ otherwise than in the separator.
template <typename T>
inline T per_style(T vyx_form, T posix_form) {
  return posix_style ? posix_form : vyx_form;
}

#define VYX_STYLE_ONLY(reason)                        \
  do {                                                \
    if (posix_style) GTEST_SKIP() << "vyx style only: " << (reason); \
  } while (0)
