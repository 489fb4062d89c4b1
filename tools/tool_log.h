// The stand-in tools' log: one line per call, written with one O_APPEND write
// by the tool itself, read back by the end-to-end harness and the benchmark.
//
// A line is tab-separated fields: the tool's name, argv[0] as the tool got
// it, two characters for standard input and output ('p' pipe, 'f' file, 'c'
// device, '-' closed, '?' other), the number K of environment fields, K
// fields "NAME=value" (or "NAME" when not set), then the arguments. In a
// field, backslash, tab, line feed and carriage return are written as "\\",
// "\t", "\n" and "\r".
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tool_log {

inline void append_escaped(std::string *out, std::string_view field) {
  for (char c : field) {
    switch (c) {
      case '\\': *out += "\\\\"; break;
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      default: *out += c;
    }
  }
}

inline std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      char c = field[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      out += field[i];
    }
  }
  return out;
}

struct Record {
  std::string name;               // the tool's name
  std::string path;               // argv[0] as the tool received it
  std::string io;                 // standard input and output
  std::vector<std::string> env;   // the environment fields
  std::vector<std::string> args;  // the arguments after argv[0]
};

// One line without its line feed; false when it has too few fields.
inline bool parse_line(std::string_view line, Record *record) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(unescape(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() < 4) return false;
  std::size_t env_count = std::strtoul(fields[3].c_str(), nullptr, 10);
  *record = Record{fields[0], fields[1], fields[2], {}, {}};
  for (std::size_t i = 4; i < fields.size(); ++i) {
    (i < 4 + env_count ? record->env : record->args).push_back(std::move(fields[i]));
  }
  return true;
}

// Every record of the log, in order; `malformed` gets the first line that is
// not a record (and reading stops there), and stays empty otherwise. A log
// that does not exist has no records.
inline std::vector<Record> read(const std::string &path, std::string *malformed) {
  std::vector<Record> records;
  std::ifstream stream(path, std::ios::binary);
  std::string line;
  malformed->clear();
  while (std::getline(stream, line)) {
    Record record;
    if (!parse_line(line, &record)) {
      *malformed = line.empty() ? std::string("(an empty line)") : line;
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace tool_log
