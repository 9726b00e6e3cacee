/*
 * Splits, checks and joins DOS paths and stored member names, byte by byte but with double-byte
 * characters kept whole. SplitMemberPath is the base: AbsoluteDosPath resolves its components
 * against the drive's current directory, and HostPathOf maps that result to the host.
 * RefusalReason judges a split path and changes nothing, so a caller must ask it before writing.
 */
#include "cmdproc/member_path.h"

#include <filesystem>

#include <optional>

#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra::cmd {

namespace {

bool IsSeparator(unsigned char b, bool ffSeparates) {
  return b == '\\' || b == '/' || (ffSeparates && b == 0xFF);
}

}  // namespace

MemberPath SplitMemberPath(std::string_view stored, bool ffSeparates) {
  MemberPath out;
  std::string part;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(stored[i]);
    // Tested before the separators, because the second byte of a pair can be 5Ch, the code of a
    // backslash.
    if (IsSjisPair(stored, i)) {
      part += stored[i];
      part += stored[++i];
    } else if (IsSeparator(b, ffSeparates)) {
      if (i == 0) out.absolute = true;
      if (!part.empty()) out.components.push_back(std::move(part));
      // A moved-from string has no specified content, so it is emptied before the next component.
      part.clear();
    } else {
      part += stored[i];
    }
  }
  if (!part.empty()) out.components.push_back(std::move(part));
  return out;
}

// Only a component that is exactly ".." is refused; "..X" passes, and so does ".", which DosForm
// leaves out.
std::string RefusalReason(const MemberPath& path) {
  if (path.absolute) return "absolute path";
  if (path.components.empty()) return "empty name";
  for (const std::string& c : path.components) {
    if (c == "..") return "parent directory in the path";
    // A ':' outside double-byte characters names a drive (or a stream).
    for (std::size_t i = 0; i < c.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(c[i]);
      if (IsSjisPair(c, i)) {
        ++i;
      } else if (b == ':') {
        return "drive letter in the path";
      }
    }
  }
  return {};
}

std::string DosForm(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& c : components) {
    if (c == ".") continue;
    if (!out.empty()) out += '\\';
    out += c;
  }
  return out;
}

bool IsBareDrive(std::string_view text) {
  if (text.size() != 2 || text[1] != ':') return false;
  char d = text[0];
  return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
}

bool IsDestinationWord(std::string_view text) { return EndsWithSeparator(text) || IsBareDrive(text); }

// If D: is at \A\B, "D:..\C" starts from A, B, drops B and gives "D:\A\C".
std::string AbsoluteDosPath(std::string_view dosPath) {
  char drive = dos::GetCurrentDrive();
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    // Clearing bit 20h makes the letter upper case: 'd' (64h) becomes 'D' (44h).
    drive = static_cast<char>(rest[0] & ~0x20);
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  MemberPath given = SplitMemberPath(rest);
  if (!given.absolute) {
    std::optional<std::string> cwd = dos::GetCurrentDirectory(drive);
    // With no current directory to be had, the path is taken from the root.
    if (cwd) parts = SplitMemberPath(*cwd).components;
  }
  for (std::string& c : given.components) {
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(c));
  }
  std::string out{drive, ':', '\\'};
  out += DosForm(parts);
  return out;
}

std::string HostPathOf(std::string_view dosPath) { return dos::HostPath(AbsoluteDosPath(dosPath)); }

// Only the last component is searched for a dot, so "A.B\OLD" still gets the extension, while
// "OLD." does not.
std::string ArchiveHostPath(const std::string& dos, const char* ext) {
  std::string host = HostPathOf(dos);
  std::error_code ec;
  if (!std::filesystem::exists(host, ec) && LastComponent(dos).find('.') == std::string::npos)
    return HostPathOf(dos + ext);
  return host;
}

// A bare drive gets no backslash: "D:" and "X" give "D:X", which is relative to that drive's
// current directory.
std::string JoinDosPath(std::string_view base, std::string_view relative) {
  std::string out(base);
  if (!out.empty() && !EndsWithSeparator(out) && !IsBareDrive(out)) out += '\\';
  out += relative;
  return out;
}

}  // namespace zepra::cmd
