// The path-history window on the headless screen: pages, the bar, the
// entries it returns.
#include <gtest/gtest.h>

#include "picker/history_window.h"
#include "screen/headless_screen.h"
#include "screen/window.h"
#include "state/color_scheme.h"
#include "state/program_state.h"

namespace zepra::testing {
namespace {

constexpr std::string_view kTitle = " \x83\x70\x83\x58\x81\x45\x83\x71\x83\x58\x83\x67\x83\x8A\x81\x5B ";

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultColors();
    startupOptions = StartupOptions{};
    screen_ = std::make_unique<HeadlessScreen>();
  }

  // n entries D:\P00 ... (oldest first).
  void Fill(int n) {
    history_ = PathHistory{};
    for (int i = 0; i < n; ++i) {
      char path[16];
      std::snprintf(path, sizeof path, "d:\\p%02d", i);
      history_.entries[static_cast<std::size_t>(i)] = path;
    }
    history_.count = static_cast<std::int16_t>(n);
  }

  // Runs the window over the keys; what the screen showed when the keys ran
  // out is kept in shown_.
  std::optional<std::string> Show(std::initializer_list<ScriptedKey> keys, ScriptedKey last = keys::Enter) {
    screen_->Keys(keys);
    screen_->Console().SetExhaustedHandler([this, last] {
      shown_.clear();
      for (int row = 1; row <= 25; ++row) shown_.push_back(HeadlessScreen::RowText(row));
      barRow_ = 0;
      for (int row = 4; row <= 18; ++row) {
        if (HeadlessScreen::AttrAt(15, row) != (colorScheme.normalText | colorScheme.windowBackground)) barRow_ = row;
      }
      screen_->Key(last);
    });
    return HistoryWindow(kTitle, history_.entries, history_.count);
  }

  std::unique_ptr<HeadlessScreen> screen_;
  PathHistory history_;
  std::vector<std::string> shown_;
  int barRow_ = 0;
};

// 16 entries: 17 rows on two pages, opened on the second with the bar on the
// empty row; Up takes the newest entry.
TEST_F(HistoryWindowTest, OpensOnTheLastPageOnTheEmptyRow) {
  Fill(16);
  const std::vector<std::uint16_t> before(textScreen.cells);
  EXPECT_EQ(Show({}), std::optional<std::string>(""));
  // T0 = (24 - 19) / 2 = 2: window rows 3 to 21, entries from row 5.
  EXPECT_EQ(shown_[2].substr(14, 18), kTitle);
  EXPECT_EQ(shown_[2].substr(70, 5), " 2/2 ");
  EXPECT_EQ(shown_[20].substr(52, 23), " PgUp:\x91\x4F\x95\xC5   PgDn:\x8E\x9F\x95\xC5 ");
  EXPECT_EQ(shown_[4].substr(14, 6), "D:\\P15");
  EXPECT_EQ(barRow_, 6);
  EXPECT_EQ(textScreen.cells, before);  // everything put back

  EXPECT_EQ(Show({keys::Up}), std::optional<std::string>("D:\\P15"));
  EXPECT_EQ(Show({keys::Esc}, keys::Esc), std::nullopt);
}

TEST_F(HistoryWindowTest, PagesAndTheBarWrapWithinAPage) {
  Fill(16);
  // Page 1: the bar keeps its row (the empty row's, the page's second).
  EXPECT_EQ(Show({keys::PgUp}), std::optional<std::string>("D:\\P01"));
  EXPECT_EQ(shown_[2].substr(70, 5), " 1/2 ");
  EXPECT_EQ(shown_[4].substr(14, 6), "D:\\P00");
  EXPECT_EQ(shown_[18].substr(14, 6), "D:\\P14");
  // Up from the first row wraps to the page's last.
  EXPECT_EQ(Show({keys::PgUp, keys::Up, keys::Up}), std::optional<std::string>("D:\\P14"));
  EXPECT_EQ(Show({keys::PgUp, keys::Down, keys::Down, keys::Down}), std::optional<std::string>("D:\\P04"));
  // Back to the shorter last page: the bar moves up onto its last row.
  EXPECT_EQ(Show({keys::PgUp, keys::Up, keys::Up, keys::PgDn}), std::optional<std::string>(""));
  EXPECT_EQ(Show({keys::Ctrl('r'), keys::Ctrl('c'), keys::Ctrl('e')}), std::optional<std::string>("D:\\P15"));
  // Down from the last row wraps to the first.
  EXPECT_EQ(Show({keys::Down}), std::optional<std::string>("D:\\P15"));
}

TEST_F(HistoryWindowTest, AFullHistoryHasFourPagesAndTheNameCaseApplies) {
  Fill(45);
  EXPECT_EQ(Show({keys::Left, keys::Left, keys::Left, keys::Left}), std::optional<std::string>("D:\\P00"));
  EXPECT_EQ(shown_[2].substr(70, 5), " 1/4 ");
  // The last page holds the empty row alone.
  EXPECT_EQ(Show({keys::Up}), std::optional<std::string>(""));
  startupOptions.nameCase = "2";
  EXPECT_EQ(Show({keys::PgUp, keys::Up}), std::optional<std::string>("d:\\p44"));
  EXPECT_EQ(shown_[4].substr(14, 6), "d:\\p30");
}

// Opened at 80x25, the screen resized under it to 40x12 (cut) and then to
// 120x40: it shows what it shows when opened there, its page and bar kept.
TEST_F(HistoryWindowTest, FollowsAResize) {
  Fill(16);
  auto blank = [] {
    for (int row = 1; row <= textScreen.LastRow; ++row) PutBlanks(1, row, textScreen.Columns);
  };
  std::vector<std::uint16_t> fresh, resized;
  {
    screen_ = std::make_unique<HeadlessScreen>(120, 40);
    ScreenLayer layer(blank);
    blank();
    screen_->Console().SetExhaustedHandler([&] {
      fresh = textScreen.cells;
      screen_->Key(keys::Enter);
    });
    screen_->Keys({keys::PgUp, keys::Down});
    EXPECT_EQ(HistoryWindow(kTitle, history_.entries, history_.count), std::optional<std::string>("D:\\P02"));
  }
  {
    screen_ = std::make_unique<HeadlessScreen>(80, 25);
    ScreenLayer layer(blank);
    blank();
    screen_->Keys({keys::PgUp});
    screen_->Console().PushResize(40, 12);
    screen_->Console().PushResize(120, 40);
    screen_->Keys({keys::Down});
    screen_->Console().SetExhaustedHandler([&] {
      resized = textScreen.cells;
      screen_->Key(keys::Enter);
    });
    EXPECT_EQ(HistoryWindow(kTitle, history_.entries, history_.count), std::optional<std::string>("D:\\P02"));
  }
  EXPECT_TRUE(fresh == resized);
}

}  // namespace
}  // namespace zepra::testing
