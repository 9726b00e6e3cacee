// Running zepra-catalog and the reference tools, and reading their listings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zepra::test {

// The status stays -1 when the shell cannot be started or does not exit normally.
struct RunResult {
  int status = -1;
  std::string out;
};

// Runs a command line built by the test from its own paths (never from
// archive contents); standard error is dropped unless asked for.
inline RunResult RunCommand(const std::string& command, bool withStderr = false) {
  RunResult r;
  // The redirection is appended to the text, so in commands joined by && it covers only the last
  // one.
  FILE* p = ::popen((command + (withStderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // The output is drained before pclose; closing early could end the command with SIGPIPE and
  // change its status.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int s = ::pclose(p);
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// Inside single quotes the shell expands nothing. A quote in the path closes, escapes and reopens
// them: a'b becomes 'a'\''b'.
inline std::string Quote(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null && echo yes").out == "yes\n";
}

inline std::string CatalogBinary() { return std::string(ZEPRA_BIN_DIR) + "/zepra-catalog"; }

// Kept as text so that padding and leading zeros are compared too. The fields must stay in column
// order, since RunCatalog fills them by position.
struct CatalogRow {
  std::string name, originalSize, packedSize, date, time, method, crc, headerOffset, directory;
};
struct Catalog {
  int status = -1;
  std::string head;  // the count= line
  int count = -1;
  std::vector<CatalogRow> rows;
};

inline Catalog RunCatalog(const std::string& archive, const std::string& option = "") {
  RunResult r = RunCommand(CatalogBinary() + " " + option + " " + Quote(archive));
  Catalog c;
  c.status = r.status;
  std::istringstream in(r.out);
  std::getline(in, c.head);
  // Without a match the count keeps its -1.
  std::sscanf(c.head.c_str(), "count=%d", &c.count);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    // No tab follows the last column, so an empty directory still gives a field here.
    f.push_back(line.substr(start));
    EXPECT_EQ(f.size(), 9u) << line;
    // EXPECT_EQ records a failure but goes on, so a short row is padded to keep f[8] valid.
    f.resize(9);
    c.rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
  }
  return c;
}

inline std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// Works byte by byte on ASCII letters, so a Shift-JIS trail byte of 61h would change too.
inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

inline std::string Replace(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

}  // namespace zepra::test
