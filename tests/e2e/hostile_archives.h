// Hostile archives for the end-to-end tests: stored members with any name
// bytes, ZIPs whose names are put in byte for byte, snapshots of a tree
// that tell what a run changed, and the faults of a terminal's raw output.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/fixtures.h"
#include "tmux_session.h"

namespace zepra::e2e {

namespace hostile {
namespace fs = std::filesystem;
using test::LzhMember;

inline const std::string kHarmless = "#!/bin/sh\nexit 0\n";

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The CRC LHA stores (CRC-16, polynomial A001h reflected).
inline std::uint16_t Crc16(const std::string& data) {
  std::uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// A stored (-lh0-) member with a true CRC.
inline LzhMember Stored(const std::string& name, const std::string& data, int level = 0) {
  return LzhMember().level(level).method("-lh0-").name(name).data(data).crc(Crc16(data));
}

// What a DOS name of a host path looks like on drive C (C=/).
inline std::string DosOf(const fs::path& host) {
  std::string out = host.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// One entry of a ZIP made by python3's zipfile: the name's bytes are put in
// afterwards, so that any byte can be in it (zipfile itself writes only
// ASCII or UTF-8 names).
struct ZipEntry {
  std::string name;
  std::string data;
  bool link = false;  // a Unix symbolic link to data
  bool utf8 = false;  // name in UTF-8 with the format's flag set
};

inline constexpr const char* kMakeZip = R"(import sys, zipfile, binascii
out = sys.argv[1]
entries = [a.split(':') for a in sys.argv[2:]]
names = []
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for i, (name, data, link) in enumerate(entries):
        name = binascii.unhexlify(name)
        if link == '2':
            # A Unicode name, flagged as such by zipfile itself.
            z.writestr(zipfile.ZipInfo(name.decode('utf-8'), (1994, 3, 7, 9, 5, 30)), binascii.unhexlify(data))
            continue
        holder = (chr(0x41 + i) + '~' * (len(name) - 1))
        names.append((holder.encode(), name))
        info = zipfile.ZipInfo(holder, (1994, 3, 7, 9, 5, 30))
        if link == '1':
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        z.writestr(info, binascii.unhexlify(data))
blob = open(out, 'rb').read()
for holder, name in names:
    assert blob.count(holder) == 2, holder
    blob = blob.replace(holder, name)
open(out, 'wb').write(blob)
)";

// Snapshot of a tree: path -> kind, size and change time.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Take(const fs::path& root, const std::vector<std::string>& skipTop) {
  Snapshot shot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path relative = fs::relative(it->path(), root, ec);
    const std::string top = relative.begin()->string();
    if (std::find(skipTop.begin(), skipTop.end(), top) != skipTop.end()) {
      if (it.depth() == 0 && it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const auto status = it->symlink_status(ec);
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_regular_file(status)) {
      what += " " + std::to_string(fs::file_size(it->path(), ec)) + " " +
              std::to_string(fs::last_write_time(it->path(), ec).time_since_epoch().count());
    }
    shot[relative.string()] = what;
  }
  return shot;
}

inline std::string Difference(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, what] : after) {
    auto was = before.find(path);
    if (was == before.end()) out += "made: " + path + "\n";
    else if (was->second != what) out += "changed: " + path + "\n";
  }
  for (const auto& [path, what] : before) {
    if (!after.count(path)) out += "gone: " + path + "\n";
  }
  return out;
}

// What reached the terminal that no program of ours sends: control bytes
// other than the line ends, escape sequences other than CSI and the few
// one-byte ones, C1 controls (raw or as UTF-8), bytes that are no UTF-8,
// and the given pieces of names.
inline std::string TerminalFaults(const std::string& raw, const std::vector<std::string>& leaks) {
  std::string faults;
  auto fault = [&](std::size_t at, const std::string& what) {
    if (faults.size() < 2000) {
      faults += what + " at " + std::to_string(at) + ": " + Hex(raw.substr(at > 8 ? at - 8 : 0, 24)) + "\n";
    }
  };
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1B) {
      const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
      if (next == '[') {
        std::size_t k = i + 2;
        while (k < raw.size() && raw[k] >= 0x30 && raw[k] <= 0x3F) ++k;
        while (k < raw.size() && raw[k] >= 0x20 && raw[k] <= 0x2F) ++k;
        if (k >= raw.size() || raw[k] < 0x40 || raw[k] > 0x7E) {
          fault(i, "broken CSI");
          i = k;
        } else {
          i = k + 1;
        }
      } else if (next == '(' || next == ')') {
        i += 3;
      } else if (next == '=' || next == '>' || next == '7' || next == '8' || next == 'M') {
        i += 2;
      } else {
        fault(i, "escape sequence");
        i += 2;
      }
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (b != '\n' && b != '\r' && b != '\t' && b != '\b') fault(i, "control byte");
      ++i;
      continue;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    bool valid = len != 0 && i + len <= raw.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      fault(i, "no UTF-8");
      ++i;
      continue;
    }
    if (b == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0) fault(i, "C1 control");
    i += len;
  }
  for (const std::string& leak : leaks) {
    if (raw.find(leak) != std::string::npos) fault(raw.find(leak), "name piece " + Hex(leak));
  }
  return faults;
}

// Writes an LZH of the members and the tail.
inline void WriteLzh(const fs::path& file, const std::vector<LzhMember>& members, const std::string& tail = "\0") {
  std::string bytes;
  for (const LzhMember& m : members) bytes += m.bytes();
  WriteFile(file, bytes + tail);
}

// Writes a ZIP of the entries with python3's zipfile; false when it fails.
inline bool WriteZip(const fs::path& file, const std::vector<ZipEntry>& entries, const fs::path& scratch) {
  WriteFile(scratch / "makezip.py", kMakeZip);
  std::string command = "python3 " + ShellQuote((scratch / "makezip.py").string()) + " " + ShellQuote(file.string());
  for (const ZipEntry& e : entries) command += " " + Hex(e.name) + ":" + Hex(e.data) + ":" + (e.link ? "1" : e.utf8 ? "2" : "0");
  return std::system(command.c_str()) == 0;
}

}  // namespace hostile

using namespace hostile;

}  // namespace zepra::e2e
