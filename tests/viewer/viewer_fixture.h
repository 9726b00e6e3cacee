// Helpers for the viewer's tests: a private host directory for the viewed
// files, the headless screen, and the viewer's settings put back to the
// defaults of a standalone start.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "state/color_scheme.h"
#include "state/program_state.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "screen/headless_screen.h"
#include "viewer/row_store.h"
#include "viewer/viewer.h"

namespace zepra::viewer_test {

// A fresh directory under TMPDIR, removed with its files.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zepra-viewer.XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes the file and returns its host path.
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::string full = path_ + "/" + name;
    std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
  }

 private:
  std::string path_;
};

// count numbered lines ("row 001", ...) between line feeds, with none after
// the last: a file of exactly count display rows.
inline std::string NumberedLines(int count, const char* format = "row %03d") {
  std::string text;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, format, i);
    if (i > 1) text += '\n';
    text += line;
  }
  return text;
}
inline std::string RowName(int number, const char* format = "row %03d") {
  char line[64];
  std::snprintf(line, sizeof line, format, number);
  return line;
}

class ViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dos::InitDosLayer(dos::DosLayerMode::Tool); }

  void SetUp() override {
    startupOptions = StartupOptions{};
    SetDefaultColors();
    viewerMemory = ViewerMemory{};
    RememberedSearchText.clear();
  }

  // A console of rows x columns; LastRow is rows - 1.
  // When the script runs out the view is ended with Esc.
  testing::HeadlessScreen& Screen(int columns = 80, int rows = 25) {
    screen_.reset();
    screen_.emplace(columns, rows);
    testing::HeadlessScreen* screen = &*screen_;
    screen_->Console().SetExhaustedHandler([screen] { screen->Key(testing::keys::Esc); });
    return *screen_;
  }

  std::string FileWith(std::string_view bytes, const std::string& name = "VIEW.TXT") {
    return dos::DosPathOf(dir_.Write(name, bytes));
  }

  // Views the file with the scripted keys and Esc at the end. idleFirst
  // lets the whole file load before the first key arrives. Without the
  // final Esc, the script's exhausted handler decides how the view goes on.
  enum Script { kThenEsc, kNoEsc };
  void View(std::string_view bytes, std::initializer_list<testing::ScriptedKey> keys, bool idleFirst = true,
            Script script = kThenEsc) {
    if (!screen_) Screen();
    std::string path = FileWith(bytes);
    if (idleFirst) screen_->Idle(kLoadPolls);
    screen_->Keys(keys);
    if (script == kThenEsc) screen_->Key(testing::keys::Esc);
    ViewFile(path);
  }

  // The text area's row on screen, without the blanks after it.
  static std::string ShownRow(int row) {
    std::string text = testing::HeadlessScreen::RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  static char CharAt(int column, int row) { return testing::HeadlessScreen::CharAt(column, row); }
  static std::string TitleCounter(int column) { return testing::HeadlessScreen::Text(column, 1, 5); }
  static std::string PositionCounter() { return TitleCounter(67 + textScreen.Columns - 80); }
  static std::string TotalCounter() { return TitleCounter(73 + textScreen.Columns - 80); }

  static constexpr int kLoadPolls = 2000;  // more polls than any test file's load makes

  std::optional<testing::HeadlessScreen> screen_;
  TempDir dir_;
};

}  // namespace zepra::viewer_test
