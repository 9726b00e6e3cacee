// The viewer's row store. The rows of a file of any size are not all kept:
// the store remembers where every block of kBlockRows rows starts in the
// file, with the formatter's state there, keeps the rows of the block being
// loaded, and formats a finished block again from the file when it is
// wanted, keeping the last few so formatted. The index costs
// sizeof(RowStart) per block, under a tenth of a byte per row; the rest is
// a fixed amount.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "viewer/row_format.h"

namespace zepra {

// What the memory looks like when a view starts. Tests change it to reach
// the out-of-memory path.
struct ViewerMemory {
  // Conventional memory the allocator has not taken yet: a fixed budget.
  std::uint32_t freeMemory = 400000;
};
extern ViewerMemory viewerMemory;

constexpr std::size_t kReadChunk = 16000;
constexpr std::size_t kReadBufferSize = kReadChunk + 1;
constexpr int kBlockRows = 256;
constexpr int kCachedBlocks = 8;
// Row numbers are ints: a dump of 32 GB reaches it.
constexpr int kMaxRows = std::numeric_limits<int>::max() - 1;

// How the rows were formatted: a block is formatted again the same way.
struct RowLayout {
  ViewMode mode = ViewMode::Text;
  int columns = 80;
  int tabWidth = 8;
  bool endMarks = false;
  TextEncoding encoding = TextEncoding::Sjis;
};

// One load's memory: the read buffer, the block index and the formatted
// blocks.
class RowStore {
 public:
  // path: the file, read again for blocks no longer formatted. False when
  // the budget has no room for the read buffer and the windows.
  bool Allocate(std::string_view path, const RowLayout& layout);
  void Free();
  bool Allocated() const { return readBuffer_ != nullptr; }

  // Stores bytes (the row text and its terminating NUL bytes) as row
  // StoredCount(); start is where the row begins in the file. False once
  // kMaxRows rows are stored; the row is then not kept.
  bool StoreRow(std::string_view bytes, const RowStart& start);
  // Row i's text, readable until the next FetchRow.
  const char* FetchRow(int i);

  int StoredCount() const { return stored_; }
  bool TableFull() const { return stored_ >= kMaxRows; }
  char* ReadBuffer() { return readBuffer_.get(); }
  // Bytes the index takes now.
  std::size_t IndexBytes() const { return starts_.capacity() * sizeof(RowStart); }
  // Blocks formatted again from the file so far (for tests).
  int BlocksFormattedAgain() const { return reformatted_; }

 private:
  struct Block final : RowSink {
    int number = -1;
    std::uint64_t lastUse = 0;
    std::string text;             // the rows one after another, with their NULs
    std::vector<std::uint32_t> at;  // where each row begins in text
    void Clear() {
      text.clear();
      at.clear();
    }
    bool StoreFinishedRow(std::string_view bytes) override;
  };

  Block& FormatAgain(int number);

  std::unique_ptr<char[]> readBuffer_;
  std::vector<RowStart> starts_;  // block b starts at starts_[b]
  Block loading_;                 // the last block, the one the load is filling
  std::vector<Block> cache_;
  std::uint64_t uses_ = 0;
  std::string path_;
  dos::File file_;
  RowLayout layout_;
  RowFormatter formatter_;
  std::vector<char> bytes_;  // a block's bytes as read again
  int stored_ = 0;
  int reformatted_ = 0;
};

}  // namespace zepra
