// The real program's terminal changing under it, in tmux. Resizes: the
// list, the list with the quit question open, and the viewer go from 80x25
// to 120x40, to 60x20 and back; after each step the screen must be, cell for
// cell and colour for colour, what a fresh start at that size shows (the
// clock's cells aside). The terminal closed (its pane killed), with or
// without the SIGHUP reaching the program, or SIGTERM: the program ends and
// its work directory goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"

namespace zepra::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZepra = ZEPRA_BIN_DIR "/zepra";

struct Size {
  int columns, rows;
};
constexpr Size kSteps[] = {{120, 40}, {60, 20}, {80, 25}};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Offset(int columns) { return (columns - 80) / 2; }

// One cell as tmux shows it: its text and its colours. A blank's foreground
// cannot be seen and depends on how the terminal was told to blank it
// (written or erased), so blanks compare by background only.
struct Cell {
  std::string text = " ";
  std::string fg, bg;
  bool operator==(const Cell& o) const {
    return text == o.text && bg == o.bg && (text == " " || fg == o.fg);
  }
};

// The rows of `capture-pane -e` as cells; the colour state runs on from row
// to row, as tmux writes it.
std::vector<std::vector<Cell>> ParseColoured(const std::string& capture, int columns) {
  std::vector<std::vector<Cell>> rows;
  std::string fg, bg;
  for (const std::string& line : Lines(capture)) {
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        std::vector<std::string> params;
        std::stringstream in(line.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(in, p, ';');) params.push_back(p);
        if (params.empty()) params.push_back("0");
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int n = std::atoi(params[k].c_str());
          auto colour = [&] {
            std::string c = params[k];
            const std::size_t more = params[k + 1] == "5" ? 2 : 4;
            for (std::size_t m = 1; m <= more && k + m < params.size(); ++m) c += ";" + params[k + m];
            k += more;
            return c;
          };
          if (n == 0) fg.clear(), bg.clear();
          else if (n == 38 && k + 1 < params.size()) fg = colour();
          else if (n == 48 && k + 1 < params.size()) bg = colour();
          else if (n == 39) fg.clear();
          else if (n == 49) bg.clear();
          else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) fg = params[k];
          else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) bg = params[k];
          else fg += "+" + params[k];  // bold and the like count with the text
        }
        i = end + 1;
        continue;
      }
      const auto b = static_cast<unsigned char>(line[i]);
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      cells.push_back({line.substr(i, len), fg, bg});
      i += len;
    }
    cells.resize(static_cast<std::size_t>(std::max<int>(columns, static_cast<int>(cells.size()))));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// What is compared: every row with its colours, except the top row, which
// is compared as text with the clock's cells left out.
struct Picture {
  std::string top;
  std::vector<std::vector<Cell>> rows;
  bool operator==(const Picture&) const = default;
};

std::string Describe(const std::vector<Cell>& row) {
  std::string out;
  for (const Cell& c : row) out += c.text + "{" + c.fg + "/" + c.bg + "}";
  return out;
}

class ResizeE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"tmux", "zip"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists(kZepra)) GTEST_SKIP() << "build/bin/zepra is not built";
    ASSERT_FALSE(dir_.path().empty());
    work_ = dir_.path() / "work";
    fs::create_directories(work_);
  }

  // Runs command in the work folder in a session of its own (each with its
  // own tmux server and TMPDIR, so runs never share a work directory).
  // The last run's folder holds its pid file and its TMPDIR, tmp.
  std::unique_ptr<TmuxSession> Launch(const std::string& command, Size size) {
    home_ = dir_.path() / ("run" + std::to_string(++runs_));
    const fs::path& home = home_;
    fs::create_directories(home / "tmp");
    WriteFile(home / "run.sh", "cd " + ShellQuote(work_.string()) + "\necho $$ > " +
                                   ShellQuote((home / "pid").string()) + "\nexec env TERM=xterm-256color TMPDIR=" +
                                   ShellQuote((home / "tmp").string()) + " " + command + "\n");
    return std::make_unique<TmuxSession>(home, "sh " + ShellQuote((home / "run.sh").string()), size.columns,
                                         size.rows);
  }

  // clockFrom..clockTo: the clock's columns on the 80-column layout.
  static Picture Take(const TmuxSession& session, Size size, int clockFrom, int clockTo) {
    Picture p;
    const Screen text = session.Show();
    const int off = Offset(size.columns);
    for (int c = 1; c <= size.columns; ++c) {
      const bool clock = c >= off + clockFrom && c <= off + clockTo;
      p.top += clock ? std::string("#") : text.Text(c, 1, 1);
    }
    p.rows = ParseColoured(session.ShowColoured(), size.columns);
    if (!p.rows.empty()) p.rows.erase(p.rows.begin());
    return p;
  }

  // Waits until the resized session shows what the fresh one does.
  static void ExpectSame(const TmuxSession& resized, const TmuxSession& fresh, Size size, int clockFrom, int clockTo,
                         const std::string& what) {
    Picture want;
    const bool same = resized.WaitFor(
        [&](const Screen&) {
          want = Take(fresh, size, clockFrom, clockTo);
          return Take(resized, size, clockFrom, clockTo) == want;
        },
        std::chrono::seconds(10));
    std::string diff;
    const Picture got = Take(resized, size, clockFrom, clockTo);
    if (got.top != want.top) diff += "top:\n" + got.top + "\n" + want.top + "\n";
    for (std::size_t i = 0; i < std::max(got.rows.size(), want.rows.size()); ++i) {
      const std::string a = i < got.rows.size() ? Describe(got.rows[i]) : "(none)";
      const std::string b = i < want.rows.size() ? Describe(want.rows[i]) : "(none)";
      if (!(i < got.rows.size() && i < want.rows.size() && got.rows[i] == want.rows[i]))
        diff += "row " + std::to_string(i + 2) + ":\n" + a + "\n" + b + "\n";
    }
    EXPECT_TRUE(same) << diff << what << " at " << size.columns << "x" << size.rows << "\nresized:\n"
                      << resized.Show().Dump() << "fresh:\n"
                      << fresh.Show().Dump();
  }

  // The list is up once the tagged count (drawn after the page) is there.
  static bool ListReady(const TmuxSession& session, Size size) {
    return session.WaitFor([&](const Screen& s) {
      return s.Row(1, size.columns).find("ZEPRA V2.13") != std::string::npos &&
             s.Text(Offset(size.columns) + 43, 3, 1) == "0";
    });
  }

  static bool Shows(const TmuxSession& session, const std::string& text) {
    return session.WaitFor([&](const Screen& s) { return s.Dump().find(text) != std::string::npos; });
  }

  // An archive of 30 members: the grid at 25 and 20 rows, the detail layout
  // at 40.
  void MakeArchive() {
    std::string names;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "file" + std::to_string(i) + ".txt";
      WriteFile(work_ / name, std::string(static_cast<std::size_t>(100 + i), 'x'));
      names += " " + name;
    }
    ASSERT_EQ(std::system(("cd " + ShellQuote(work_.string()) + " && zip -q test.zip" + names).c_str()), 0);
  }

  // Whether the last run's process has ended within the timeout.
  bool Ended(std::chrono::seconds timeout = std::chrono::seconds(10)) const {
    std::ifstream in(home_ / "pid");
    int pid = 0;
    in >> pid;
    if (pid <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (!fs::exists("/proc/" + std::to_string(pid))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool WorkDirectoryGone() const { return fs::is_empty(home_ / "tmp"); }

  TempDir dir_;
  fs::path work_, home_;
  int runs_ = 0;
};

constexpr int kListClockFrom = 56, kListClockTo = 77;
constexpr int kViewerClockFrom = 39, kViewerClockTo = 60;
constexpr const char* kQuitQuestion = "ZEPRA を終了しますか?";

TEST_F(ResizeE2eTest, TheListIsDrawnAfreshAtEachSize) {
  MakeArchive();
  const std::string command = std::string(kZepra) + " test.zip";
  auto session = Launch(command, {80, 25});
  ASSERT_TRUE(ListReady(*session, {80, 25})) << session->Show().Dump();
  for (const Size size : kSteps) {
    session->Resize(size.columns, size.rows);
    auto fresh = Launch(command, size);
    ASSERT_TRUE(ListReady(*fresh, size)) << fresh->Show().Dump();
    ExpectSame(*session, *fresh, size, kListClockFrom, kListClockTo, "the list");
  }
  // Still working: the cursor moves, as on a fresh start.
  session->Send("Down");
  EXPECT_TRUE(session->WaitFor([](const Screen& s) { return s.Text(4, 23, 12) != s.Text(4, 5, 12); }));
}

TEST_F(ResizeE2eTest, TheQuitQuestionStaysOpenOverTheList) {
  MakeArchive();
  const std::string command = std::string(kZepra) + " test.zip";
  auto session = Launch(command, {80, 25});
  ASSERT_TRUE(ListReady(*session, {80, 25}));
  session->Send("Escape");
  ASSERT_TRUE(Shows(*session, kQuitQuestion)) << session->Show().Dump();
  for (const Size size : kSteps) {
    session->Resize(size.columns, size.rows);
    auto fresh = Launch(command, size);
    ASSERT_TRUE(ListReady(*fresh, size));
    fresh->Send("Escape");
    ASSERT_TRUE(Shows(*fresh, kQuitQuestion)) << fresh->Show().Dump();
    ExpectSame(*session, *fresh, size, kListClockFrom, kListClockTo, "the quit question");
  }
  // The answer still works, and closing the box leaves the list as a fresh
  // start shows it.
  session->Send("n");
  auto fresh = Launch(command, {80, 25});
  ASSERT_TRUE(ListReady(*fresh, {80, 25}));
  ExpectSame(*session, *fresh, {80, 25}, kListClockFrom, kListClockTo, "the list after the question");
}

TEST_F(ResizeE2eTest, TheViewerFormatsItsRowsForTheNewWidth) {
  constexpr const char* kDriver = VIEW_DRIVER;
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    // Long rows wrap differently at each width; a Japanese word in each.
    text += "\x8D\x73 " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 3 % 150), 'a' + i % 26) +
            "\r\n";
  }
  WriteFile(work_ / "view.txt", text);
  const std::string command = std::string(kDriver) + " view.txt";
  auto ready = [](const TmuxSession& s, Size size) {
    return s.WaitFor([&](const Screen& screen) {
      return screen.Row(size.rows - 1, size.columns).find("PgUp") != std::string::npos &&
             screen.Text(1, 2, 4) == "行 1";
    });
  };
  auto session = Launch(command, {80, 25});
  ASSERT_TRUE(ready(*session, {80, 25})) << session->Show().Dump();
  for (const Size size : kSteps) {
    session->Resize(size.columns, size.rows);
    auto fresh = Launch(command, size);
    ASSERT_TRUE(ready(*fresh, size)) << fresh->Show().Dump();
    ExpectSame(*session, *fresh, size, kViewerClockFrom, kViewerClockTo, "the viewer");
  }
}

// The terminal goes away with the list up or the quit question open: by
// SIGHUP, or (with SIGHUP blocked, as a program started that way has it)
// through the failing reads alone; and SIGTERM with the question open.
TEST_F(ResizeE2eTest, AClosedTerminalOrSigtermEndsTheRunAndRemovesTheWorkDirectory) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  MakeArchive();
  const std::string plain = std::string(kZepra) + " test.zip";
  const std::string hupBlocked =
      "python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGHUP]); "
      "os.execv(sys.argv[1], sys.argv[1:])' " + plain;
  enum class End { KillPane, Sigterm };
  struct Case {
    const char* name;
    const std::string& command;
    bool question;
    End end;
  };
  const Case cases[] = {
      {"pane killed over the list", plain, false, End::KillPane},
      {"pane killed over the question", plain, true, End::KillPane},
      {"pane killed, SIGHUP blocked", hupBlocked, false, End::KillPane},
      {"pane killed over the question, SIGHUP blocked", hupBlocked, true, End::KillPane},
      {"SIGTERM over the question", plain, true, End::Sigterm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = Launch(c.command, {80, 25});
    ASSERT_TRUE(ListReady(*session, {80, 25})) << session->Show().Dump();
    ASSERT_FALSE(WorkDirectoryGone());
    if (c.question) {
      session->Send("Escape");
      ASSERT_TRUE(Shows(*session, kQuitQuestion));
    }
    if (c.end == End::KillPane) {
      session->KillPane();
    } else {
      std::ifstream in(home_ / "pid");
      int pid = 0;
      in >> pid;
      ASSERT_GT(pid, 0);
      std::system(("kill -TERM " + std::to_string(pid)).c_str());
    }
    EXPECT_TRUE(Ended()) << "the program still runs";
    EXPECT_TRUE(WorkDirectoryGone()) << "left behind in " << home_ / "tmp";
  }
}

}  // namespace
}  // namespace zepra::e2e
