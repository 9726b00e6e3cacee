/*
 * Drives a terminal program from outside by running tmux commands through the shell and reading
 * back what the pane shows. Each session keeps a tmux command prefix naming its own socket, and
 * every later call appends a subcommand to it. Captured text becomes a grid of cells, which the
 * waiting calls poll until a condition holds or time runs out. Exit codes of the session's tmux
 * commands are dropped, so a failed start shows up as a blank screen and a timed-out wait.
 */
#include "tmux_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace zepra::e2e {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so a command started next finds the
  // bytes written.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
  pclose(pipe);
  return out;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  // A quote closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zepra-e2e-XXXXXX").string();
  // mkdtemp fills in the X's in place. On failure the path stays empty, which callers can test and
  // the destructor skips.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

namespace {

int CellWidth(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6);
  return wide ? 2 : 1;
}

}  // namespace

Screen::Screen(const std::string& utf8Lines) {
  std::istringstream in(utf8Lines);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      // Each continuation byte adds six bits: E8 A1 8C gives 0x8, 0x221, then 0x884C, which is two
      // columns wide.
      for (std::size_t k = 1; k < len && i + k < line.size(); ++k) c = (c << 6) | (line[i + k] & 0x3F);
      cells.push_back(line.substr(i, len));
      if (CellWidth(c) == 2) cells.emplace_back();
      i += len;
    }
    rows_.push_back(std::move(cells));
  }
}

// Positions outside the captured rows read as blanks. The empty cell after a wide character adds
// nothing, so four columns can return the three characters "行 1".
std::string Screen::Text(int column, int row, int width) const {
  std::string out;
  for (int c = column; c < column + width; ++c) {
    if (row < 1 || row > static_cast<int>(rows_.size())) {
      out += ' ';
      continue;
    }
    const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    out += c >= 1 && c <= static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c - 1)] : " ";
  }
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (const std::string& cell : rows_[r]) out += cell;
    out += '\n';
  }
  return out;
}

TmuxSession::TmuxSession(const std::filesystem::path& dir, const std::string& command, int columns, int rows)
    : tmux_("tmux -S " + ShellQuote((dir / "tmux.sock").string()) + " ") {
  // The null configuration keeps the user's tmux settings from changing what is drawn.
  std::system((tmux_ + "-f /dev/null new-session -d -s e2e -x " + std::to_string(columns) + " -y " +
               std::to_string(rows) + " " + ShellQuote(command))
                  .c_str());
}

TmuxSession::~TmuxSession() { std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str()); }

Screen TmuxSession::Show() const { return Screen(Capture(tmux_ + "capture-pane -p -t e2e 2>/dev/null")); }

std::string TmuxSession::ShowColoured() const { return Capture(tmux_ + "capture-pane -p -e -t e2e 2>/dev/null"); }

void TmuxSession::KillPane() const { std::system((tmux_ + "kill-pane -t e2e >/dev/null 2>&1").c_str()); }

void TmuxSession::Resize(int columns, int rows) const {
  std::system((tmux_ + "resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
               " >/dev/null 2>&1")
                  .c_str());
}

bool TmuxSession::WaitFor(const std::function<bool(const Screen&)>& done, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // Runs on a new capture each round, so the condition must bear being called many times.
    if (done(Show())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Keys reach the shell unquoted: spaces separate several keys, and shell characters need quoting
// by the caller.
void TmuxSession::Send(const std::string& keys) const {
  std::system((tmux_ + "send-keys -t e2e " + keys + " >/dev/null 2>&1").c_str());
}

bool TmuxSession::SendAndWaitForChange(const std::string& key, std::chrono::milliseconds timeout) const {
  auto below = [&] {
    const std::string all = ShowColoured();
    // Without a newline, npos + 1 wraps to 0 and the whole capture is compared.
    return all.substr(std::min(all.size(), all.find('\n') + 1));
  };
  // Taken before the key is sent, or a fast redraw would already be in it.
  const std::string before = below();
  Send(key);
  return WaitFor([&](const Screen&) { return below() != before; }, timeout);
}

bool WaitForFile(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ignored;
    // The shell creates a redirected file before the command writes to it, so existence alone
    // could let a reader in too early.
    if (std::filesystem::exists(file, ignored) && std::filesystem::file_size(file, ignored) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace zepra::e2e
