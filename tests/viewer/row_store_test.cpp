#include "viewer/row_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_path.h"

namespace zepra {
namespace {

namespace fs = std::filesystem;

// Every row of content as the formatter makes it in one pass.
struct AllRows final : RowSink {
  std::vector<std::string> rows;
  bool StoreFinishedRow(std::string_view bytes) override {
    rows.emplace_back(bytes.data());
    return true;
  }
};

// A load into the store, as the viewer makes it.
struct Loader final : RowSink {
  RowStore& store;
  RowFormatter& formatter;
  Loader(RowStore& s, RowFormatter& f) : store(s), formatter(f) {}
  bool StoreFinishedRow(std::string_view bytes) override { return store.StoreRow(bytes, formatter.FinishedRowStart()); }
};

class RowStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewerMemory = ViewerMemory{};
    ASSERT_TRUE(dos::InitDosLayer(dos::DosLayerMode::Tool));
    std::string pattern = (fs::temp_directory_path() / "zepra-rows-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    store.Free();
    viewerMemory = ViewerMemory{};
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes content, loads it whole into the store; its DOS path.
  std::string Load(const std::string& content, const RowLayout& layout) {
    const fs::path file = dir_ / "rows.txt";
    std::ofstream(file, std::ios::binary) << content;
    const std::string path = dos::DosPathOf(file.string());
    EXPECT_TRUE(store.Allocate(path, layout));
    RowFormatter formatter;
    Loader loader(store, formatter);
    formatter.Reset(loader, layout.mode, layout.columns, layout.tabWidth, layout.endMarks, layout.encoding);
    for (char c : content) formatter.FormatByte(static_cast<std::uint8_t>(c));
    formatter.FinishRow();
    return path;
  }

  static std::vector<std::string> Expected(const std::string& content, const RowLayout& layout) {
    AllRows all;
    RowFormatter formatter;
    formatter.Reset(all, layout.mode, layout.columns, layout.tabWidth, layout.endMarks, layout.encoding);
    for (char c : content) formatter.FormatByte(static_cast<std::uint8_t>(c));
    formatter.FinishRow();
    return all.rows;
  }

  fs::path dir_;
  RowStore store;
};

// Text that crosses every kind of row end: CR LF split over two rows, a
// lone CR then LF later, tabs that end a row, control bytes, double-byte
// characters at the last column and at dump offset 15, long lines.
std::string MixedText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "line " + std::to_string(i);
    text += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26);
    if (i % 5 == 0) text += "\t\x01x\x93\xFA\x96\x7B";  // a tab, ^A, 日本
    if (i % 7 == 0) text += std::string(static_cast<std::size_t>(i % 13), '\t');
    if (i % 11 == 0) text += "\x82";  // a lead byte before the line end
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  return text;
}

// ISO-2022-JP lines that stay in the kanji set across line ends and rows:
// a row resumed from the index starts in the set the load was in.
TEST_F(RowStoreTest, RowsOfIso2022JpResumeInTheirCharacterSet) {
  std::string text = "\x1B$B";
  for (int i = 0; i < 4000; ++i) text += std::string(static_cast<std::size_t>(i % 60 + 1) * 2, '\x24') + "\n";
  const RowLayout layout{ViewMode::Text, 40, 8, false, TextEncoding::Iso2022Jp};
  const std::vector<std::string> expected = Expected(text, layout);
  Load(text, layout);
  ASSERT_EQ(store.StoredCount(), static_cast<int>(expected.size()));
  for (int i = store.StoredCount() - 1; i >= 0; i -= 3)
    ASSERT_EQ(store.FetchRow(i), expected[static_cast<std::size_t>(i)]) << i;
  EXPECT_GT(store.BlocksFormattedAgain(), 0);
  EXPECT_EQ(std::string(store.FetchRow(0)).substr(0, 2), "\x82\xA2");  // JIS 2424, い, in Shift-JIS
}

// Rows fetched in any order, long after the load, are those the load made,
// in both modes and at several widths.
TEST_F(RowStoreTest, RowsFormattedAgainAreTheRowsOfTheLoad) {
  const std::string text = MixedText(3000);
  const RowLayout layouts[] = {
      {ViewMode::Text, 80, 8, false}, {ViewMode::Text, 80, 4, true}, {ViewMode::Text, 23, 8, false},
      {ViewMode::Text, 2, 8, false},  {ViewMode::Dump, 80, 8, false},
      // Shift-JIS bytes read as the other encodings: characters broken off
      // everywhere, each row resumed where the load had it.
      {ViewMode::Text, 80, 8, false, TextEncoding::EucJp}, {ViewMode::Text, 23, 8, false, TextEncoding::Utf8},
      {ViewMode::Text, 80, 8, true, TextEncoding::Iso2022Jp}, {ViewMode::Dump, 80, 8, false, TextEncoding::Utf8},
  };
  for (const RowLayout& layout : layouts) {
    const std::vector<std::string> expected = Expected(text, layout);
    Load(text, layout);
    ASSERT_EQ(store.StoredCount(), static_cast<int>(expected.size()));
    ASSERT_GT(store.StoredCount(), kBlockRows * (kCachedBlocks + 2));
    // From the end backwards, then every 37th from the start: blocks leave
    // the cache and come back.
    for (int i = store.StoredCount() - 1; i >= 0; --i)
      ASSERT_EQ(store.FetchRow(i), expected[static_cast<std::size_t>(i)]) << i << " columns " << layout.columns;
    for (int i = 0; i < store.StoredCount(); i += 37)
      ASSERT_EQ(store.FetchRow(i), expected[static_cast<std::size_t>(i)]) << i << " columns " << layout.columns;
    EXPECT_GT(store.BlocksFormattedAgain(), 0);
  }
}

// The index takes a few bytes per block of rows, however many rows; the
// formatted text kept is a fixed number of blocks.
TEST_F(RowStoreTest, TheIndexCostsUnderATenthOfAByteARow) {
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "x\n";
  Load(text, RowLayout{});
  ASSERT_EQ(store.StoredCount(), 400001);
  EXPECT_LT(store.IndexBytes(), 400001u / 10);
  EXPECT_STREQ(store.FetchRow(123456), "x");
  EXPECT_STREQ(store.FetchRow(400000), "");
}

// A row outside the stored ones reads as empty.
TEST_F(RowStoreTest, RowsOutsideTheStoreAreEmpty) {
  Load("a\nb", RowLayout{});
  EXPECT_STREQ(store.FetchRow(1), "b");
  EXPECT_STREQ(store.FetchRow(2), "");
  EXPECT_STREQ(store.FetchRow(-1), "");
}

// A file that shrank after the load: its rows read as blank, never as
// what lies beyond.
TEST_F(RowStoreTest, AFileCutShortAfterTheLoadGivesBlankRows) {
  std::string text;
  for (int i = 0; i < kBlockRows * (kCachedBlocks + 3); ++i) text += "row " + std::to_string(i) + "\n";
  Load(text, RowLayout{});
  fs::resize_file(dir_ / "rows.txt", 10);
  EXPECT_STREQ(store.FetchRow(0), "row 0");  // long out of the cache: read again
  EXPECT_STREQ(store.FetchRow(10), "");
  EXPECT_STREQ(store.FetchRow(store.StoredCount() - 2), ("row " + std::to_string(store.StoredCount() - 2)).c_str());
}

TEST_F(RowStoreTest, TooLittleMemoryFailsTheAllocation) {
  viewerMemory.freeMemory = 20000;
  EXPECT_FALSE(store.Allocate("C:\\X", RowLayout{}));
  EXPECT_FALSE(store.Allocated());
  viewerMemory.freeMemory = 400000;
  EXPECT_TRUE(store.Allocate("C:\\X", RowLayout{}));
  EXPECT_TRUE(store.Allocated());
}

// A reload starts again from row 0.
TEST_F(RowStoreTest, AReloadStartsFromNothing) {
  Load("one\ntwo\nthree", RowLayout{});
  EXPECT_EQ(store.StoredCount(), 3);
  Load("four", RowLayout{});
  EXPECT_EQ(store.StoredCount(), 1);
  EXPECT_STREQ(store.FetchRow(0), "four");
}

}  // namespace
}  // namespace zepra
