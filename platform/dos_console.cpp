/*
 * Converts text between code page 932 and the terminal's encoding through one iconv loop,
 * ConvertLossy, and writes it to standard output or standard error. Both display functions go
 * through WriteText, which drops carriage returns, converts the whole text and then writes until
 * the descriptor has taken it. The terminal's codeset is looked up anew for each conversion that
 * needs it. The break flag is separate state that touches none of this.
 */
#include "platform/dos_console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "text/sjis.h"

namespace zepra::dos {
namespace {

int breakChecking = 1;

std::string TerminalCodeset() {
  // The locale of the environment, not the C locale a program starts in.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Only an untouched "C" locale is replaced, so a locale the program has already chosen stays in
  // force.
  if (current && std::strcmp(current, "C") == 0) std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

// Converts with '?' for what does not convert.
std::string ConvertLossy(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  // With no converter for this pair the bytes go out unchanged rather than being lost.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    // E2BIG only means buf is full: src and left have moved on, and the next round continues
    // there. Other errors, a character cut off at the end of the input included, cost one '?'.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';
      // Skip one byte, or the whole double-byte character when it is one
      // (a lead byte before a byte that cannot trail goes alone).
      std::size_t skip = 1;
      auto b = static_cast<unsigned char>(*src);
      if (std::strcmp(from, "CP932") == 0 && left >= 2 && IsSjisLead(b) &&
          IsSjisTrail(static_cast<unsigned char>(src[1])))
        skip = 2;
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  std::size_t room = sizeof buf;
  // A call without input writes whatever closing shift sequence a stateful target encoding needs.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<std::size_t>(dst - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ToTerminalEncoding(std::string_view cp932Text) {
  return ConvertLossy(TerminalCodeset().c_str(), "CP932", cp932Text);
}

std::string FromTerminalEncoding(std::string_view terminalText) {
  return ConvertLossy("CP932", TerminalCodeset().c_str(), terminalText);
}

std::string Utf8FromCp932(std::string_view cp932Text) { return ConvertLossy("UTF-8", "CP932", cp932Text); }

namespace {

bool WriteText(int fd, std::string_view cp932Text) {
  std::string text;
  for (char c : cp932Text)
    if (c != '\r') text += c;
  std::string out = ToTerminalEncoding(text);
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    // A write of 0 bytes counts as failure, since retrying it could loop forever.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool DisplayString(std::string_view cp932Text) { return WriteText(STDOUT_FILENO, cp932Text); }
bool DisplayError(std::string_view cp932Text) { return WriteText(STDERR_FILENO, cp932Text); }

int GetBreakChecking() { return breakChecking; }
void SetBreakChecking(int state) { breakChecking = state ? 1 : 0; }

}  // namespace zepra::dos
