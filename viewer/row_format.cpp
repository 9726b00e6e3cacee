#include "viewer/row_format.h"

#include <algorithm>
#include <cstring>

#include "text/sjis.h"

namespace zepra {
namespace {

constexpr std::uint8_t kCR = 0x0D, kLF = 0x0A, kTab = 0x09;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kDumpHexLength = 59;  // offset, blanks and the sixteen hex groups
constexpr int kDumpDashPosition = 33;
constexpr std::size_t kAssemblyMin = 260;

}  // namespace

void RowFormatter::Reset(RowSink& sink, ViewMode mode, int columns, int tabWidth, bool endMarks,
                         TextEncoding encoding) {
  sink_ = &sink;
  encoding_ = mode == ViewMode::Text ? encoding : TextEncoding::Sjis;
  decoder_.Reset(encoding_);
  mode_ = mode;
  columns_ = std::max(columns, 2);
  tabWidth_ = tabWidth;
  endMarks_ = endMarks;
  row_.assign(std::max<std::size_t>(kAssemblyMin, static_cast<std::size_t>(columns_) + 4), '\0');
  len_ = 0;
  prevCR_ = false;
  prevLead_ = false;
  carry_ = 0;
  rows_ = 0;
  position_ = 0;
  current_ = finished_ = before_ = RowStart{};
}

void RowFormatter::Resume(const RowStart& start, std::uint64_t row) {
  len_ = 0;
  prevCR_ = start.prevCR;
  prevLead_ = start.prevLead;
  carry_ = start.carry;
  rows_ = row;
  position_ = start.offset;
  current_ = finished_ = before_ = start;
  decoder_.Reset(encoding_, start.shift);
}

void RowFormatter::NextRowStart(bool byteStartsNext) {
  finished_ = current_;
  current_ = byteStartsNext ? before_ : RowStart{after_, prevCR_, prevLead_, carry_, shiftAfter_};
}

bool RowFormatter::FormatByte(std::uint8_t c) {
  if (encoding_ == TextEncoding::Sjis) return FormatFileByte(c);
  // Each character in code page 932 first; its bytes belong to the
  // character's first byte in the file. A byte that breaks a character off
  // is taken again as the start of the next one.
  for (;;) {
    if (decoder_.BetweenCharacters()) charStart_ = RowStart{position_, prevCR_, prevLead_, carry_, decoder_.Shift()};
    char out[4];
    const int n = decoder_.Feed(c, out);
    const bool again = decoder_.TakeAgain();
    const std::uint64_t after = again ? position_ : position_ + 1;
    const RowStart start = charStart_;
    for (int i = 0; i < n; ++i) {
      // The state of the row before each byte, at the character's start.
      RowStart at = start;
      at.prevCR = prevCR_;
      at.prevLead = prevLead_;
      if (!FormatConverted(static_cast<std::uint8_t>(out[i]), at, after, decoder_.Shift())) {
        if (!again) ++position_;
        return false;
      }
    }
    if (!again) break;
  }
  ++position_;
  return true;
}

bool RowFormatter::FormatConverted(std::uint8_t c, const RowStart& start, std::uint64_t after,
                                   std::uint8_t shiftAfter) {
  before_ = start;
  after_ = after;
  shiftAfter_ = shiftAfter;
  if (prevCR_ && c == kLF) {
    prevCR_ = false;  // the CR already ended the line
    return true;
  }
  const bool isLead = IsSjisLead(c) && !prevLead_;
  prevLead_ = isLead;
  return FormatText(c, isLead);
}

bool RowFormatter::FormatFileByte(std::uint8_t c) {
  before_ = RowStart{position_, prevCR_, prevLead_, carry_};
  after_ = position_ + 1;
  shiftAfter_ = 0;
  struct Advance {
    std::uint64_t& position;
    ~Advance() { ++position; }
  } advance{position_};
  if (mode_ == ViewMode::Text && prevCR_ && c == kLF) {
    prevCR_ = false;  // the CR already ended the line
    return true;
  }
  // Each byte is classified once: in the lead range right after a lead byte
  // it is a trail byte.
  bool isLead = IsSjisLead(c) && !prevLead_;
  prevLead_ = isLead;
  return mode_ == ViewMode::Text ? FormatText(c, isLead) : FormatDump(c, isLead);
}

bool RowFormatter::FormatBytes(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Text in another encoding: its ASCII as it is, the rest through its
    // decoder byte by byte.
    const bool sjis = encoding_ == TextEncoding::Sjis;
    if (mode_ == ViewMode::Text && (sjis || (decoder_.AsciiAsItIs() && !prevLead_))) {
      // Characters that neither end the row nor start a double-byte one
      // (a trail byte, or a single-byte one): copied while the row has room.
      const int room = columns_ - len_;
      std::size_t run = 0;
      char* out = row_.data() + len_;
      while (i + run < n && static_cast<int>(run) < room) {
        const std::uint8_t c = bytes[i + run];
        if (c < 0x20 || (sjis ? IsSjisLead(c) && !(prevLead_ && run == 0) : c >= 0x80)) break;
        out[run++] = static_cast<char>(c);
      }
      if (run > 0) {
        len_ += static_cast<int>(run);
        prevLead_ = false;
        prevCR_ = false;
        position_ += run;
        i += run;
        continue;
      }
    }
    if (!FormatByte(bytes[i++])) return false;
  }
  return true;
}

bool RowFormatter::FormatText(std::uint8_t c, bool isLead) {
  prevCR_ = false;
  const int w = columns_;
  if (len_ > w - 2 && isLead) {
    // A double-byte character never starts in the last column.
    if (!EmitText(true)) return false;
    row_[0] = static_cast<char>(c);
    len_ = 1;
    return true;
  }
  if (len_ > w - 1 && !EmitText(true)) return false;  // full row; c goes on the next one

  if (c == kCR || c == kLF) {
    prevCR_ = c == kCR;
    if (endMarks_) row_[len_++] = kEndMark;
    return EmitText(false);
  }
  if (c == kTab) {
    int n = tabWidth_ - len_ % tabWidth_;
    if (len_ + n > w - 1) return EmitText(false);  // the tab's blanks are dropped
    std::memset(row_.data() + len_, ' ', static_cast<std::size_t>(n));
    len_ += n;
    return true;
  }
  if (c < 0x20) {
    // On an empty row it stays: a row starts the same wherever formatting
    // starts.
    if (len_ > 0 && len_ + 2 > w - 1 && !EmitText(true)) return false;
    row_[len_++] = '^';
    row_[len_++] = static_cast<char>(c + 0x40);
    return true;
  }
  row_[len_++] = static_cast<char>(c);
  return true;
}

bool RowFormatter::EmitText(bool byteStartsNext) {
  NextRowStart(byteStartsNext);
  row_[len_] = '\0';
  std::string_view bytes(row_.data(), static_cast<std::size_t>(len_) + 1);
  len_ = 0;
  ++rows_;
  return sink_->StoreFinishedRow(bytes);
}

bool RowFormatter::FormatDump(std::uint8_t c, bool isLead) {
  if (len_ == kDumpBytesPerRow && !EmitDump()) return false;
  const int k = len_;
  char* row = row_.data();
  if (k == 0) {
    std::memset(row, ' ', kDumpHexLength);
    chars_[0] = '|';
    std::memset(chars_ + 1, ' ', 18);
    chars_[19] = '|';
    // Eight digits, as the dump's layout has room for: past 4 GB they wrap.
    auto offset = static_cast<std::uint32_t>(rows_ * kDumpBytesPerRow);
    for (int i = 7; i >= 0; --i, offset >>= 4) row[i] = kHexDigits[offset & 0xF];
  }
  row[10 + 3 * k] = kHexDigits[c >> 4];
  row[11 + 3 * k] = kHexDigits[c & 0xF];
  row[12 + 3 * k] = ' ';
  if (k == 8) row[kDumpDashPosition] = '-';

  if (c < 0x20 || c == 0x7F) {
    chars_[2 + k] = '.';
    if (k == 0) carry_ = 0;
  } else {
    chars_[2 + k] = static_cast<char>(c);
    if (k == 0 && carry_) {
      chars_[1] = static_cast<char>(carry_);  // the pair shows whole at the row's start
      carry_ = 0;
    }
    if (isLead && k == kDumpBytesPerRow - 1) {
      chars_[17] = ' ';
      carry_ = c;
    }
  }
  ++len_;
  return true;
}

bool RowFormatter::EmitDump() {
  NextRowStart(true);  // a row is handed over when its seventeenth byte comes
  std::memcpy(row_.data() + kDumpHexLength, chars_, sizeof chars_);
  row_[kDumpTextLength] = '\0';
  row_[kDumpTextLength + 1] = '\0';
  len_ = 0;
  ++rows_;
  return sink_->StoreFinishedRow(std::string_view(row_.data(), kDumpTextLength + 2));
}

bool RowFormatter::FinishRow() {
  if (mode_ == ViewMode::Dump) {
    if (len_ > 0) return EmitDump();
    NextRowStart(true);
    ++rows_;
    return sink_->StoreFinishedRow(std::string_view("", 1));  // an empty file
  }
  return EmitText(true);
}

}  // namespace zepra
