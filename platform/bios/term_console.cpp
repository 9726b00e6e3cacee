#include "platform/bios/term_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/keys_decoder.h"
#include "platform/signals.h"
#include "platform/bios/term_info.h"
#include "platform/bios/term_writer.h"

namespace zepra::bios {
namespace {

// After a lone Esc, how long to wait for the rest of a sequence. Terminals
// send a sequence in one write, so a short wait is enough and Esc feels
// immediate.
constexpr int kEscapeWaitMs = 25;
// How long the start-up query may take to be answered.
constexpr int kQueryWaitMs = 300;
// How long a program that ends (or runs another) waits for an answer not
// yet come; over a slow link it can take longer than the query's wait.
constexpr int kProbeAnswerWaitMs = 1000;
// Kitty keyboard flags: disambiguate, report event types, alternate keys,
// all keys as escape codes, associated text.
constexpr const char* kKittyPush = "\x1B[>31u";
constexpr const char* kKittyPop = "\x1B[<u";

TerminalStats stats;

// What the exit paths need, kept where a signal handler can reach it.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  struct termios saved {};
  char sequence[128] = {};
  std::size_t length = 0;
};
RestoreState restore;

void RestoreTerminalNow() {
  if (!restore.active) return;
  restore.active = 0;
  std::size_t done = 0;
  while (done < restore.length) {
    const ssize_t n = ::write(restore.fd, restore.sequence + done, restore.length - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(restore.fd, TCSAFLUSH, &restore.saved);
}

// Faults of the program itself: the terminal is restored and the default
// action (a core dump) follows; the work directory goes at the next start.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
struct sigaction previousActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

// Async-signal-safe: write(2), tcsetattr(3), sigaction(2), raise(3).
extern "C" void OnFatalSignal(int sig) {
  const int saved = errno;
  RestoreTerminalNow();
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &previousActions[i], nullptr);
  }
  errno = saved;
  // Delivered again when this handler returns, to the previous handler or
  // the default action (a core dump).
  ::raise(sig);
}

void InstallExitHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreTerminalNow);
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(kFatalSignals[i], &sa, &previousActions[i]);
  }
}

long long NowMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

int OpenTerminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && ::isatty(STDIN_FILENO)) fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd;
}

// A terminal named dumb, or whose description has no cursor addressing or
// says it prints on paper. Without a description the common sequences are
// used, as before.
bool AddressesCursor(bool haveTerminfo) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return !haveTerminfo || (TermInfoString("cup") != nullptr && !TermInfoFlag("hc"));
}

TerminalCaps DetectCaps(bool haveTerminfo) {
  TerminalCaps caps;
  caps.depth = ColorDepth::Sixteen;
  if (haveTerminfo) {
    if (TermInfoNumber("colors") >= 256) caps.depth = ColorDepth::Palette256;
    caps.backgroundColorErase = TermInfoFlag("bce");
  }
  if (const char* ct = std::getenv("COLORTERM")) {
    if (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0) caps.depth = ColorDepth::TrueColor;
  }
  // no-color.org: any value but the empty one. Erasures would take the
  // reverse video in effect, so blanks are written.
  if (const char* none = std::getenv("NO_COLOR"); none != nullptr && *none != '\0') {
    caps.depth = ColorDepth::Monochrome;
    caps.backgroundColorErase = false;
  }
  return caps;
}

class TerminalConsole final : public Console {
 public:
  TerminalConsole()
      : fd_(OpenTerminal()),
        isTerminal_(fd_ >= 0 && ::isatty(fd_)),
        haveTerminfo_(isTerminal_ && LoadTermInfo(fd_)),
        addressesCursor_(AddressesCursor(haveTerminfo_)),
        writer_(DetectCaps(haveTerminfo_)) {
    LoadTerminfoKeys();
    const ScreenSize size = QueryScreenSize();
    writer_.Resize(size.columns, size.rows);
  }

  ~TerminalConsole() override {
    if (inDisplayMode_) LeaveDisplayMode();
    if (haveTerminfo_) FreeTermInfo();
    if (fd_ >= 0) ::close(fd_);
  }

  // Video.
  ScreenSize QueryScreenSize() override {
    struct winsize ws {};
    if (fd_ >= 0 && ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      return {ws.ws_col, ws.ws_row};
    }
    return {};
  }

  void ClearDisplay(int columns, int rows) override {
    if (columns != writer_.Columns() || rows != writer_.Rows()) writer_.Resize(columns, rows);
    writer_.Clear();
    pending_ = true;
  }

  void RefreshShadow(const std::uint16_t* cells, std::size_t first, std::size_t count) override {
    writer_.Update(cells, first, count);
    pending_ = true;
  }

  void SetCursorPosition(int row0, int column0) override {
    writer_.SetCursor(row0, column0);
    pending_ = true;
  }

  void SetCursorShape(int startLine, int endLine) override {
    writer_.SetCursorShape(startLine, endLine);
    pending_ = true;
  }

  void SetPalette(const PaletteRegisters& registers) override {
    writer_.SetPalette(registers);
    pending_ = true;
  }

  void EnterDisplayMode() override {
    if (inDisplayMode_ || !isTerminal_) {
      inDisplayMode_ = isTerminal_;
      return;
    }
    ::tcgetattr(fd_, &restore.saved);
    struct termios raw = restore.saved;
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK));
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSAFLUSH, &raw);
    raw_ = raw;
    dos::InstallResizeSignal();

    std::string enter = Capability("smcup", "\x1B[?1049h");
    enter += "\x1B[?7l";  // no autowrap: the last column is written like any other
    if (kitty_) enter += kKittyPush;
    WriteOut(enter);
    if (!kittyProbed_) SendKittyProbe();

    restore.fd = fd_;
    ArmRestore();
    InstallExitHandlers();
    restore.active = 1;

    inDisplayMode_ = true;
    writer_.Invalidate();
    pending_ = true;
  }

  void LendTerminal(bool lend) override {
    if (!inDisplayMode_ || lend == lent_) return;
    lent_ = lend;
    if (lend) {
      // Keys as plain bytes again (Ctrl+C must be a break, not a kitty
      // sequence), long lines wrap.
      Show();
      WriteOut(std::string(kitty_ ? kKittyPop : "") + "\x1B[0m\x1B[?7h");
      ::tcsetattr(fd_, TCSADRAIN, &restore.saved);
      return;
    }
    ::tcsetattr(fd_, TCSANOW, &raw_);
    WriteOut(std::string("\x1B[?7l") + (kitty_ ? kKittyPush : ""));
    writer_.Invalidate();
    pending_ = true;
    Show();
  }

  void LeaveDisplayMode() override {
    leftJustNow_ = false;
    if (!inDisplayMode_) return;
    lent_ = false;  // the modes go back to the saved ones either way
    Show();
    // An answer to the start-up question still on its way would land in
    // the shell, or in the program run next: it is waited for and dropped.
    if (probing_) AwaitProbeAnswer();
    inDisplayMode_ = false;
    leftJustNow_ = true;
    RestoreTerminalNow();
    writer_.Invalidate();
    pending_ = true;
    writer_.Output().clear();
    decoder_ = KeyDecoder();
    LoadTerminfoKeys();
    keys_.clear();
    held_ = 0;
  }

  bool SizeChanged() override {
    if (!inDisplayMode_ || !dos::TakeResizeRequest()) return false;
    const ScreenSize size = QueryScreenSize();
    return size.columns != writer_.Columns() || size.rows != writer_.Rows();
  }

  // Keyboard.
  bool HasDisplay() override { return isTerminal_; }

  bool CanAddressCursor() override { return addressesCursor_; }

  // Only right after the display was taken down: a leave that found it
  // down already (the shutdown's) gives the shell its screen as it was.
  void ClearTerminalScreen() override {
    if (!leftJustNow_) return;
    leftJustNow_ = false;
    WriteOut(Capability("clear", "\x1B[H\x1B[2J"));
  }

  void Flush() override { Show(); }

  bool KeyWaiting() override {
    // Polls inside long work come often; the terminal is written to and
    // asked at most once a millisecond.
    const long long now = NowMs();
    if (now != lastCheckMs_) {
      lastCheckMs_ = now;
      Show();
      if (keys_.empty()) ReadInput(0);
    }
    if (!keys_.empty()) return true;
    shift_ = held_;  // the modifiers of the last key count until the next empty poll
    return false;
  }

  BiosKey ReadKey() override {
    if (keys_.empty()) return {};
    BiosKey key = keys_.front();
    keys_.pop_front();
    shift_ = static_cast<std::uint8_t>(key.shift | held_);
    return key;
  }

  std::uint8_t ShiftFlags() override { return shift_; }

  void FlushKeyboard() override {
    Show();
    ReadInput(0);
    keys_.clear();
  }

  void WaitForInput(std::chrono::milliseconds timeout) override {
    Show();
    if (!keys_.empty()) return;
    ReadInput(timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
  }

  // Clock.
  ClockReading ReadClock() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    ::localtime_r(&ts.tv_sec, &local);
    const int year = local.tm_year + 1900;
    return {Bcd(year / 100), Bcd(year % 100), Bcd(local.tm_mon + 1), Bcd(local.tm_mday),
            Bcd(local.tm_hour),  Bcd(local.tm_min),  Bcd(local.tm_sec)};
  }

  std::chrono::milliseconds UntilNextSecond() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::chrono::milliseconds(1000 - ts.tv_nsec / 1000000);
  }

 private:
  static std::string Capability(const char* name, const char* fallback) {
    const char* s = TermInfoString(name);
    return s != nullptr ? s : fallback;
  }

  void LoadTerminfoKeys() {
    if (haveTerminfo_) AddTerminfoKeys(decoder_);
  }

  // Asks whether the terminal speaks the kitty keyboard protocol; every
  // terminal answers the device-attributes query that follows. The answers
  // are taken with the keys when they come: the first screen never waits a
  // round trip for them (long over a remote link).
  void SendKittyProbe() {
    kittyProbed_ = true;
    if (const char* v = std::getenv("ZEPRA_KITTY_KEYS"); v != nullptr && std::strcmp(v, "0") == 0) return;
    WriteOut("\x1B[?u\x1B[c");
    probing_ = true;
    probeSentMs_ = NowMs();
    probeDeadlineMs_ = probeSentMs_ + kQueryWaitMs;
  }

  // Reads until the device-attributes answer has come (every terminal
  // sends one) or, for one that never answers, a while has passed.
  void AwaitProbeAnswer() {
    const long long until = probeSentMs_ + kProbeAnswerWaitMs;
    while (probing_) {
      const long long left = until - NowMs();
      if (left <= 0) break;
      struct pollfd in = {fd_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(left)) <= 0 || !(in.revents & POLLIN)) break;
      if (!Drain()) break;
    }
    probing_ = false;
  }

  // The sequence that undoes the display mode on every way out, also from
  // the signal handlers; rewritten when the kitty answer comes.
  void ArmRestore() {
    std::string leave;
    if (kitty_) leave += kKittyPop;  // the flags belong to the alternate screen
    leave += "\x1B[0m\x1B[?7h\x1B[0 q\x1B[?25h";
    leave += Capability("rmcup", "\x1B[?1049l");
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    restore.length = std::min(leave.size(), sizeof restore.sequence);
    std::memcpy(restore.sequence, leave.data(), restore.length);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  // Waits up to timeoutMs (-1: no limit) for input or a termination request,
  // then decodes whatever came.
  void ReadInput(int timeoutMs) {
    if (!isTerminal_) {
      SleepOrTerminate(timeoutMs);
      return;
    }
    KeysWithoutLineMode keys(*this);
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {dos::TerminationWakeFd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready <= 0) return;
    if (count == 2 && (fds[1].revents & POLLIN)) {
      dos::RunPendingTermination();
      dos::DrainWakePipe();  // a resize: the key wait asks SizeChanged
    }
    if (fds[0].revents & POLLNVAL) TerminalGone();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    if (!Drain()) TerminalGone();
    // A lone Esc, or a sequence cut short: its rest comes at once or never.
    while (decoder_.Pending()) {
      struct pollfd more = {fd_, POLLIN, 0};
      if (::poll(&more, 1, kEscapeWaitMs) > 0 && (more.revents & POLLIN)) {
        if (!Drain()) TerminalGone();
      } else {
        std::vector<KeyEvent> events;
        decoder_.Timeout(events);
        Take(events);
      }
    }
  }

  // Outside the program's display (a "press any key" after a child program)
  // the terminal is in its normal line mode, where a key would wait for
  // Enter and be echoed: for the read, keys come one at a time, unechoed;
  // output stays as it is.
  class KeysWithoutLineMode {
   public:
    explicit KeysWithoutLineMode(TerminalConsole& console) {
      // Entering the display mode sets its own modes (and asks the terminal
      // what it speaks before it is done).
      if (console.inDisplayMode_ || ::tcgetattr(console.fd_, &restore.saved) != 0) return;
      fd_ = console.fd_;
      struct termios keys = restore.saved;
      // As the BIOS would: Ctrl+C, Ctrl+S and Enter are keys like any other.
      keys.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
      keys.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
      keys.c_cc[VMIN] = 1;
      keys.c_cc[VTIME] = 0;
      restore.fd = fd_;
      restore.length = 0;  // nothing to write: only the line mode to give back
      InstallExitHandlers();
      restore.active = 1;
      ::tcsetattr(fd_, TCSANOW, &keys);
    }
    ~KeysWithoutLineMode() {
      if (fd_ < 0) return;
      restore.active = 0;
      ::tcsetattr(fd_, TCSANOW, &restore.saved);
    }
    KeysWithoutLineMode(const KeysWithoutLineMode&) = delete;
    KeysWithoutLineMode& operator=(const KeysWithoutLineMode&) = delete;

   private:
    int fd_ = -1;
  };

  // The terminal closed under the program (its window killed): nothing can
  // be typed any more, so the program ends as on SIGHUP, through its
  // shutdown sequence. Outside the display (a child's "press any key")
  // the same holds.
  [[noreturn]] void TerminalGone() {
    dos::RequestTermination();
    dos::TerminateNow();
  }

  // Reads what is there; false at end of input (the terminal hung up).
  bool Drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      std::vector<KeyEvent> events;
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
      Take(events);
      struct pollfd more = {fd_, POLLIN, 0};
      if (static_cast<std::size_t>(n) < sizeof buffer || ::poll(&more, 1, 0) <= 0) return true;
    }
  }

  void Take(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
      switch (e.kind) {
        case KeyEvent::Key:
          keys_.push_back(e.key);
          break;
        case KeyEvent::Modifiers:
          held_ = e.held;
          shift_ = static_cast<std::uint8_t>(shift_ | held_);
          if (!(held_ & 0x0F)) shift_ = 0;
          break;
        case KeyEvent::KittyFlags:
          if (probing_ && !kitty_ && NowMs() <= probeDeadlineMs_) {
            kitty_ = true;
            if (inDisplayMode_ && !lent_) {
              WriteOut(kKittyPush);
              ArmRestore();
            }
          }
          break;
        case KeyEvent::DeviceReply:
          probing_ = false;
          break;
      }
    }
  }

  void SleepOrTerminate(int timeoutMs) {
    struct pollfd wake = {dos::TerminationWakeFd(), POLLIN, 0};
    if (wake.fd < 0) {
      if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
      else if (timeoutMs < 0) ::pause();
      return;
    }
    if (::poll(&wake, 1, timeoutMs) > 0) {
      dos::RunPendingTermination();
      dos::DrainWakePipe();
    }
  }

  // Drawing only marks what changed; it goes to the terminal in one write
  // when the program next looks at the keyboard, lends the terminal or
  // flushes, so a whole screen costs one system call.
  void Show() {
    if (!pending_) return;
    pending_ = false;
    writer_.Present();
    std::string& out = writer_.Output();
    if (inDisplayMode_) WriteOut(out);
    out.clear();
  }

  void WriteOut(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
    stats.bytesWritten += static_cast<long long>(bytes.size());
  }

  int fd_ = -1;
  bool isTerminal_ = false;
  bool haveTerminfo_ = false;
  bool inDisplayMode_ = false;
  bool pending_ = false;  // drawn cells not yet presented
  bool lent_ = false;      // line mode lent to a child, display kept
  struct termios raw_ {};  // the display's modes, for taking the terminal back
  bool kittyProbed_ = false, kitty_ = false, probing_ = false;
  long long probeSentMs_ = 0, probeDeadlineMs_ = 0;
  bool addressesCursor_ = true;
  bool leftJustNow_ = false;  // the last LeaveDisplayMode took the display down
  TerminalWriter writer_;
  KeyDecoder decoder_;
  std::deque<BiosKey> keys_;
  std::uint8_t held_ = 0;   // modifiers held alone (kitty)
  std::uint8_t shift_ = 0;  // what GetShiftState reports
  long long lastCheckMs_ = -1;
};

}  // namespace

void AddTerminfoKeys(KeyDecoder& decoder) {
  struct Cap {
    const char* name;
    NamedKey key;
    std::uint8_t flags;
  };
  static constexpr Cap kCaps[] = {
      {"kcuu1", NamedKey::Up, 0},   {"kcud1", NamedKey::Down, 0},     {"kcub1", NamedKey::Left, 0},
      {"kcuf1", NamedKey::Right, 0}, {"khome", NamedKey::Home, 0},     {"kend", NamedKey::End, 0},
      {"kpp", NamedKey::PgUp, 0},   {"knp", NamedKey::PgDn, 0},       {"kich1", NamedKey::Ins, 0},
      {"kdch1", NamedKey::Del, 0},  {"kf1", NamedKey::F1, 0},         {"kf2", NamedKey::F2, 0},
      {"kf3", NamedKey::F3, 0},     {"kf4", NamedKey::F4, 0},         {"kf5", NamedKey::F5, 0},
      {"kf6", NamedKey::F6, 0},     {"kf7", NamedKey::F7, 0},         {"kf8", NamedKey::F8, 0},
      {"kf9", NamedKey::F9, 0},     {"kf10", NamedKey::F10, 0},       {"kcbt", NamedKey::Tab, kShiftFlag},
      {"kLFT", NamedKey::Left, kShiftFlag}, {"kRIT", NamedKey::Right, kShiftFlag},
      {"kHOM", NamedKey::Home, kShiftFlag}, {"kEND", NamedKey::End, kShiftFlag},
  };
  for (const Cap& c : kCaps) {
    if (const char* s = TermInfoString(c.name)) decoder.AddSequence(s, c.key, c.flags);
  }
}

std::unique_ptr<Console> MakeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

const TerminalStats& TerminalConsoleStats() { return stats; }

Console& UseTerminalConsole() { return UseConsole(MakeTerminalConsole()); }

}  // namespace zepra::bios
