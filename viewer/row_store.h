// The viewer's row store: an index table of row references and a text store
// made of one conventional block followed by expanded-memory pages. Expanded
// memory is emulated with ordinary 16 KB pages seen through a two-window page
// frame; conventional memory is a fixed budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zepra {

// What the memory looks like when a view starts. Tests change it to reach
// the capacity rules and the out-of-memory path.
struct ViewerMemory {
  // Conventional memory the allocator has not taken yet.
  std::uint32_t freeMemory = 400000;
  // Free expanded-memory pages; -1 means no expanded-memory driver.
  int emsFreePages = 255;
};
extern ViewerMemory viewerMemory;

constexpr std::size_t kReadChunk = 16000;
constexpr std::size_t kReadBufferSize = kReadChunk + 1;
constexpr std::uint32_t kEmsPageSize = 16384;
constexpr std::uint32_t kEmsFillLimit = 16000;
constexpr std::uint32_t kWindow1Offset = 0x4000;  // window 1 lies 16 KB into the frame
constexpr std::uint8_t kConventionalPage = 0xFF;
constexpr int kMaxEmsPages = 255;  // page numbers are 8 bits, FFh is taken
constexpr std::uint16_t kCapacityWithoutEms = 9999;
constexpr std::uint16_t kCapacityLimit = 32000;

struct EmsState {
  bool inUse = false;
  int handle = 0;
  int allocatedPages = 0;
  int lastPage = -1;
};
extern EmsState emsState;

// Takes every free page. False when there is no driver or no page.
bool EmsOpen();
// window 0 or 1; logical page -1 (FFh) maps nothing.
bool EmsMapPage(int window, int logicalPage);
void EmsClose();
// The frame as the two windows show it: address 0..3FFFh is window 0,
// 4000h..7FFFh window 1. Null when nothing is mapped there.
char* EmsFrameAddress(std::uint32_t address);

struct RowRef {
  std::uint32_t address = 0;  // offset in the conventional block, or in the page frame
  std::uint8_t page = 0;      // kConventionalPage, or the logical page
};

struct FillState {
  int currentPage = -1;  // -1 while filling the conventional block
  std::uint32_t limit = 0;
  std::uint32_t used = 0;
};

// RowCapacity for the given free memory (after the read buffer) and columns.
std::uint16_t ComputeRowCapacity(std::uint32_t freeMemory, int columns, const EmsState& ems);

// One load's memory: the read buffer, the row table and the conventional
// block. Rows are packed one after another; none straddles the end of the
// block or of a page.
class RowStore {
 public:
  // False when any of the three blocks cannot be had.
  bool Allocate(int columns);
  void Free();
  bool Allocated() const { return readBuffer_ != nullptr; }

  // Stores bytes (the row text and its terminating NUL bytes) as row
  // storedCount(). False when the table or the text store is full; the row
  // is then not kept.
  bool StoreRow(std::string_view bytes);
  // Row i's text, readable until the next FetchRow.
  const char* FetchRow(int i);

  int StoredCount() const { return stored_; }
  std::uint16_t Capacity() const { return capacity_; }
  bool TableFull() const { return stored_ >= capacity_; }
  char* ReadBuffer() { return readBuffer_.get(); }
  std::uint32_t ConventionalSize() const { return blockSize_; }
  const FillState& Fill() const { return fill_; }
  const RowRef& Ref(int i) const { return table_[static_cast<std::size_t>(i)]; }

 private:
  std::unique_ptr<char[]> readBuffer_;
  std::vector<RowRef> table_;
  std::unique_ptr<char[]> block_;
  std::uint32_t blockSize_ = 0;
  std::uint16_t capacity_ = 0;
  int stored_ = 0;
  FillState fill_;
};

}  // namespace zepra
