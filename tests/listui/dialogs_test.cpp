// ConfirmBox, SortDialog, the error and wait boxes and the critical-error box.
#include "list_fixture.h"

#include "listui/dialogs.h"
#include "listui/messages.h"
#include "platform/critical_error.h"

namespace zepra::testing {
namespace {

// Boxes open over a drawn list of five members, so there is real content beneath them to cover and
// put back. A test either queues its keys before the call or supplies them from the exhausted
// handler, which runs while the box waits with no key left.
class DialogTest : public ListTest {
 protected:
  void SetUp() override {
    // The base goes first: it creates the console and resets the global state that ShowList draws
    // from.
    ListTest::SetUp();
    ShowList(NumberedMembers(5));
  }
};

// There are two buttons and the highlight starts on Yes. Right twice comes back to Yes, and Left
// from Yes wraps to No. Esc answers No wherever the highlight is, and a letter answers without
// Enter.
TEST_F(DialogTest, ConfirmBoxAnswers) {
  struct Case {
    std::vector<Stroke> keys;
    std::uint8_t answer;
  };
  const Case cases[] = {
      {{kEnter}, kAnswerYes},
      {{kRight, kEnter}, kAnswerNo},
      {{kRight, kRight, kEnter}, kAnswerYes},
      {{Ctrl('d'), kEnter}, kAnswerNo},
      {{kLeft, kEnter}, kAnswerNo},
      {{kEsc}, kAnswerNo},
      {{kRight, kEsc}, kAnswerNo},
      {{Letter('n')}, kAnswerNo},
      {{kRight, Letter('y')}, kAnswerYes},
      {{Letter('a'), kEnter}, kAnswerYes},  // other keys change nothing
  };
  // One snapshot serves every case, so a box that left a single cell changed would fail its own
  // case and those after it.
  const std::vector<std::uint16_t> before = Snapshot();
  for (const Case& c : cases) {
    // The box does not return until it has an answer and no handler is set here, so each case must
    // end with a key that closes it.
    for (const Stroke& s : c.keys) console_->PushKey(s.character, s.scan, s.shift);
    EXPECT_EQ(ConfirmBox(kDeleteTitle, kDeleteQuestion), c.answer);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(DialogTest, ConfirmBoxLayout) {
  std::string title, text, yes, no;
  std::uint8_t yesAttr = 0, noAttr = 0, noAttrAfterRight = 0;
  // Counts the waits for a key: the first sees the box as opened, the second sees it after Right
  // has moved the highlight.
  int step = 0;
  // Cells have to be read in here, while the box is open, because closing it puts the list back
  // over them.
  console_->SetExhaustedHandler([&] {
    if (step++ == 0) {
      // b = (24 - 7) / 2 = 8: the window covers rows 9 to 15.
      title = Text(22, 9, 20);
      text = Text(24, 11, 30);
      yes = Text(31, 13, 6);
      no = Text(42, 13, 8);
      yesAttr = Attr(31, 13);
      noAttr = Attr(42, 13);
      Press({kRight});
    } else {
      noAttrAfterRight = Attr(42, 13);
      Press({kEnter});
    }
  });
  EXPECT_EQ(ConfirmBox(kEditTitle, kEditQuestion), kAnswerNo);
  EXPECT_EQ(title, kEditTitle);
  EXPECT_EQ(text, kEditQuestion);
  // Text returns one byte per cell, and a double-byte character fills two cells. "Y:" and two such
  // characters make the six cells read.
  EXPECT_EQ(yes, "Y:\x82\xCD\x82\xA2");
  EXPECT_EQ(no, "N:\x82\xA2\x82\xA2\x82\xA6");
  EXPECT_EQ(yesAttr, colorScheme.selection);
  EXPECT_EQ(noAttr, colorScheme.normalText | colorScheme.windowBackground);
  EXPECT_EQ(noAttrAfterRight, colorScheme.selection);
}

TEST_F(DialogTest, ConfirmBoxTitleInLowerCase) {
  // With this setting the box is expected to show its title in lower case. The seven cells read
  // leave out the title's closing blank.
  startupOptions.nameCase = "2";
  std::string title;
  console_->SetExhaustedHandler([&] {
    title = Text(22, 9, 7);
    Press({kEsc});
  });
  ConfirmBox(" EDIT A ", "?");
  EXPECT_EQ(title, " edit a");
}

// The dialog asks for a field (N, E, S, D, X) and then a direction. Ascending modes are 1 to 4, no
// sorting is 5, and descending adds 5 to the field: size is 3, so size descending is 8. X ends the
// dialog at once, as it has no direction.
TEST_F(DialogTest, SortDialogSequences) {
  struct Case {
    std::vector<Stroke> keys;
    int result;
    SortMode mode;
  };
  // The same letter can mean two things: D is date in the field step and descending in the
  // direction step. In the fourth case S opens the direction step, Up returns to the fields at
  // size, Right moves on to date, and two Enters give date ascending, 4.
  const Case cases[] = {
      {{Letter('s'), Letter('d')}, 1, 8},                          // size, descending
      {{Letter('d'), kEnter}, 1, 4},                               // date, ascending
      {{Letter('x')}, 1, 5},                                       // no sorting
      {{Letter('s'), kUp, kRight, kEnter, kEnter}, 1, 4},          // back to the fields, on to date
      {{kEnter, kEnter}, 1, 1},                                    // name, ascending
      {{kDown, kRight, kEnter}, 1, 6},                             // name, descending
      {{Letter('e'), Letter('u')}, 1, 2},
      {{kLeft, kEnter}, 1, 5},                                     // before N comes X
      {{kRight, kRight, kRight, kRight, kRight, kEnter, Letter('d')}, 1, 6},  // after X comes N
      {{Ctrl('d'), Ctrl('x'), kEnter}, 1, 2},                      // Ctrl+X confirms the field shown
      {{kEsc}, 0, 3},
      {{Letter('n'), kEsc}, 0, 3},
      {{Letter('s'), Letter('d'), kUp}, 1, 8},  // the direction step ended on D
  };
  const std::vector<std::uint16_t> before = Snapshot();
  for (const Case& c : cases) {
    // No confirmed case ends in 3, so a result that was never stored shows up, and the Esc cases
    // can prove that mode was left alone.
    SortMode mode = 3;
    for (const Stroke& s : c.keys) console_->PushKey(s.character, s.scan, s.shift);
    const int result = SortDialog(mode);
    EXPECT_EQ(result, c.result) << "case ending mode " << c.mode;
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(Snapshot(), before);
    while (console_->PendingEntries() > 0) console_->ReadKey();  // keys a case left over
  }
}

TEST_F(DialogTest, SortDialogStartsAtNameAscending) {
  std::uint8_t nameAttr = 0, extAttr = 0, upAttr = 0, downAttr = 0;
  std::string title, fields;
  int step = 0;
  console_->SetExhaustedHandler([&] {
    // b = (24 - 9) / 2 = 7: the window covers rows 8 to 16.
    if (step++ == 0) {
      title = Text(20, 8, 20);
      // The 42 cells span all the fields: N starts at offset 0 and X at offset 36, each label six
      // cells wide.
      fields = Text(20, 10, 42);
      nameAttr = Attr(20, 10);
      extAttr = Attr(28, 10);
      // Enter takes the highlighted N and opens the direction step, which the next wait then looks
      // at.
      Press({kEnter});
    } else {
      upAttr = Attr(20, 12);
      downAttr = Attr(28, 12);
      Press({kEsc});
    }
  });
  // Size descending goes in, yet the dialog must open on name and ascending. Esc then has to leave
  // the 8 as it was.
  SortMode mode = 8;
  EXPECT_EQ(SortDialog(mode), 0);
  EXPECT_EQ(mode, 8);
  EXPECT_EQ(title, " \x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x83\x5C\x81\x5B\x83\x67 ");  // ファイル名のソート
  EXPECT_EQ(fields.substr(0, 6), "N:\x96\xBC\x91\x4F");  // N:名前
  EXPECT_EQ(fields.substr(36, 6), "X:\x82\xC8\x82\xB5");  // X:なし
  EXPECT_EQ(nameAttr, colorScheme.selection);
  EXPECT_EQ(extAttr, colorScheme.normalText | colorScheme.windowBackground);
  EXPECT_EQ(upAttr, colorScheme.selection);
  EXPECT_EQ(downAttr, colorScheme.normalText | colorScheme.windowBackground);
}

TEST_F(DialogTest, ErrorBoxPlacementAndRestore) {
  std::string message, hint;
  std::uint8_t messageAttr = 0;
  std::string corners;
  console_->SetExhaustedHandler([&] {
    // One cell from each corner, in the order top left, top right, bottom left, bottom right,
    // fixes the box at columns 20 to 61.
    corners = Text(20, 9, 1) + Text(61, 9, 1) + Text(20, 15, 1) + Text(61, 15, 1);
    // The message is 25 bytes long, and six blanks on each side centre it in these 37 cells.
    message = Text(23, 11, 37);
    messageAttr = Attr(23, 11);
    hint = Text(28, 13, 27);
    Press({kSpace});
  });
  const std::vector<std::uint16_t> before = Snapshot();
  ShowErrorBox(kMessageFileNotFound);
  EXPECT_EQ(corners, "\x01\x02\x03\x04");  // rows 9 to 15 on a 25-row screen
  EXPECT_EQ(message,
            "      \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.      ");
  EXPECT_EQ(messageAttr, 0x1C);
  EXPECT_EQ(hint, "\x82\xC7\x82\xEA\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DialogTest, WaitBoxInTheListArea) {
  // This box returns without waiting for a key and stays on the screen, so its cells are read
  // after the call and no handler is needed.
  ShowWaitBox();
  // b = (24 - 3) / 2 = 10: rows 11 to 13, columns 28 to 53.
  EXPECT_EQ(Text(28, 11, 1), "\x01");
  EXPECT_EQ(Text(53, 13, 1), "\x04");
  EXPECT_EQ(Text(30, 12, 22), "\x82\xB5\x82\xCE\x82\xE7\x82\xAD\x82\xA8\x91\xD2\x82\xBF\x89\xBA\x82\xB3\x82\xA2..");
}

// Retry is highlighted first, and Right or Left wraps between the two buttons. Esc gives the
// ignore answer even from there, while the letter X aborts.
TEST_F(DialogTest, CriticalErrorAnswers) {
  struct Case {
    std::vector<Stroke> keys;
    int answer;
  };
  const Case cases[] = {
      {{Letter('r')}, kCriticalRetry},
      {{Letter('a')}, kCriticalIgnore},
      {{kEsc}, kCriticalIgnore},
      {{kEnter}, kCriticalRetry},
      {{kRight, kEnter}, kCriticalIgnore},
      {{kRight, kRight, kEnter}, kCriticalRetry},
      {{Ctrl('s'), kEnter}, kCriticalIgnore},
      {{kRight, Letter('r')}, kCriticalRetry},
      {{Letter('x')}, kCriticalAbort},
  };
  for (const Case& c : cases) {
    // The list is drawn afresh for each case and the snapshot taken after it, so no case depends
    // on what the one before left on the screen.
    DrawListScreen();
    ShowList(NumberedMembers(5));
    const std::vector<std::uint16_t> before = Snapshot();
    for (const Stroke& s : c.keys) console_->PushKey(s.character, s.scan, s.shift);
    EXPECT_EQ(CriticalErrorHandler(2, 0), c.answer);
    // Only the answers that go back to the list are held to restoring it; the screen after an
    // abort is not compared.
    if (c.answer != kCriticalAbort) {
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

TEST_F(DialogTest, CriticalErrorBoxShowsDriveAndMessage) {
  struct Seen {
    std::string title, drive, message;
    std::uint8_t frameAttr = 0, retryAttr = 0, giveUpAttr = 0, shadowAttr = 0;
  };
  // Opens the box once, reads its cells while it waits and closes it with Esc. The handler writes
  // to a local of this call, so each call sets its own handler before opening the box.
  auto look = [&](int code, int drive) {
    Seen seen;
    console_->SetExhaustedHandler([&] {
      // b = (24 - 8) / 2 = 8: the window covers rows 9 to 15.
      seen.title = Text(24, 9, 9);
      seen.drive = Text(33, 9, 7);
      seen.message = Text(28, 11, 27);
      seen.frameAttr = Attr(21, 10);
      seen.retryAttr = Attr(31, 13);
      seen.giveUpAttr = Attr(44, 13);
      seen.shadowAttr = Attr(60, 10);
      Press({kEsc});
    });
    CriticalErrorHandler(code, drive);
    return seen;
  };
  // Drives count from 0, so 0 is shown as A: and 3 as D:.
  const Seen notReady = look(2, 0);
  EXPECT_EQ(notReady.title, " \x83\x47\x83\x89\x81\x5B  ");  // エラー
  EXPECT_EQ(notReady.drive, "< A: > ");
  EXPECT_EQ(notReady.message, "\x91\x95\x92\x75\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1.");
  EXPECT_EQ(notReady.retryAttr, colorScheme.selection);
  EXPECT_EQ(notReady.giveUpAttr, colorScheme.normalText | colorScheme.windowBackground);
  EXPECT_EQ(notReady.shadowAttr, colorScheme.shadow);

  // Two different codes must give the same wording, compared over the first 24 cells.
  EXPECT_EQ(look(12, 2).message.substr(0, 24), look(7, 2).message.substr(0, 24));

  // With no window background (the frame being drawn) the box uses 10h.
  colorScheme.windowBackground = 0;
  const Seen onFrame = look(0, 3);
  EXPECT_EQ(onFrame.frameAttr, colorScheme.windowFrame | 0x10);
  EXPECT_EQ(onFrame.drive, "< D: > ");
  // The substitute background is for drawing only and must not be stored in the colour scheme.
  EXPECT_EQ(colorScheme.windowBackground, 0);
}

TEST_F(DialogTest, CriticalErrorBoxReadsKeysWithoutTheClock) {
  // The box reads the keyboard as the BIOS does: the clock stands still
  // while it waits, and keys typed ahead are all read (Right, Right, Enter
  // is retry).
  ClockLastSecond = 0xFF;
  // No real second equals 0xFF, so a clock update during the wait would replace it with 7 and
  // redraw the time.
  console_->SetClock(2024, 1, 1, 12, 0, 7);
  const std::string clockBefore = Text(56, 1, 22);
  int waits = 0;
  console_->SetExhaustedHandler([&] {
    // One ordinary key and two typed ahead are supplied at the first wait. If the last two were
    // dropped, a second wait would come and its Esc would give ignore in place of the expected
    // retry.
    if (waits++ == 0) {
      Press({kRight});
      console_->PushTypedAhead(0, scan::Right);
      console_->PushTypedAhead(0x0D, scan::Enter);
    } else {
      Press({kEsc});  // keys were lost: end the box with the other answer
    }
  });
  EXPECT_EQ(CriticalErrorHandler(2, 0), kCriticalRetry);
  EXPECT_EQ(ClockLastSecond, 0xFF);
  EXPECT_EQ(Text(56, 1, 22), clockBefore);
}

TEST_F(DialogTest, TheDosLayerAsksTheCriticalErrorBox) {
  std::string drive;
  console_->SetExhaustedHandler([&] {
    drive = Text(33, 9, 7);
    Press({Letter('a')});
  });
  // The box's ignore answer reaches the DOS layer's caller as Fail, and the drive letter C appears
  // in the box as the drive.
  EXPECT_EQ(dos::RaiseCriticalError(dos::kCritNotReady, 'C', false), dos::CriticalAnswer::Fail);
  EXPECT_EQ(drive, "< C: > ");
  // Queued before the call, so the box finds its answer waiting and the handler above is not
  // needed again.
  Press({Letter('r')});
  EXPECT_EQ(dos::RaiseCriticalError(dos::kCritWriteProtect, 'C', true), dos::CriticalAnswer::Retry);
}

}  // namespace
}  // namespace zepra::testing
