#include "viewer/row_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zepra {

ViewerMemory viewerMemory;
EmsState emsState;

namespace {

// The emulated expanded memory: the viewer's handle owns every free page;
// a page's storage is taken when it is first mapped.
struct EmsEmulation {
  std::vector<std::unique_ptr<char[]>> pages;
  char* window[2] = {nullptr, nullptr};
};
EmsEmulation ems;

constexpr int kNextHandle = 1;

// Bytes kept free for the windows the viewer opens later, and the per-row
// budget of the table.
std::uint32_t WindowReserve(int columns) { return static_cast<std::uint32_t>(columns) * 18 + 4120; }
constexpr std::uint32_t kTableBytesPerRow = 5;

// The last page the store may fill: every allocated page, but never past
// page 254 (FFh marks the conventional block).
int LastUsablePage() { return std::min(emsState.lastPage, kMaxEmsPages - 1); }

}  // namespace

bool EmsOpen() {
  EmsClose();
  if (viewerMemory.emsFreePages <= 0) return false;  // no driver, or nothing to allocate
  ems.pages.resize(static_cast<std::size_t>(viewerMemory.emsFreePages));
  emsState.handle = kNextHandle;
  emsState.allocatedPages = viewerMemory.emsFreePages;
  emsState.lastPage = emsState.allocatedPages - 1;
  emsState.inUse = true;
  return true;
}

bool EmsMapPage(int window, int logicalPage) {
  if (logicalPage < 0 || logicalPage == kConventionalPage) return true;
  if (!emsState.inUse || window < 0 || window > 1 || logicalPage >= emsState.allocatedPages) return false;
  auto& page = ems.pages[static_cast<std::size_t>(logicalPage)];
  if (!page) {
    page.reset(new (std::nothrow) char[kEmsPageSize]);
    if (!page) return false;
  }
  ems.window[window] = page.get();
  return true;
}

void EmsClose() {
  ems.window[0] = ems.window[1] = nullptr;
  ems.pages.clear();
  ems.pages.shrink_to_fit();
  emsState = EmsState{};
}

char* EmsFrameAddress(std::uint32_t address) {
  int window = address >= kWindow1Offset ? 1 : 0;
  char* base = ems.window[window];
  return base ? base + (address - (window ? kWindow1Offset : 0)) : nullptr;
}

std::uint16_t ComputeRowCapacity(std::uint32_t freeMemory, int columns, const EmsState& state) {
  if (!state.inUse || state.lastPage <= 15) return kCapacityWithoutEms;
  // Unsigned on purpose: too little memory wraps to a large value, which the
  // table allocation then refuses.
  std::uint32_t rows = (freeMemory - (static_cast<std::uint32_t>(columns) * 18 + 5120)) / 7;
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(rows, kCapacityLimit));
}

bool RowStore::Allocate(int columns) {
  Free();
  std::uint32_t freeMemory = viewerMemory.freeMemory;

  if (freeMemory < kReadBufferSize) return false;
  readBuffer_.reset(new (std::nothrow) char[kReadBufferSize]);
  if (!readBuffer_) return false;
  freeMemory -= kReadBufferSize;

  capacity_ = ComputeRowCapacity(freeMemory, columns, emsState);
  std::uint32_t tableBytes = capacity_ * kTableBytesPerRow;
  if (freeMemory < tableBytes) return false;
  table_.assign(capacity_, RowRef{});
  freeMemory -= tableBytes;

  std::uint32_t reserve = WindowReserve(columns);
  if (freeMemory <= reserve) return false;
  blockSize_ = freeMemory - reserve;
  // Not zero-filled: the host gives the pages only as rows reach them.
  block_.reset(new (std::nothrow) char[blockSize_]);
  if (!block_) return false;

  fill_ = FillState{-1, blockSize_, 0};
  stored_ = 0;
  readBuffer_[kReadChunk] = 0;
  return true;
}

void RowStore::Free() {
  readBuffer_.reset();
  table_.clear();
  table_.shrink_to_fit();
  block_.reset();
  blockSize_ = 0;
  capacity_ = 0;
  stored_ = 0;
  // The pages stay allocated; the next load fills them again from page 0.
  fill_ = FillState{};
}

bool RowStore::StoreRow(std::string_view bytes) {
  if (stored_ >= capacity_ || !block_) return false;
  auto n = static_cast<std::uint32_t>(bytes.size());
  RowRef& ref = table_[static_cast<std::size_t>(stored_)];

  ref.page = fill_.currentPage < 0 ? kConventionalPage : static_cast<std::uint8_t>(fill_.currentPage);
  ref.address = fill_.used;
  std::uint32_t used = fill_.used + n;
  if (used >= fill_.limit) {
    // The row would reach the limit: it starts the next page, if any.
    if (!emsState.inUse || fill_.currentPage >= LastUsablePage() || n >= kEmsFillLimit) return false;
    if (!EmsMapPage(0, fill_.currentPage + 1)) return false;
    ++fill_.currentPage;
    fill_.limit = kEmsFillLimit;
    used = n;
    ref.page = static_cast<std::uint8_t>(fill_.currentPage);
    ref.address = 0;
  }
  fill_.used = used;

  if (ref.page == kConventionalPage) {
    std::memcpy(block_.get() + ref.address, bytes.data(), n);
  } else {
    // Written through window 0, read later through window 1.
    std::memcpy(EmsFrameAddress(ref.address), bytes.data(), n);
    ref.address += kWindow1Offset;
  }
  ++stored_;
  return true;
}

const char* RowStore::FetchRow(int i) {
  const RowRef& ref = table_[static_cast<std::size_t>(i)];
  if (ref.page == kConventionalPage) return block_.get() + ref.address;
  EmsMapPage(1, ref.page);
  return EmsFrameAddress(ref.address);
}

}  // namespace zepra
