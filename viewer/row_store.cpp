#include "viewer/row_store.h"

#include <algorithm>
#include <new>

namespace zepra {

ViewerMemory viewerMemory;

namespace {

// Bytes kept free for the windows the viewer opens later.
std::uint32_t WindowReserve(int columns) { return static_cast<std::uint32_t>(columns) * 18 + 4120; }

}  // namespace

bool RowStore::Block::StoreFinishedRow(std::string_view bytes) {
  if (static_cast<int>(at.size()) >= kBlockRows) return false;  // the next block's row
  at.push_back(static_cast<std::uint32_t>(text.size()));
  text.append(bytes);
  return true;
}

bool RowStore::Allocate(std::string_view path, const RowLayout& layout) {
  Free();
  if (viewerMemory.freeMemory < kReadBufferSize + WindowReserve(layout.columns)) return false;
  readBuffer_.reset(new (std::nothrow) char[kReadBufferSize]);
  if (!readBuffer_) return false;
  readBuffer_[kReadChunk] = 0;
  path_ = std::string(path);
  layout_ = layout;
  cache_.resize(kCachedBlocks);
  return true;
}

void RowStore::Free() {
  readBuffer_.reset();
  starts_.clear();
  starts_.shrink_to_fit();
  loading_ = Block{};
  cache_.clear();
  file_.Close();
  bytes_.clear();
  bytes_.shrink_to_fit();
  stored_ = 0;
  reformatted_ = 0;
}

bool RowStore::StoreRow(std::string_view bytes, const RowStart& start) {
  if (TableFull() || !readBuffer_) return false;
  if (stored_ % kBlockRows == 0) {
    // The block that was filling is whole: it is the newest formatted one.
    if (!loading_.at.empty()) {
      Block& slot = *std::min_element(cache_.begin(), cache_.end(),
                                      [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
      std::swap(slot, loading_);
      slot.lastUse = ++uses_;
    }
    loading_.Clear();
    loading_.number = static_cast<int>(starts_.size());
    starts_.push_back(start);
  }
  loading_.StoreFinishedRow(bytes);
  ++stored_;
  return true;
}

RowStore::Block& RowStore::FormatAgain(int number) {
  Block& block = *std::min_element(cache_.begin(), cache_.end(),
                                   [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
  block.Clear();
  block.number = number;
  ++reformatted_;
  // Exactly the bytes the load gave these rows: from this block's start to
  // the next one's.
  const RowStart& start = starts_[static_cast<std::size_t>(number)];
  const std::uint64_t end = starts_[static_cast<std::size_t>(number) + 1].offset;
  bytes_.resize(static_cast<std::size_t>(end - start.offset));
  if (!file_.IsOpen()) file_ = dos::File::Open(path_);
  std::int64_t got = -1;
  if (file_.IsOpen() && file_.Seek(static_cast<std::int64_t>(start.offset)) == static_cast<std::int64_t>(start.offset))
    got = file_.Read(bytes_.data(), bytes_.size());
  formatter_.Reset(block, layout_.mode, layout_.columns, layout_.tabWidth, layout_.endMarks, layout_.encoding);
  formatter_.Resume(start, static_cast<std::uint64_t>(number) * kBlockRows);
  if (got > 0) formatter_.FormatBytes(reinterpret_cast<const std::uint8_t*>(bytes_.data()), static_cast<std::size_t>(got));
  // The block's last row is handed over by the byte after it: it is still
  // in the formatter.
  if (static_cast<int>(block.at.size()) < kBlockRows && got > 0) formatter_.FinishRow();
  // A file that changed since the load gives fewer rows: blank ones fill up.
  while (static_cast<int>(block.at.size()) < kBlockRows) block.StoreFinishedRow(std::string_view("\0\0", 2));
  return block;
}

const char* RowStore::FetchRow(int i) {
  if (i < 0 || i >= stored_) return "";
  const int number = i / kBlockRows;
  const std::size_t row = static_cast<std::size_t>(i % kBlockRows);
  if (number == loading_.number) return loading_.text.data() + loading_.at[row];
  auto found = std::find_if(cache_.begin(), cache_.end(), [number](const Block& b) { return b.number == number; });
  Block& block = found != cache_.end() ? *found : FormatAgain(number);
  block.lastUse = ++uses_;
  return block.text.data() + block.at[row];
}

}  // namespace zepra
