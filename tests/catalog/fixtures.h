// Byte-built archives for the reader tests, and a private temporary
// directory to put them in.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/member_table.h"
#include "catalog/reader_hooks.h"
#include "platform/dos_path.h"
#include "platform/dos_drives.h"

namespace zepra::test {

using Bytes = std::string;

inline void Put16(Bytes& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An MS-DOS date and time word.
constexpr std::uint16_t DosDate(int y, int m, int d) {
  return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr std::uint16_t DosTime(int h, int m, int s) {
  return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

// One LZH member: header of level 0, 1 or 2 followed by its data.
class LzhMember {
 public:
  LzhMember& level(int v) { level_ = v; return *this; }
  LzhMember& method(std::string v) { method_ = std::move(v); return *this; }
  // The stored name (levels 0, 1) or the type-1 file name (level 2).
  LzhMember& name(std::string v) { name_ = std::move(v); return *this; }
  // A type-2 directory header (levels 1, 2), components ending in FFh.
  LzhMember& dir(std::string v) { ext(0x02, std::move(v)); return *this; }
  // A type-40h MS-DOS attribute header.
  LzhMember& extAttribute(std::uint8_t v) { ext(0x40, std::string(1, static_cast<char>(v))); return *this; }
  LzhMember& ext(int type, std::string data) { exts_.emplace_back(type, std::move(data)); return *this; }
  LzhMember& attribute(std::uint8_t v) { attribute_ = v; return *this; }
  LzhMember& data(std::string v) { data_ = std::move(v); return *this; }
  LzhMember& originalSize(std::uint32_t v) { original_ = v; return *this; }
  // The packed size field as written (default: extended headers + data).
  LzhMember& packedField(std::uint32_t v) { packed_ = v; return *this; }
  LzhMember& crc(std::uint16_t v) { crc_ = v; return *this; }
  LzhMember& dosStamp(std::uint16_t date, std::uint16_t time) { date_ = date; time_ = time; return *this; }
  LzhMember& unixTime(std::uint32_t v) { unixTime_ = v; return *this; }
  // Level 2: a total header size this many bytes short of the chain, as
  // some archivers write it (the data still follows the chain).
  LzhMember& totalShortBy(std::uint32_t v) { totalShortBy_ = v; return *this; }

  Bytes bytes() const {
    std::vector<std::pair<int, std::string>> exts = exts_;
    if (level_ == 2) exts.insert(exts.begin(), {0x01, name_});
    Bytes chain;  // each extended header: type, data, size of the next
    for (std::size_t i = 0; i < exts.size(); ++i) {
      chain += static_cast<char>(exts[i].first);
      chain += exts[i].second;
      Put16(chain, i + 1 < exts.size() ? ExtSize(exts[i + 1]) : 0);
    }
    const std::uint32_t firstExt = exts.empty() ? 0 : ExtSize(exts.front());

    Bytes h;
    h += std::string(2, '\0');  // sizes, filled below
    h += method_.substr(0, 5);
    const std::uint32_t extBytes = level_ == 1 ? static_cast<std::uint32_t>(chain.size()) : 0;
    Put32(h, packed_ ? *packed_ : extBytes + static_cast<std::uint32_t>(data_.size()));
    Put32(h, original_ ? *original_ : static_cast<std::uint32_t>(data_.size()));
    if (level_ == 2) {
      Put32(h, unixTime_);
    } else {
      Put16(h, time_);
      Put16(h, date_);
    }
    h += static_cast<char>(attribute_);
    h += static_cast<char>(level_);
    if (level_ == 2) {
      Put16(h, crc_);
      h += 'M';
      Put16(h, firstExt);
      h += chain;
      const std::size_t total = h.size() - totalShortBy_;
      h[0] = static_cast<char>(total & 0xFF);
      h[1] = static_cast<char>(total >> 8);
    } else {
      h += static_cast<char>(name_.size());
      h += name_;
      Put16(h, crc_);
      if (level_ == 1) {
        h += 'M';
        Put16(h, firstExt);
      }
      h[0] = static_cast<char>(h.size() - 2);
      unsigned sum = 0;  // not read, but written as LHA does
      for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
      h[1] = static_cast<char>(sum & 0xFF);
      h += chain;
    }
    return h + data_;
  }

 private:
  static std::uint32_t ExtSize(const std::pair<int, std::string>& e) {
    return static_cast<std::uint32_t>(e.second.size() + 3);
  }

  int level_ = 0;
  std::string method_ = "-lh5-";
  std::string name_ = "FILE.TXT";
  std::vector<std::pair<int, std::string>> exts_;
  std::uint8_t attribute_ = 0x20;
  std::string data_ = "data";
  std::optional<std::uint32_t> original_;
  std::optional<std::uint32_t> packed_;
  std::uint16_t crc_ = 0x1234;
  std::uint16_t date_ = DosDate(1994, 3, 7);
  std::uint16_t time_ = DosTime(9, 5, 30);
  std::uint32_t unixTime_ = 0;
  std::uint32_t totalShortBy_ = 0;
};

// An executable stub whose image is imageSize bytes, then padding bytes.
inline Bytes ExeStub(std::uint32_t imageSize, std::size_t padding = 0) {
  Bytes b = "MZ";
  Put16(b, imageSize % 512);
  Put16(b, imageSize / 512 + 1);
  b.resize(imageSize, '\x90');
  return b + std::string(padding, '\0');
}

// One ZIP local file header and its data.
class ZipMember {
 public:
  ZipMember& name(std::string v) { name_ = std::move(v); return *this; }
  ZipMember& method(std::uint16_t v) { method_ = v; return *this; }
  ZipMember& flags(std::uint16_t v) { flags_ = v; return *this; }
  ZipMember& crc(std::uint32_t v) { crc_ = v; return *this; }
  ZipMember& data(std::string v) { data_ = std::move(v); return *this; }
  ZipMember& extra(std::string v) { extra_ = std::move(v); return *this; }
  ZipMember& originalSize(std::uint32_t v) { original_ = v; return *this; }
  ZipMember& dosStamp(std::uint16_t date, std::uint16_t time) { date_ = date; time_ = time; return *this; }
  // Record type bytes other than 03 04.
  ZipMember& type(char a, char b) { type_ = {a, b}; return *this; }

  Bytes bytes() const {
    Bytes b = "PK";
    b += type_.first;
    b += type_.second;
    Put16(b, 20);
    Put16(b, flags_);
    Put16(b, method_);
    Put16(b, time_);
    Put16(b, date_);
    Put32(b, crc_);
    Put32(b, static_cast<std::uint32_t>(data_.size()));
    Put32(b, original_ ? *original_ : static_cast<std::uint32_t>(data_.size()));
    Put16(b, static_cast<std::uint32_t>(name_.size()));
    Put16(b, static_cast<std::uint32_t>(extra_.size()));
    return b + name_ + extra_ + data_;
  }

 private:
  std::string name_ = "file.txt";
  std::uint16_t method_ = 0;
  std::uint16_t flags_ = 0;
  std::uint32_t crc_ = 0xDEADBEEF;
  std::string data_ = "data";
  std::string extra_;
  std::optional<std::uint32_t> original_;
  std::uint16_t date_ = DosDate(1994, 3, 7);
  std::uint16_t time_ = DosTime(9, 5, 30);
  std::pair<char, char> type_ = {'\x03', '\x04'};
};

// The start of a central directory, where the local headers end.
inline Bytes ZipCentralStart() { return ZipMember().type('\x01', '\x02').bytes(); }

// One ARC member: 29-byte header and data.
class ArcMember {
 public:
  ArcMember& method(std::uint8_t v) { method_ = v; return *this; }
  ArcMember& name(std::string v) { name_ = std::move(v); return *this; }
  ArcMember& crc(std::uint16_t v) { crc_ = v; return *this; }
  ArcMember& data(std::string v) { data_ = std::move(v); return *this; }
  ArcMember& originalSize(std::uint32_t v) { original_ = v; return *this; }

  Bytes bytes() const {
    Bytes b = "\x1A";
    b += static_cast<char>(method_);
    Bytes name = name_.substr(0, 12);
    name.resize(13, '\0');
    b += name;
    Put32(b, static_cast<std::uint32_t>(data_.size()));
    Put16(b, DosDate(1994, 3, 7));
    Put16(b, DosTime(9, 5, 30));
    Put16(b, crc_);
    // Method 1 (ARC 1.0) has no original size: its header is 25 bytes.
    if (method_ != 1) Put32(b, original_ ? *original_ : static_cast<std::uint32_t>(data_.size()));
    return b + data_;
  }

 private:
  std::uint8_t method_ = 2;
  std::string name_ = "FILE.TXT";
  std::uint16_t crc_ = 0x1234;
  std::string data_ = "data";
  std::optional<std::uint32_t> original_;
};

inline const Bytes kArcEnd("\x1A\x00", 2);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zepra-catalog-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes the file and returns its host path.
  std::string Write(const std::string& name, const Bytes& content) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

// The DOS path the readers are given for a host file.
inline std::string DosPath(const std::string& hostPath) {
  static const bool ready = dos::InitDosLayer(dos::DosLayerMode::Tool);
  (void)ready;
  return dos::DosPathOf(hostPath);
}

// Records the error boxes the readers show while it lives.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() {
    readerHooks.showErrorBox = [this](int m) { shown.push_back(m); };
  }
  ~ErrorBoxRecorder() { readerHooks.showErrorBox = nullptr; }
  std::vector<int> shown;
};

// Row texts as strings, for readable expectations.
inline std::string Name(const MemberEntry& e) { return e.name; }
inline std::string Method(const MemberEntry& e) {
  return std::string(e.methodHead, 4) + std::string(e.methodTail, 5);
}
inline std::string Crc(const MemberEntry& e, std::size_t width) { return std::string(e.crc, width); }

}  // namespace zepra::test
