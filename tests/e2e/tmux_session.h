// A private tmux server (its own socket in the test's directory) running
// one program in an 80x25 window, and the screen it shows as cells.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zepra::e2e {

// Runs a shell command; its standard output.
std::string Capture(const std::string& command);
// Whether a program is on PATH.
bool HaveTool(const std::string& name);
// Quotes text for the shell.
std::string ShellQuote(const std::string& text);

// A file's bytes, and a file written with them (its directories made).
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

// A fresh private directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The screen as cells: a double-width character takes its cell and leaves
// the next one empty, so columns match the terminal's.
class Screen {
 public:
  explicit Screen(const std::string& utf8Lines);
  // 1-based column and row; text of the cells, wide characters once.
  std::string Text(int column, int row, int width) const;
  std::string Row(int row, int columns = 80) const { return Text(1, row, columns); }
  std::string Dump() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

class TmuxSession {
 public:
  // Starts command (a shell command line) in a detached session of that size.
  TmuxSession(const std::filesystem::path& dir, const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  Screen Show() const;
  // The screen with its colours, row after row, as tmux's escape sequences.
  std::string ShowColoured() const;
  // Closes the pane under the program, as when its terminal window is
  // killed: SIGHUP, and reads from the terminal fail.
  void KillPane() const;
  // Gives the window a new size (the program gets SIGWINCH).
  void Resize(int columns, int rows) const;
  // Waits until the screen satisfies done; false after the timeout.
  bool WaitFor(const std::function<bool(const Screen&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  // tmux key names: "Space", "Escape", "BSpace", "y", ...
  void Send(const std::string& keys) const;
  // Sends a key and waits until the coloured screen below its first row
  // (the clock's) has changed: the key was taken, so the next one is not
  // typed ahead into the list's flush. False when nothing changed in time.
  bool SendAndWaitForChange(const std::string& key, std::chrono::milliseconds timeout) const;

 private:
  std::string tmux_;
};

// Waits until the file exists (the program's exit code is written there).
bool WaitForFile(const std::filesystem::path& file, std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace zepra::e2e
