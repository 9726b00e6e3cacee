// Turns the bytes a terminal sends into BIOS keystrokes and shift states:
// xterm, tmux, the Linux console and rxvt sequences, the kitty keyboard
// protocol (CSI u, with key releases and modifier keys of their own),
// Alt as an Esc prefix, UTF-8 text as code page 932 bytes. Pure: fed with
// bytes, it never reads the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/keys_table.h"
#include "platform/bios/video_bios.h"

namespace zepra::bios {

struct KeyEvent {
  enum Kind : std::uint8_t {
    Key,          // key: the keystroke, its shift field the modifiers with it
    Modifiers,    // held: Shift, Ctrl or Alt pressed or released alone (kitty)
    KittyFlags,   // the terminal answered the kitty protocol query
    DeviceReply,  // primary device attributes (the end of the start-up query)
  };
  Kind kind = Key;
  BiosKey key;
  std::uint8_t held = 0;
};

class KeyDecoder {
 public:
  KeyDecoder();
  // A sequence that terminfo names for a key (first match wins over the
  // built-in table).
  void AddSequence(std::string_view sequence, NamedKey key, std::uint8_t flags = 0);
  // Decodes what it can; a sequence cut off at the end stays for the next
  // Feed (terminals send a sequence in one piece, so this is rare).
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // Bytes of an unfinished sequence are waiting.
  bool Pending() const { return !buffer_.empty(); }
  // No more bytes came: a lone Esc is the Esc key, an unfinished sequence is
  // taken as the keys it consists of.
  void Timeout(std::vector<KeyEvent>& out);
  // The modifiers held, as the kitty protocol reports them.
  std::uint8_t Held() const { return held_; }

 private:
  enum class Result { Done, NeedMore };
  Result DecodeOne(std::string_view in, std::size_t& used, std::vector<KeyEvent>& out);
  Result DecodeEscape(std::string_view in, std::size_t& used, std::vector<KeyEvent>& out, bool alt);
  void DecodeCsi(std::string_view params, char final, std::vector<KeyEvent>& out, std::uint8_t extra);
  void DecodeKitty(std::string_view params, std::vector<KeyEvent>& out, std::uint8_t extra);
  void EmitText(std::string_view utf8, std::uint8_t flags, std::vector<KeyEvent>& out);
  void EmitCharacter(char32_t code, std::uint8_t flags, std::vector<KeyEvent>& out);

  struct Sequence {
    std::string bytes;
    NamedKey key;
    std::uint8_t flags;
  };
  std::vector<Sequence> sequences_;
  std::string buffer_;
  std::uint8_t held_ = 0;
};

// UTF-8 text as code page 932 bytes; characters without one are dropped.
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace zepra::bios
