/*
 * Splits a command line into words with a null-output flag, and cuts a word down to its bare
 * program name. Quotes are dropped during the split, so only an offset remains to tell a quoted
 * ">nul" from a real one.
 */
#include "cmdproc/command_line.h"

#include "cmdproc/member_path.h"
#include "text/sjis.h"

namespace zepra::cmd {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where a word ends in ">nul": the index of '>', or npos.
std::size_t NulSuffix(std::string_view word) {
  constexpr std::string_view kNul = ">nul";
  if (word.size() < kNul.size()) return std::string_view::npos;
  std::size_t at = word.size() - kNul.size();
  return EqualNoCase(word.substr(at), kNul) ? at : std::string_view::npos;
}

}  // namespace

CommandLine SplitCommandLine(std::string_view line) {
  CommandLine out;
  // Where the quoted part of the last word ended: a ">nul" is read only
  // after it.
  std::size_t lastQuotedEnd = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    std::size_t quotedEnd = 0;
    bool quoted = false;
    // An unclosed quote runs to the end of the line, blanks included.
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
        // Counted without the quotes: "a">nul gives 1 and its '>' at 1 counts; "a>nul" gives 5, so
        // it stays text.
        quotedEnd = word.size();
        continue;
      }
      word += line[i];
    }
    // A bare "" adds no word and leaves the previous word's quote offset in force.
    if (word.empty()) continue;
    out.words.push_back(std::move(word));
    lastQuotedEnd = quotedEnd;
  }
  if (!out.words.empty()) {
    std::string& last = out.words.back();
    std::size_t at = NulSuffix(last);
    if (at != std::string_view::npos && at >= lastQuotedEnd) {
      out.toNul = true;
      last.erase(at);
      if (last.empty()) out.words.pop_back();
    }
  }
  return out;
}

std::string ProgramName(std::string_view word) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(word[i]);
    // A trail byte can equal '\\', so a pair is skipped whole.
    if (IsSjisPair(word, i)) {
      ++i;
    } else if (b == '\\' || b == '/' || b == ':') {
      cut = i + 1;
    }
  }
  std::string name = UpperAscii(word.substr(cut));
  for (std::string_view ext : {".EXE", ".COM", ".BAT"}) {
    // A name that is just ".EXE" stays; only one extension goes, so A.COM.EXE gives A.COM.
    if (name.size() > ext.size() && name.ends_with(ext)) {
      name.erase(name.size() - ext.size());
      break;
    }
  }
  return name;
}

}  // namespace zepra::cmd
