// The viewer when the screen's size changes or is small: a resize shows the
// file as a fresh view at the new size does (its rows formatted for the new
// width), also with the help window or the search prompt open; the windows
// stay between the top row and LastRow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace zepra::viewer_test {
namespace {

using testing::keys::Char;
using testing::keys::Esc;
using testing::keys::F1;

// Long lines wrap differently at each width.
std::string LongLines() {
  std::string text;
  for (int i = 1; i <= 80; ++i) text += "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 7 % 170), 'x') + "\r\n";
  return text;
}

class ViewerResizeTest : public ViewerTest {
 protected:
  // What the display shows each time the script runs out (each time an Esc
  // follows), until the view ends.
  std::vector<std::vector<std::uint16_t>> ViewAt(int columns, int rows, std::initializer_list<testing::ScriptedKey> before,
                                    std::function<void(testing::HeadlessScreen&)> midway = {}) {
    testing::HeadlessScreen& screen = Screen(columns, rows);
    const std::string path = FileWith(LongLines());
    screen.Idle(kLoadPolls);
    screen.Keys(before);
    if (midway) midway(screen);
    screen.Idle(kLoadPolls);
    std::vector<std::vector<std::uint16_t>> shown;
    screen.Console().SetExhaustedHandler([&] {
      shown.push_back(screen.Console().Display());
      screen.Key(Esc);
    });
    ViewFile(path);
    return shown;
  }
};

TEST_F(ViewerResizeTest, AResizeShowsTheFileAsAFreshViewThere) {
  struct Size {
    int columns, rows;
  };
  for (const Size to : {Size{120, 40}, Size{60, 20}, Size{100, 30}}) {
    SCOPED_TRACE(std::to_string(to.columns) + "x" + std::to_string(to.rows));
    const auto want = ViewAt(to.columns, to.rows, {});
    const auto got = ViewAt(80, 25, {}, [&](testing::HeadlessScreen& s) { s.Console().PushResize(to.columns, to.rows); });
    EXPECT_EQ(textScreen.Columns, to.columns);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.front() == want.front());
  }
}

// The window comes back where a fresh view puts it, over the rows as they
// were; once it is closed the file shows formatted for the new width.
TEST_F(ViewerResizeTest, TheHelpWindowAndTheSearchPromptComeBackAtTheNewSize) {
  struct Case {
    testing::ScriptedKey key;
    int left, top, right, bottom;  // the window at 120x40
  };
  const Case cases[] = {{F1, 26, 13, 95, 28}, {Char('f'), 3, 29, 78, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.scan);
    const auto want = ViewAt(120, 40, {c.key});
    const auto got = ViewAt(80, 25, {c.key}, [](testing::HeadlessScreen& s) { s.Console().PushResize(120, 40); });
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(want.size(), 2u);
    for (int row = c.top; row <= c.bottom; ++row)
      for (int column = c.left; column <= c.right; ++column) {
        const std::size_t at = static_cast<std::size_t>((row - 1) * 120 + column - 1);
        EXPECT_EQ(got[0][at], want[0][at]) << "window cell " << column << ", " << row;
      }
    EXPECT_TRUE(got[1] == want[1]) << "closed: the view as a fresh one";
  }
}

TEST_F(ViewerResizeTest, WindowsOnSmallScreensStayOnTheScreen) {
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{60, 20}, Size{40, 12}, Size{80, 9}, Size{30, 7}}) {
    for (const testing::ScriptedKey key : {F1, Char('f'), Char('j')}) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + " key " + std::to_string(key.scan));
      const auto views = ViewAt(size.columns, size.rows, {key});
      ASSERT_FALSE(views.empty());
      const auto& shown = views.front();
      ASSERT_EQ(shown.size(), static_cast<std::size_t>(size.columns * size.rows));
      const auto cell = [&](int column, int row) {
        return shown[static_cast<std::size_t>((row - 1) * size.columns + column - 1)];
      };
      for (int column = 1; column <= size.columns; ++column) EXPECT_EQ(cell(column, size.rows), 0x0720);
      bool corner = false;
      for (int row = 1; row < size.rows; ++row)
        for (int column = 1; column <= size.columns; ++column) corner = corner || (cell(column, row) & 0xFF) == 0x01;
      EXPECT_TRUE(corner) << "the window's top-left corner is on the screen";
    }
  }
}

}  // namespace
}  // namespace zepra::viewer_test
