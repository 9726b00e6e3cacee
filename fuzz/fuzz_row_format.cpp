// The viewer's row formatter on any file bytes. The first four bytes pick
// the mode, the end marks, the tab width, the screen width and how many
// rows the store takes before it refuses one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "viewer/row_format.h"

namespace {

class CheckingSink : public zepra::RowSink {
 public:
  CheckingSink(zepra::ViewMode mode, int columns, int capacity)
      : mode_(mode), columns_(std::max(columns, 2)), capacity_(capacity) {}

  bool StoreFinishedRow(std::string_view bytes) override {
    if (rows_ == capacity_) return false;
    ++rows_;
    if (bytes.empty() || bytes.back() != '\0') Fail("row without its NUL", bytes);
    if (mode_ == zepra::ViewMode::Text || bytes.size() == 1) {
      // A text row fits the screen width (an empty file's dump row is empty).
      if (bytes.size() - 1 > static_cast<std::size_t>(columns_)) Fail("text row wider than the screen", bytes);
    } else if (bytes.size() != zepra::kDumpTextLength + 2 || bytes[zepra::kDumpTextLength] != '\0') {
      Fail("dump row of the wrong length", bytes);
    }
    return true;
  }

 private:
  [[noreturn]] void Fail(const char* what, std::string_view bytes) {
    std::fprintf(stderr, "%s: %zu bytes, width %d, row %d\n", what, bytes.size(), columns_, rows_);
    std::abort();
  }
  zepra::ViewMode mode_;
  int columns_;
  int capacity_;
  int rows_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  const auto mode = data[0] & 1 ? zepra::ViewMode::Dump : zepra::ViewMode::Text;
  const bool endMarks = data[0] & 2;
  const int tabWidth = data[0] & 4 ? 4 : 8;
  const int columns = 1 + data[1] + (data[0] & 8 ? 256 : 0);
  const int capacity = data[2] == 0xFF ? 1 << 30 : data[2];
  CheckingSink sink(mode, columns, capacity);
  zepra::RowFormatter formatter;
  formatter.Reset(sink, mode, columns, tabWidth, endMarks);
  for (std::size_t i = 4; i < size; ++i)
    if (!formatter.FormatByte(data[i])) return 0;
  formatter.FinishRow();
  return 0;
}
