/*
 * Turns the words of a command line into member patterns, tests member names against them, and
 * writes messages to the terminal. CommandPatterns expands the names through ExpandPatterns;
 * MatchesMember and NamesExactly compare a name with one pattern, loosely or to the letter, and
 * PatternUse complains of patterns that were ambiguous or found nothing. Say and Complain both
 * pass their text through Printable; Say obeys a process-wide flag, Complain does not.
 */
#include "cmdproc/selection.h"

#include <unistd.h>

#include <cstdio>

#include "cmdproc/command_line.h"
#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "platform/dos_console.h"
#include "platform/dos_find.h"

namespace zepra::cmd {

// A word of @ and a name stands for the lines of that file, while a lone @ is a pattern itself.
// Lines are not expanded again, so a list cannot name another list. Results are appended, and
// those added before a failure stay in patterns.
bool ExpandPatterns(const std::vector<std::string>& words, std::vector<std::string>& patterns, std::string& error) {
  for (const std::string& w : words) {
    if (w.size() > 1 && w[0] == '@') {
      Bytes list;
      std::string why;
      if (!ReadHostFile(HostPathOf(w.substr(1)), list, &why)) {
        error = "cannot read the list file " + w.substr(1) + " (" + why + ")";
        return false;
      }
      std::string line;
      for (std::size_t i = 0; i <= list.size(); ++i) {
        // The newline supplied past the end flushes a last line that has no terminator. CR LF
        // yields an extra empty line, dropped below.
        char c = i < list.size() ? static_cast<char>(list[i]) : '\n';
        if (c == '\n' || c == '\r' || c == 0x1A) {
          // Blanks around a name are not part of it.
          std::size_t a = line.find_first_not_of(" \t");
          std::size_t b = line.find_last_not_of(" \t");
          if (a != std::string::npos) patterns.push_back(line.substr(a, b - a + 1));
          line.clear();
        } else {
          line += c;
        }
      }
    } else {
      patterns.push_back(w);
    }
  }
  return true;
}

bool MatchesMember(std::string_view memberDos, std::string_view pattern, bool fullPath) {
  MemberPath p = SplitMemberPath(pattern);
  if (p.components.empty()) return false;
  if (p.components.size() == 1 && (p.components[0] == "*.*" || p.components[0] == "*")) return true;
  MemberPath m = SplitMemberPath(memberDos);
  if (m.components.empty()) return false;
  const std::string& patternName = p.components.back();
  const std::string& memberName = m.components.back();
  bool sameDir = true;
  // A bare name matches in whatever directory unless fullPath is set. Otherwise the depth must
  // agree: a pattern of two components never matches a member of three, since wildcards count in
  // the last component alone.
  if (p.components.size() > 1 || fullPath) {
    if (p.components.size() != m.components.size()) return false;
    for (std::size_t i = 0; i + 1 < p.components.size(); ++i) {
      if (!EqualNoCase(p.components[i], m.components[i])) sameDir = false;
    }
  }
  if (!sameDir) return false;
  if (patternName.find_first_of("*?") != std::string::npos) return dos::MatchesDosPattern(memberName, patternName);
  return EqualNoCase(memberName, patternName);
}

bool NamesExactly(std::string_view memberDos, std::string_view pattern, bool fullPath) {
  MemberPath p = SplitMemberPath(pattern);
  MemberPath m = SplitMemberPath(memberDos);
  if (p.components.empty() || m.components.empty()) return false;
  // Letter case counts here, unlike in MatchesMember: readme.txt does not name README.TXT.
  if (p.components.size() == 1 && !fullPath) return p.components[0] == m.components.back();
  return p.components == m.components;
}

// Member names are outside input: control bytes (escape sequences) never
// reach the terminal. They are never trail bytes, so this keeps every
// double-byte character whole.
std::string Printable(std::string_view cp932Text) {
  std::string out(cp932Text);
  for (char& c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return dos::ToTerminalEncoding(out);
}

bool StdoutIsTerminal() {
  static const bool terminal = ::isatty(1) != 0;
  return terminal;
}

namespace {
bool memberLinesShown = true;
}

void ShowMemberLines(bool shown) { memberLinesShown = shown; }
bool MemberLinesShown() { return memberLinesShown; }

void Say(std::string_view cp932Text) {
  if (!memberLinesShown) return;
  std::string text = Printable(cp932Text);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A line at a time where someone watches; else in blocks (messages to
  // standard error flush it first, so the order holds).
  if (StdoutIsTerminal()) std::fflush(stdout);
}

bool CommandPatterns(std::string_view tool, const std::vector<std::string>& names, std::vector<std::string>& patterns) {
  std::string error;
  if (ExpandPatterns(names.empty() ? std::vector<std::string>{"*.*"} : names, patterns, error)) return true;
  Complain(tool, error);
  return false;
}

void Complain(std::string_view tool, std::string_view cp932Text) {
  std::string text(tool);
  text += ": ";
  text += Printable(cp932Text);
  text += '\n';
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool PatternUse::ReportUnused(std::string_view tool) const {
  bool all = true;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    // Tested first, so that a pattern gets one message even if it is also unused.
    if (ambiguous_[i]) {
      Complain(tool, patterns_[i] + ": names several members that differ in letter case, none exactly; none taken");
      all = false;
    } else if (!used_[i]) {
      Complain(tool, patterns_[i] + ": no such member in the archive");
      all = false;
    }
  }
  return all;
}

Switches::Switches() {
  // -2 means never given; Parse stores -1 for a letter without a digit.
  for (int& v : values) v = -2;
}

void Switches::Parse(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && (word[i] == '-' || word[i] == '/')) ++i;
  while (i < word.size()) {
    // The mask keeps the index below 128.
    unsigned char c = static_cast<unsigned char>(word[i++]) & 0x7F;
    int v = -1;
    // One digit at most belongs to a letter: -rm1 gives r -1 and m 1, while in -m12 the 2 becomes
    // a switch of its own. A repeated letter keeps its last value.
    if (i < word.size() && word[i] >= '0' && word[i] <= '9') v = word[i++] - '0';
    values[c] = v;
  }
}

}  // namespace zepra::cmd
