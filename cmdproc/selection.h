// What the stand-ins share: reading the member names of a command line
// (words, "*.*", "@list" files) and matching them against stored paths, and
// the printing of per-member lines and messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zepra::cmd {

// Words as patterns; "@file" is replaced by the file's lines (CR LF or LF,
// blank lines skipped). False with error when a list file cannot be read.
bool ExpandPatterns(const std::vector<std::string>& words, std::vector<std::string>& patterns, std::string& error);
// A command's names as patterns, every member ("*.*") when it names none;
// false, the user told why, when a list file cannot be read.
bool CommandPatterns(std::string_view tool, const std::vector<std::string>& names, std::vector<std::string>& patterns);

// Whether a member stored as memberDos ("DIR\\NAME") is named by pattern.
// "*.*" and "*" name every member. A pattern with a directory names that
// directory's member; one without names the member by its name alone,
// unless fullPath, where the member must have no directory either.
// Letters compare without regard to ASCII case; '*' and '?' work in the
// last component.
bool MatchesMember(std::string_view memberDos, std::string_view pattern, bool fullPath);
// The same, but every byte equal: the member the name was made from.
bool NamesExactly(std::string_view memberDos, std::string_view pattern, bool fullPath);

// The patterns of one command and which of them named a member: a name
// that names nothing is a failure the user is told about.
class PatternUse {
 public:
  explicit PatternUse(const std::vector<std::string>& patterns) : patterns_(patterns), used_(patterns.size(), false) {}
  // Whether some pattern names the member (match(pattern)); marks each that does.
  template <typename Match>
  bool Any(Match match) {
    bool any = false;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (match(patterns_[i])) {
        used_[i] = true;
        any = true;
      }
    }
    return any;
  }
  // One row is one member: which of count members the patterns name. A
  // name without wildcards that equals stored names byte for byte
  // (exact(i, pattern)) names those alone; else the one it matches
  // without regard to case (loose(i, pattern)); one that matches several
  // and none exactly names none, and ReportUnused says so. Wildcards name
  // every member they match.
  template <typename Loose, typename Exact>
  std::vector<bool> Pick(std::size_t count, Loose loose, Exact exact) {
    std::vector<bool> picked(count, false);
    for (std::size_t p = 0; p < patterns_.size(); ++p) {
      const std::string& pattern = patterns_[p];
      const bool wild = pattern.find_first_of("*?") != std::string::npos;
      std::vector<std::size_t> exactHits, looseHits;
      for (std::size_t i = 0; i < count; ++i) {
        if (!loose(i, pattern)) continue;
        looseHits.push_back(i);
        if (!wild && exact(i, pattern)) exactHits.push_back(i);
      }
      if (!wild && exactHits.empty() && looseHits.size() > 1) {
        ambiguous_[p] = true;
        continue;
      }
      for (std::size_t i : exactHits.empty() ? looseHits : exactHits) picked[i] = true;
      if (!looseHits.empty()) used_[p] = true;
    }
    return picked;
  }
  // Complains about each pattern that named nothing, or several members
  // and none exactly; true when there was none.
  bool ReportUnused(std::string_view tool) const;

 private:
  const std::vector<std::string>& patterns_;
  std::vector<bool> used_;
  std::vector<bool> ambiguous_ = std::vector<bool>(patterns_.size(), false);
};

// A per-member line or a message, code page 932 text shown in the
// terminal's encoding.
void Say(std::string_view cp932Text);
// LHA's -n2: no line per member and no message on standard output (the
// program's quiet runs rely on it for LZH, where it adds no >nul); errors
// still go to standard error.
void ShowMemberLines(bool shown);
bool MemberLinesShown();
// Standard output is a terminal (looked at once, after a >nul took effect).
bool StdoutIsTerminal();
// The text as Say shows it, without control bytes.
std::string Printable(std::string_view cp932Text);
void Complain(std::string_view tool, std::string_view cp932Text);

// Switch letters of a word such as "-x0n2m1p": letter -> digit value
// (-1 when no digit followed).
struct Switches {
  int values[128];
  Switches();
  void Parse(std::string_view word);
  bool has(char c) const { return values[static_cast<unsigned char>(c) & 0x7F] != -2; }
  int value(char c) const { return values[static_cast<unsigned char>(c) & 0x7F]; }
};

}  // namespace zepra::cmd
