// The terminal writer on any cells: whatever bytes a member name or a file
// puts on the screen, the output holds only CSI sequences, carriage
// returns and UTF-8 text without control characters (C0, DEL or C1), so
// nothing shown can change the terminal. The first bytes pick the size,
// the colour depth and the erase mode; then each piece is a cell index, a
// count and the cells, presented one piece at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/term_writer.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& out, std::size_t at) {
  std::fprintf(stderr, "%s at byte %zu of %zu\n", what, at, out.size());
  std::abort();
}

void CheckOutput(const std::string& out) {
  for (std::size_t i = 0; i < out.size();) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') Fail("an escape that is no CSI", out, i);
      std::size_t j = i + 2;
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 && static_cast<unsigned char>(out[j]) <= 0x3F)
        ++j;
      if (j >= out.size() || static_cast<unsigned char>(out[j]) < 0x40 || static_cast<unsigned char>(out[j]) > 0x7E)
        Fail("a CSI without its final byte", out, i);
      i = j + 1;
    } else if (b == '\r') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      Fail("a control byte", out, i);
    } else if (b < 0x80) {
      ++i;
    } else {
      const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      if (n == 0 || b > 0xF4 || i + n > out.size()) Fail("not UTF-8", out, i);
      char32_t code = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(out[i + k]);
        if ((c & 0xC0) != 0x80) Fail("not UTF-8", out, i);
        code = (code << 6) | (c & 0x3F);
      }
      if (code >= 0x80 && code <= 0x9F) Fail("a C1 control character", out, i);
      if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
          (code >= 0xD800 && code <= 0xDFFF))
        Fail("not UTF-8", out, i);
      i += n;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  using namespace zepra::bios;
  const int columns = 1 + data[0] % 132, rows = 1 + data[1] % 50;
  const ColorDepth depths[] = {ColorDepth::Sixteen, ColorDepth::Palette256, ColorDepth::TrueColor};
  TerminalWriter writer({depths[data[2] % 3], (data[2] & 4) != 0});
  writer.Resize(columns, rows);
  writer.Clear();
  const std::size_t cellCount = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  std::vector<std::uint16_t> cells(cellCount, 0x0720);
  std::size_t at = 3;
  while (at + 3 <= size) {
    const std::size_t first = (data[at] | (data[at + 1] << 8)) % cellCount;
    std::size_t count = 1 + data[at + 2] % 64;
    at += 3;
    count = std::min({count, cellCount - first, (size - at) / 2});
    // Character byte, then attribute, as in the shadow buffer.
    for (std::size_t k = 0; k < count; ++k, at += 2)
      cells[first + k] = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    writer.Update(cells.data(), first, count);
    writer.SetCursor(static_cast<int>(first) / columns, static_cast<int>(first) % columns);
    writer.Present();
    CheckOutput(writer.Output());
    writer.Output().clear();
  }
  return 0;
}
