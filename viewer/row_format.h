// The row formatter: bytes of the viewed file in, finished display rows out.
// Text rows are wrapped at the screen width with tabs expanded and control
// bytes shown as "^X"; dump rows show 16 bytes as hex digits and characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/jp_encoding.h"

namespace zepra {

enum class ViewMode { Text, Dump };

// Receives every finished row: its text followed by its NUL bytes (one for a
// text row, two for a dump row, whose length counts as 80). False: the
// store is full and the load ends.
class RowSink {
 public:
  virtual bool StoreFinishedRow(std::string_view bytes) = 0;

 protected:
  ~RowSink() = default;
};

// Where a row starts in the file and the formatter's state there: enough to
// format the rows from there again, the same as the load did.
struct RowStart {
  std::uint64_t offset = 0;  // the row's first byte
  bool prevCR = false;
  bool prevLead = false;
  std::uint8_t carry = 0;  // dump: a lead byte carried over from the row before
  std::uint8_t shift = 0;  // text in ISO-2022-JP: the character set in use
};

constexpr int kDumpBytesPerRow = 16;
constexpr int kDumpTextLength = 79;
constexpr char kEndMark = 0x1F;

class RowFormatter {
 public:
  // Resets the state for a load from the start of a file. Text in another
  // encoding than Shift-JIS is turned into code page 932 as it is read (the
  // dump shows the file's own bytes).
  void Reset(RowSink& sink, ViewMode mode, int columns, int tabWidth, bool endMarks,
             TextEncoding encoding = TextEncoding::Sjis);
  // Formats one byte; it may finish up to two rows. False when the store
  // refused a row.
  bool FormatByte(std::uint8_t c);
  // Formats the n bytes as FormatByte would, one after another; runs of
  // plain characters go straight into the row. False when the store refused
  // a row: the bytes after the one that finished it are not formatted.
  bool FormatBytes(const std::uint8_t* bytes, std::size_t n);
  // At the end of the file: stores the row in progress, also an empty one.
  bool FinishRow();
  // Goes on from a row start as a load reached it: the next byte is the
  // one at start.offset and the row is row number row.
  void Resume(const RowStart& start, std::uint64_t row);
  // Where the row just handed to the sink starts (read inside the sink).
  const RowStart& FinishedRowStart() const { return finished_; }

 private:
  // One byte of the file as it stands (Shift-JIS text, the dump).
  bool FormatFileByte(std::uint8_t c);
  // One code page 932 byte of a character that starts at start in the file
  // (with the decoder's state there) and ends before after.
  bool FormatConverted(std::uint8_t c, const RowStart& start, std::uint64_t after, std::uint8_t shiftAfter);
  bool FormatText(std::uint8_t c, bool isLead);
  bool FormatDump(std::uint8_t c, bool isLead);
  // byteStartsNext: the byte being formatted goes on the next row.
  bool EmitText(bool byteStartsNext);
  bool EmitDump();
  void NextRowStart(bool byteStartsNext);

  RowSink* sink_ = nullptr;
  ViewMode mode_ = ViewMode::Text;
  int columns_ = 80;
  int tabWidth_ = 8;
  bool endMarks_ = false;
  TextEncoding encoding_ = TextEncoding::Sjis;
  Cp932Decoder decoder_;
  RowStart charStart_;  // where the character being decoded starts
  // Where a row that ends with the byte being formatted is followed.
  std::uint64_t after_ = 0;
  std::uint8_t shiftAfter_ = 0;

  std::vector<char> row_;  // the row being assembled
  int len_ = 0;            // text: bytes in the row; dump: bytes of the file in the row
  bool prevCR_ = false;
  bool prevLead_ = false;
  char chars_[20] = {};      // dump: the character column
  std::uint8_t carry_ = 0;   // dump: a lead byte carried to the next row
  std::uint64_t rows_ = 0;   // rows finished so far; a dump row's offset is rows_ x 16
  std::uint64_t position_ = 0;  // the offset of the byte being formatted
  RowStart before_;          // the state before that byte
  RowStart current_;         // where the row being assembled starts
  RowStart finished_;        // where the row last handed over starts
};

}  // namespace zepra
