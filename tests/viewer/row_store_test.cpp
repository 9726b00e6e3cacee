#include "viewer/row_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zepra {
namespace {

// A stored row: text of length bytes and its NUL.
std::string RowOf(std::size_t length, char fill) { return std::string(length, fill) + '\0'; }

class RowStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { viewerMemory = ViewerMemory{}; }
  void TearDown() override {
    store.Free();
    EmsClose();
    viewerMemory = ViewerMemory{};
  }
  // Memory as the viewer finds it, then one load's allocation.
  void Open(int emsPages, std::uint32_t freeMemory = ViewerMemory{}.freeMemory) {
    viewerMemory.emsFreePages = emsPages;
    viewerMemory.freeMemory = freeMemory;
    EmsOpen();
    ASSERT_TRUE(store.Allocate(80));
  }
  RowStore store;
};

TEST_F(RowStoreTest, CapacityFollowsTheExpandedMemory) {
  struct Case {
    int emsPages;
    std::uint32_t freeMemory;
    int capacity;
  } cases[] = {
      {255, 400000, 32000},  // the port's memory: capped
      {17, 400000, 32000},   // last page index 16
      {16, 400000, 9999},    // last page index 15
      {-1, 400000, 9999},    // no driver
      {17, 16001 + 100000, (100000 - (80 * 18 + 5120)) / 7},
  };
  for (const Case& c : cases) {
    viewerMemory.emsFreePages = c.emsPages;
    viewerMemory.freeMemory = c.freeMemory;
    EXPECT_EQ(EmsOpen(), c.emsPages > 0) << c.emsPages;
    ASSERT_TRUE(store.Allocate(80)) << c.emsPages;
    EXPECT_EQ(store.Capacity(), c.capacity) << c.emsPages << " pages, " << c.freeMemory;
    store.Free();
    EmsClose();
  }
}

TEST_F(RowStoreTest, TheConventionalBlockIsWhatTheTableLeaves) {
  Open(255);
  EXPECT_EQ(store.ConventionalSize(), 400000u - 16001 - 32000 * 5 - (80 * 18 + 4120));
}

TEST_F(RowStoreTest, TooLittleMemoryFailsTheAllocation) {
  viewerMemory.freeMemory = 16001 + 9999 * 5;
  viewerMemory.emsFreePages = -1;
  EmsOpen();
  EXPECT_FALSE(store.Allocate(80));
  viewerMemory.freeMemory = 100;
  EXPECT_FALSE(store.Allocate(80));
}

TEST_F(RowStoreTest, RowsMoveOnToExpandedMemoryPageByPage) {
  Open(20);
  // Fill the conventional block with rows of 100 bytes (99 and the NUL).
  int i = 0;
  while (store.Fill().currentPage < 0) {
    ASSERT_TRUE(store.StoreRow(RowOf(99, static_cast<char>('a' + i % 26))));
    ++i;
  }
  const int firstEms = i - 1;
  EXPECT_EQ(store.Ref(firstEms - 1).page, kConventionalPage);
  EXPECT_EQ(store.Ref(firstEms).page, 0);
  EXPECT_EQ(store.Ref(firstEms).address, kWindow1Offset);  // offset 0, seen through window 1

  // 159 rows of 100 bytes fill a page to 15900; the 160th would reach 16000.
  for (int k = 1; k < 159; ++k) ASSERT_TRUE(store.StoreRow(RowOf(99, 'p')));
  EXPECT_EQ(store.Fill().currentPage, 0);
  ASSERT_TRUE(store.StoreRow(RowOf(99, 'q')));
  EXPECT_EQ(store.Fill().currentPage, 1);
  EXPECT_EQ(store.Ref(store.StoredCount() - 1).page, 1);

  // Earlier rows read back while later pages are being filled.
  EXPECT_EQ(std::string(store.FetchRow(0)), std::string(99, 'a'));
  EXPECT_EQ(std::string(store.FetchRow(firstEms)), std::string(99, static_cast<char>('a' + firstEms % 26)));
  EXPECT_EQ(std::string(store.FetchRow(store.StoredCount() - 1)), std::string(99, 'q'));
}

TEST_F(RowStoreTest, WithoutExpandedMemoryTheBlockFillsUp) {
  Open(-1);
  const std::uint32_t rowsThatFit = (store.ConventionalSize() - 1) / 1000;
  for (std::uint32_t k = 0; k < rowsThatFit; ++k) ASSERT_TRUE(store.StoreRow(RowOf(999, 'x')));
  EXPECT_FALSE(store.StoreRow(RowOf(999, 'y')));
  EXPECT_EQ(store.StoredCount(), static_cast<int>(rowsThatFit));
}

TEST_F(RowStoreTest, TheTableHoldsExactlyItsCapacity) {
  Open(-1);
  for (int k = 0; k < 9999; ++k) ASSERT_TRUE(store.StoreRow(RowOf(1, 'x')));
  EXPECT_TRUE(store.TableFull());
  EXPECT_FALSE(store.StoreRow(RowOf(1, 'y')));
  EXPECT_EQ(store.StoredCount(), 9999);
}

TEST_F(RowStoreTest, AtMostPage254IsUsed) {
  Open(300);
  // Rows of 5000 bytes: three to a page.
  while (store.StoreRow(RowOf(4999, 'z'))) {
  }
  EXPECT_EQ(store.Fill().currentPage, 254);
  EXPECT_EQ(std::string(store.FetchRow(store.StoredCount() - 1)), std::string(4999, 'z'));
}

TEST_F(RowStoreTest, AReloadFillsThePagesAgainFromPageZero) {
  Open(20);
  while (store.Fill().currentPage < 2) ASSERT_TRUE(store.StoreRow(RowOf(999, 'r')));
  ASSERT_TRUE(store.Allocate(80));
  EXPECT_EQ(store.Fill().currentPage, -1);
  EXPECT_EQ(store.StoredCount(), 0);
  EXPECT_TRUE(emsState.inUse);
}

}  // namespace
}  // namespace zepra
