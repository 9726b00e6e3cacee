// Provisional: drive C: is the host root, names are taken as they are.
// The drive map, case matching and the name rule replace this.
#include "platform/dos_path.h"

namespace zepra::dos {

static bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string HostPath(std::string_view dosPath) {
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if ((rest[0] | 0x20) != 'c') return {};
    rest.remove_prefix(2);
  }
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(rest[i]);
    if (Lead(b) && i + 1 < rest.size()) {
      out += rest[i];
      out += rest[++i];
    } else {
      out += b == '\\' ? '/' : rest[i];
    }
  }
  return out;
}

std::string DosPathOf(std::string_view hostPath) {
  std::string out = "C:";
  for (char c : hostPath) out += c == '/' ? '\\' : c;
  return out;
}

std::string DosNameOf(std::string_view hostName) { return std::string(hostName); }
std::string HostNameFor(std::string_view dosName) { return std::string(dosName); }

}  // namespace zepra::dos
