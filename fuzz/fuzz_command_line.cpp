// zepracmd's reading of a line: the words, the ">nul" ending, each word's
// program name and switches, and a member name matched against a pattern.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cmdproc/command_line.h"
#include "cmdproc/member_path.h"
#include "cmdproc/selection.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const zepra::cmd::CommandLine parsed = zepra::cmd::SplitCommandLine(line);
  for (const std::string& word : parsed.words) {
    if (word.empty()) Fail("an empty word");
    if (word.find_first_of(" \t\r\n") != std::string::npos) Fail("a blank inside a word");
    zepra::cmd::ProgramName(word);
    zepra::cmd::Switches switches;
    switches.Parse(word);
  }
  // The line split once more: a stored name and a pattern naming members.
  const std::size_t half = line.find('\n');
  if (half != std::string_view::npos) {
    const std::string_view member = line.substr(0, half), pattern = line.substr(half + 1);
    zepra::cmd::MatchesMember(member, pattern, false);
    zepra::cmd::MatchesMember(member, pattern, true);
    zepra::cmd::RefusalReason(zepra::cmd::SplitMemberPath(member, true));
    zepra::cmd::RefusalReason(zepra::cmd::SplitMemberPath(member, false));
  }
  return 0;
}
