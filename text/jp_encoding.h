// The four encodings of Japanese text a collection holds: Shift-JIS (code
// page 932), EUC-JP, ISO-2022-JP and UTF-8. Text in any of them is turned
// into code page 932 a byte at a time, as the viewer formats it; the
// encoding of a file is guessed from its bytes, as nkf and lv do.
#pragma once

#include <cstdint>
#include <string_view>

namespace zepra {

enum class TextEncoding : std::uint8_t { Sjis, EucJp, Iso2022Jp, Utf8 };

// The next one in the order above, round the end (the viewer's key).
TextEncoding NextEncoding(TextEncoding encoding);
// Its name: "SJIS", "EUC", "JIS", "UTF-8".
std::string_view EncodingName(TextEncoding encoding);
// In three letters, for a title: "SJS", "EUC", "JIS", "UTF".
std::string_view EncodingTitle(TextEncoding encoding);

// The encoding the bytes (the start of a file) are most likely in: escape
// sequences of ISO-2022-JP with no byte above 7Fh; otherwise, of the
// encodings the bytes are valid in, the one that reads the most kana and
// Japanese punctuation out of them. Shift-JIS wins a tie, and bytes that
// are plain ASCII are Shift-JIS. A character cut by the end of the bytes
// does not count against an encoding.
TextEncoding DetectEncoding(std::string_view bytes);

// Turns bytes of one encoding into code page 932, keeping what lies
// between characters in a state of one byte, so a row's start can be
// resumed (the ISO-2022-JP character set in use). A byte or sequence that
// is no character, or a character code page 932 lacks, becomes the
// placeholder 81h A6h.
class Cp932Decoder {
 public:
  void Reset(TextEncoding encoding, std::uint8_t shift = 0);
  // Takes the next byte; writes the code page 932 bytes of a character it
  // completes into out (up to 4) and returns their count, 0 while inside a
  // character or a sequence that shows nothing (an escape sequence, a BOM).
  int Feed(std::uint8_t c, char* out);
  // The byte just fed broke the character before it off (its placeholder
  // came out) and must be fed again as the start of the next one.
  bool TakeAgain() {
    const bool again = again_;
    again_ = false;
    return again;
  }
  // No character is half taken.
  bool BetweenCharacters() const { return pending_ == 0; }
  // Between characters, where the next byte below 80h is that character
  // as it is (in ISO-2022-JP only in its ASCII set).
  bool AsciiAsItIs() const { return pending_ == 0 && (encoding_ != TextEncoding::Iso2022Jp || shift_ == 0); }
  // The state between characters, for Reset.
  std::uint8_t Shift() const { return shift_; }

 private:
  int FeedEuc(std::uint8_t c, char* out);
  int FeedJis(std::uint8_t c, char* out);
  int FeedUtf8(std::uint8_t c, char* out);

  TextEncoding encoding_ = TextEncoding::Sjis;
  std::uint8_t shift_ = 0;     // ISO-2022-JP: the character set of the bytes that follow
  std::uint8_t pending_ = 0;   // bytes of the character (or escape) taken so far
  std::uint8_t need_ = 0;      // UTF-8: bytes the character has
  std::uint8_t bytes_[4] = {};
  char32_t code_ = 0;
  bool again_ = false;
};

}  // namespace zepra
