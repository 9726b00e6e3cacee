// The Shift-JIS text utilities every layer runs member names and typed
// paths through: the input is split at its first NUL into two texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/sjis.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view a = all.substr(0, nul);
  const std::string_view b = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

  std::string upper(a), lower(a);
  zepra::StrUpperSjis(upper);
  zepra::StrLowerSjis(lower);
  if (upper.size() != a.size() || lower.size() != a.size()) Fail("letter case changed the length");
  if (!zepra::EqualNoCaseSjis(upper, a) || !zepra::EqualNoCaseSjis(lower, upper)) Fail("case-blind compare");
  if (zepra::EqualNoCaseSjis(a, b) != zepra::EqualNoCaseSjis(b, a)) Fail("compare not symmetric");

  for (char c : {'\\', '/', ':', '.'}) {
    const std::size_t at = zepra::LastSjisChar(a, c);
    if (at != std::string_view::npos && (at >= a.size() || a[at] != c)) Fail("LastSjisChar points elsewhere");
  }
  std::string path(a);
  zepra::ReplaceFileName(path, b);
  std::string marked(a);
  zepra::FixE5Marker(marked);
  if (marked.size() != a.size()) Fail("FixE5Marker changed the length");
  // A list name is at most 12 bytes of a stored name.
  const std::string shown = zepra::FormatDisplayName(a.substr(0, 12), b);
  if (shown.size() > 13) Fail("display name wider than its field");
  return 0;
}
