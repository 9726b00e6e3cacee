/*
 * Buffers terminal input and cuts it into complete units, each giving zero or more key events.
 * Feed calls DecodeOne until the buffer is empty or ends inside a unit; DecodeOne handles plain
 * bytes and UTF-8 text and passes anything that starts with Esc to DecodeEscape, which hands CSI
 * forms to DecodeCsi and from there to DecodeKitty. An Esc at the end of the input is ambiguous,
 * so it stays buffered until more bytes arrive or the caller reports a pause through Timeout.
 * Between units only the buffer, the registered sequences and the held modifiers persist.
 */
#include "platform/bios/keys_decoder.h"
#include "text/cp932.h"

#include <array>
#include <charconv>

namespace zepra::bios {
namespace {

constexpr char kEsc = '\x1B';

// Modifier parameter of xterm-style sequences (1 + bits): Shift 1, Alt 2,
// Ctrl 4, Meta 32 (taken as Alt). Super, Hyper and the lock bits have no
// BIOS counterpart.
std::uint8_t FlagsFromModifier(int parameter) {
  // Zero or a negative number counts as no modifier. A parameter of 6 gives bits 5, which is Shift
  // (1) and Ctrl (4).
  if (parameter < 1) return 0;
  const int bits = parameter - 1;
  std::uint8_t flags = 0;
  if (bits & 1) flags |= kShiftFlag;
  if (bits & 2) flags |= kAltFlag;
  if (bits & 4) flags |= kCtrlFlag;
  if (bits & 32) flags |= kAltFlag;
  return flags;
}

// CSI <number> ~ keys.
struct TildeKey {
  int number;
  NamedKey key;
};
// Home and End appear twice because terminals disagree on their numbers. A number that is not
// listed types nothing.
constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::Home}, {2, NamedKey::Ins},  {3, NamedKey::Del},  {4, NamedKey::End},  {5, NamedKey::PgUp},
    {6, NamedKey::PgDn}, {7, NamedKey::Home}, {8, NamedKey::End},  {11, NamedKey::F1}, {12, NamedKey::F2},
    {13, NamedKey::F3},  {14, NamedKey::F4},  {15, NamedKey::F5},  {17, NamedKey::F6}, {18, NamedKey::F7},
    {19, NamedKey::F8},  {20, NamedKey::F9},  {21, NamedKey::F10}, {23, NamedKey::F11}, {24, NamedKey::F12},
};

// CSI [1;m] <final> and SS3 <final> keys.
struct FinalKey {
  char final;
  NamedKey key;
};
constexpr FinalKey kCsiFinals[] = {
    {'A', NamedKey::Up},   {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::Home}, {'F', NamedKey::End},  {'P', NamedKey::F1},    {'Q', NamedKey::F2},
    {'R', NamedKey::F3},   {'S', NamedKey::F4},   {'E', NamedKey::Keypad5},
};
constexpr FinalKey kSs3Finals[] = {
    {'A', NamedKey::Up},        {'B', NamedKey::Down},        {'C', NamedKey::Right},       {'D', NamedKey::Left},
    {'H', NamedKey::Home},      {'F', NamedKey::End},         {'P', NamedKey::F1},          {'Q', NamedKey::F2},
    {'R', NamedKey::F3},        {'S', NamedKey::F4},          {'E', NamedKey::Keypad5},     {'p', NamedKey::Keypad0},
    {'q', NamedKey::Keypad1},   {'r', NamedKey::Keypad2},     {'s', NamedKey::Keypad3},     {'t', NamedKey::Keypad4},
    {'u', NamedKey::Keypad5},   {'v', NamedKey::Keypad6},     {'w', NamedKey::Keypad7},     {'x', NamedKey::Keypad8},
    {'y', NamedKey::Keypad9},   {'n', NamedKey::KeypadPeriod}, {'M', NamedKey::KeypadEnter}, {'k', NamedKey::KeypadPlus},
    {'m', NamedKey::KeypadMinus}, {'j', NamedKey::KeypadStar}, {'o', NamedKey::KeypadSlash},
};

// Kitty functional key codes (private use area) that the BIOS knows.
struct KittyKey {
  char32_t code;
  NamedKey key;
};
// EmitCharacter searches this table too, but accepts only the entries below 0x80; the keypad and
// navigation codes are matched by DecodeKitty alone.
constexpr KittyKey kKittyKeys[] = {
    {27, NamedKey::Esc},          {13, NamedKey::Enter},        {9, NamedKey::Tab},           {127, NamedKey::BackSpace},
    {8, NamedKey::BackSpace},     {57399, NamedKey::Keypad0},   {57400, NamedKey::Keypad1},   {57401, NamedKey::Keypad2},
    {57402, NamedKey::Keypad3},   {57403, NamedKey::Keypad4},   {57404, NamedKey::Keypad5},   {57405, NamedKey::Keypad6},
    {57406, NamedKey::Keypad7},   {57407, NamedKey::Keypad8},   {57408, NamedKey::Keypad9},   {57409, NamedKey::KeypadPeriod},
    {57410, NamedKey::KeypadSlash}, {57411, NamedKey::KeypadStar}, {57412, NamedKey::KeypadMinus}, {57413, NamedKey::KeypadPlus},
    {57414, NamedKey::KeypadEnter}, {57417, NamedKey::Left},    {57418, NamedKey::Right},     {57419, NamedKey::Up},
    {57420, NamedKey::Down},      {57421, NamedKey::PgUp},      {57422, NamedKey::PgDn},      {57423, NamedKey::Home},
    {57424, NamedKey::End},       {57425, NamedKey::Ins},       {57426, NamedKey::Del},       {57427, NamedKey::Keypad5},
};

// Kitty codes of the modifier keys themselves, and their shift-state bit.
struct KittyModifier {
  char32_t code;
  std::uint8_t bit;
};
// The bits build up held_, where left and right Shift stay distinct, unlike the single Shift flag
// that FlagsFromModifier produces.
constexpr KittyModifier kKittyModifiers[] = {
    {57441, 0x02}, {57447, 0x01},  // left, right Shift
    {57442, 0x04}, {57448, 0x04},  // Ctrl
    {57443, 0x08}, {57449, 0x08},  // Alt
    {57446, 0x08}, {57452, 0x08},  // Meta
};

// The fallback covers an empty field, one that does not start with a number, and one too large for
// an int. Parsing stops at the first character that is not a digit, so "12x" gives 12.
int ParseInt(std::string_view s, int fallback) {
  int value = fallback;
  if (s.empty()) return fallback;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  return result.ec == std::errc() ? value : fallback;
}

// Splits "a;b;c" (or with ':') into at most N fields.
template <std::size_t N>
std::array<std::string_view, N> Split(std::string_view s, char separator) {
  // Fields that are absent stay empty, which ParseInt turns into its fallback, so callers need not
  // check how many there were. "5" split in two gives "5" and "". Whatever follows the Nth field
  // is dropped. The results are views into the caller's text and must not outlive it.
  std::array<std::string_view, N> fields{};
  std::size_t k = 0;
  while (k < N) {
    const std::size_t at = s.find(separator);
    fields[k++] = s.substr(0, at);
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return fields;
}

KeyEvent KeyOf(const BiosKey& key) {
  KeyEvent e;
  e.kind = KeyEvent::Key;
  e.key = key;
  return e;
}

// Zero marks a byte that cannot start a character: a continuation byte (0x80 to 0xBF) or anything
// from 0xF8 up. The callers drop such bytes.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The lead byte carries the top bits and each later byte six more: 0x3042 becomes E3 81 82.
std::string CodePointToUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8) {
  std::string result;
  // One character at a time, so that one without a code page 932 form is
  // dropped alone.
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = Utf8Length(static_cast<unsigned char>(utf8[i]));
    // Only one byte is skipped here, so a stray byte does not take the valid character after it
    // along.
    if (n == 0 || i + n > utf8.size()) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8Char(utf8.substr(i, n));
    // The decoder must agree with the length the lead byte promised; otherwise all n bytes are
    // passed over without output.
    if (c.length == n) {
      if (auto bytes = EncodeCp932(c.code)) result += *bytes;
    }
    i += n;
  }
  return result;
}

KeyDecoder::KeyDecoder() = default;

void KeyDecoder::AddSequence(std::string_view sequence, NamedKey key, std::uint8_t flags) {
  // DecodeEscape is the only place these are compared, and it sees only input starting with Esc. A
  // sequence of Esc alone would match every escape sequence, so it is refused as well.
  if (sequence.size() >= 2 && sequence[0] == kEsc) sequences_.push_back({std::string(sequence), key, flags});
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  buffer_.append(bytes);
  // This view points into buffer_, so the buffer must not change until the loop has finished; the
  // consumed bytes are erased in one go afterwards.
  std::string_view in = buffer_;
  std::size_t consumed = 0;
  while (consumed < in.size()) {
    std::size_t used = 0;
    // When more bytes are needed, used has no meaning and nothing has been emitted for the unit,
    // so it can be decoded again from its first byte. The input "a", Esc, "[" yields the key a and
    // keeps the last two bytes.
    if (DecodeOne(in.substr(consumed), used, out) == Result::NeedMore) break;
    consumed += used;
  }
  buffer_.erase(0, consumed);
}

void KeyDecoder::Timeout(std::vector<KeyEvent>& out) {
  if (buffer_.empty()) return;
  // The contents are copied out before the buffer is cleared, so Pending is false afterwards. Esc
  // [ 1 comes out as three keys: Esc, [ and 1.
  std::string rest = buffer_.substr(1);
  const char first = buffer_[0];
  buffer_.clear();
  if (first == kEsc) {
    out.push_back(KeyOf(KeyForNamed(NamedKey::Esc, 0)));
  }
  // What followed is taken byte by byte as typed (an unfinished UTF-8
  // character is dropped).
  for (char c : rest) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out.push_back(KeyOf(KeyForByte(b)));
  }
}

void KeyDecoder::EmitCharacter(char32_t code, std::uint8_t flags, std::vector<KeyEvent>& out) {
  // Keys that have codes of their own under Ctrl and Alt.
  for (const KittyKey& k : kKittyKeys) {
    // These codes go by key name and not by character, so that Ctrl+Tab or Alt+Enter gets the code
    // of that combination.
    if (k.code == code && code < 0x80) {
      out.push_back(KeyOf(KeyForNamed(k.key, flags)));
      return;
    }
  }
  if (code < 0x80) {
    out.push_back(KeyOf(KeyForCharacter(static_cast<std::uint8_t>(code), flags)));
    return;
  }
  // A character with a two-byte form becomes two key events in a row, lead byte first, both with
  // the same modifiers. One without a code page 932 form yields no event.
  for (char c : Utf8ToCp932(CodePointToUtf8(code))) {
    BiosKey key = KeyForByte(static_cast<std::uint8_t>(c));
    key.shift |= flags;
    out.push_back(KeyOf(key));
  }
}

void KeyDecoder::EmitText(std::string_view utf8, std::uint8_t flags, std::vector<KeyEvent>& out) {
  for (char c : Utf8ToCp932(utf8)) {
    BiosKey key = KeyForByte(static_cast<std::uint8_t>(c));
    // Added to whatever shift bits KeyForByte has set, not put in their place.
    key.shift |= flags;
    out.push_back(KeyOf(key));
  }
}

// Needs at least one byte of input. Each Done result must set used to at least 1, or Feed would
// loop for ever on the same byte.
KeyDecoder::Result KeyDecoder::DecodeOne(std::string_view in, std::size_t& used, std::vector<KeyEvent>& out) {
  const auto b = static_cast<unsigned char>(in[0]);
  if (b == static_cast<unsigned char>(kEsc)) return DecodeEscape(in, used, out, false);
  if (b < 0x80) {
    used = 1;
    out.push_back(KeyOf(KeyForByte(b)));
    return Result::Done;
  }
  // UTF-8 text.
  const std::size_t n = Utf8Length(b);
  if (n == 0) {
    used = 1;  // not UTF-8: dropped
    return Result::Done;
  }
  if (in.size() < n) return Result::NeedMore;
  used = n;
  EmitText(in.substr(0, n), 0, out);
  return Result::Done;
}

KeyDecoder::Result KeyDecoder::DecodeEscape(std::string_view in, std::size_t& used, std::vector<KeyEvent>& out,
                                            bool alt) {
  // Sequences terminfo names come first.
  for (const Sequence& s : sequences_) {
    // The list is tried in the order of registration, and a partial match ends the search at once.
    // If one sequence is the beginning of another, the short one is recognised immediately only
    // when it was added first; otherwise the decoder waits for more bytes.
    if (in.substr(0, s.bytes.size()) == s.bytes) {
      used = s.bytes.size();
      out.push_back(KeyOf(KeyForNamed(s.key, static_cast<std::uint8_t>(s.flags | (alt ? kAltFlag : 0)))));
      return Result::Done;
    }
    if (in.size() < s.bytes.size() && std::string_view(s.bytes).substr(0, in.size()) == in) return Result::NeedMore;
  }
  // A lone Esc may be the key or the start of a sequence; only Timeout can settle it.
  if (in.size() < 2) return Result::NeedMore;
  const std::uint8_t extra = alt ? kAltFlag : 0;
  const char second = in[1];
  if (second == '[') {
    // CSI: parameter bytes, intermediate bytes, one final byte.
    std::size_t i = 2;
    while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) <= 0x3F) ++i;
    if (i >= in.size()) return Result::NeedMore;
    const char final = in[i];
    if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
      // The offending byte is not consumed. In Esc [ 1 Esc [ A the second Esc stops the scan, is
      // decoded afresh, and the Up key still arrives.
      used = i;  // broken sequence: dropped
      return Result::Done;
    }
    const std::string_view params = in.substr(2, i - 2);
    // "[" is itself in the range of final bytes, so this form has to be caught before DecodeCsi,
    // which would leave the letter behind to be typed.
    if (final == '[' && params.empty()) {
      // Linux console F1-F5: ESC [ [ A..E
      if (in.size() < 4) return Result::NeedMore;
      used = 4;
      const char k = in[3];
      if (k >= 'A' && k <= 'E') {
        // Relies on F1 to F5 having consecutive values in NamedKey: the letter C gives F1 + 2,
        // which is F3.
        out.push_back(KeyOf(KeyForNamed(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (k - 'A')), extra)));
      }
      return Result::Done;
    }
    // Set whether or not DecodeCsi knows the sequence, so an unknown one is swallowed whole and
    // never typed as text.
    used = i + 1;
    DecodeCsi(params, final, out, extra);
    return Result::Done;
  }
  if (second == 'O') {
    // SS3, optionally with a modifier digit (ESC O 5 P).
    std::size_t i = 2;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') ++i;
    if (i >= in.size()) return Result::NeedMore;
    used = i + 1;
    // Without digits the parameter falls back to 1, no modifier. Esc O 5 P gives bits 4, so
    // Ctrl+F1.
    const std::uint8_t flags = static_cast<std::uint8_t>(FlagsFromModifier(ParseInt(in.substr(2, i - 2), 1)) | extra);
    const char final = in[i];
    for (const FinalKey& k : kSs3Finals) {
      if (k.final == final) {
        out.push_back(KeyOf(KeyForNamed(k.key, flags)));
        return Result::Done;
      }
    }
    if (final >= 'a' && final <= 'd') {  // rxvt Ctrl+arrows
      constexpr NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
      out.push_back(KeyOf(KeyForNamed(arrows[final - 'a'], static_cast<std::uint8_t>(flags | kCtrlFlag))));
    }
    return Result::Done;
  }
  if (second == kEsc && !alt) {
    // Alt with a key that itself sends a sequence (ESC ESC [ A). Otherwise
    // Esc pressed twice in quick succession: two Esc keys, since a lost Esc
    // matters far more than Alt+Esc, which no screen uses.
    if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) {
      // The inner call starts at the second Esc and does not count the first, hence the extra byte
      // on success. For Esc Esc [ A it reports 3, and 4 are consumed as Alt+Up. On NeedMore both
      // Escs stay buffered.
      Result r = DecodeEscape(in.substr(1), used, out, true);
      if (r == Result::Done) ++used;
      return r;
    }
    // Only the first Esc is consumed; the second may begin something of its own and is decoded in
    // the next round.
    used = 1;
    out.push_back(KeyOf(KeyForNamed(NamedKey::Esc, 0)));
    return Result::Done;
  }
  // Alt from an Esc prefix.
  const auto b = static_cast<unsigned char>(second);
  if (b >= 0x80) {
    const std::size_t n = Utf8Length(b);
    if (n == 0) {
      used = 2;
      return Result::Done;
    }
    if (in.size() < 1 + n) return Result::NeedMore;
    // One byte for the Esc prefix and n for the character, which may turn into two keys, each with
    // Alt.
    used = 1 + n;
    EmitText(in.substr(1, n), kAltFlag, out);
    return Result::Done;
  }
  used = 2;
  // Enter, Tab and BackSpace arrive as control bytes but are looked up by name to get their Alt
  // codes. Other control bytes keep the keystroke KeyForByte gives and only gain the Alt flag.
  switch (b) {
    case 0x0D: out.push_back(KeyOf(KeyForNamed(NamedKey::Enter, kAltFlag))); break;
    case 0x09: out.push_back(KeyOf(KeyForNamed(NamedKey::Tab, kAltFlag))); break;
    case 0x7F:
    case 0x08: out.push_back(KeyOf(KeyForNamed(NamedKey::BackSpace, kAltFlag))); break;
    default:
      if (b >= 0x20) {
        out.push_back(KeyOf(KeyForCharacter(b, kAltFlag)));
      } else {
        BiosKey key = KeyForByte(b);
        key.shift |= kAltFlag;
        out.push_back(KeyOf(key));
      }
  }
  return Result::Done;
}

// extra holds the Alt flag when the whole sequence had an Esc prefix, and is merged with the
// modifiers the sequence carries. Anything unrecognised returns without an event, as the caller
// has already counted its bytes.
void KeyDecoder::DecodeCsi(std::string_view params, char final, std::vector<KeyEvent>& out, std::uint8_t extra) {
  if (!params.empty() && params[0] == '?') {
    KeyEvent e;
    if (final == 'u') {
      e.kind = KeyEvent::KittyFlags;
      // Here held carries the protocol flags from the answer, not modifier keys, so the event kind
      // must be checked before it is read.
      e.held = static_cast<std::uint8_t>(ParseInt(params.substr(1), 0));
      out.push_back(e);
    } else if (final == 'c') {
      e.kind = KeyEvent::DeviceReply;
      out.push_back(e);
    }
    return;
  }
  if (!params.empty() && (params[0] == '<' || params[0] == '>' || params[0] == '=')) return;  // mouse, replies
  if (final == 'u') {
    DecodeKitty(params, out, extra);
    return;
  }
  // "number;modifier[:event]" (kitty adds the event type to legacy forms).
  const auto fields = Split<3>(params, ';');
  const auto modifier = Split<2>(fields[1], ':');
  // A missing event type counts as a press. In "1;5:3" the modifier field splits into 5 and 3, a
  // release, which is dropped; repeats (2) pass as further keystrokes.
  const int event = ParseInt(modifier[1], 1);
  if (event == 3) return;  // a key released
  const std::uint8_t flags = static_cast<std::uint8_t>(FlagsFromModifier(ParseInt(modifier[0], 1)) | extra);
  if (final == '~') {
    const int number = ParseInt(Split<2>(fields[0], ':')[0], 0);
    if (number == 27) {  // xterm modifyOtherKeys: CSI 27 ; modifier ; code ~
      // The key is in the third field: 27;5;9 has modifier 5 and code 9, which is Ctrl+Tab.
      EmitCharacter(static_cast<char32_t>(ParseInt(fields[2], 0)), flags, out);
      return;
    }
    for (const TildeKey& k : kTildeKeys) {
      if (k.number == number) {
        out.push_back(KeyOf(KeyForNamed(k.key, flags)));
        return;
      }
    }
    return;
  }
  if (final == 'Z') {
    // This sequence means back-tab and usually has no modifier parameter, so Shift is added here.
    out.push_back(KeyOf(KeyForNamed(NamedKey::Tab, static_cast<std::uint8_t>(flags | kShiftFlag))));
    return;
  }
  // Only the form without parameters is taken.
  if (final >= 'a' && final <= 'd' && params.empty()) {  // rxvt Shift+arrows
    constexpr NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
    out.push_back(KeyOf(KeyForNamed(arrows[final - 'a'], static_cast<std::uint8_t>(flags | kShiftFlag))));
    return;
  }
  // The first parameter is ignored: in "1;5" with final A only the 5 matters, giving Ctrl+Up.
  for (const FinalKey& k : kCsiFinals) {
    if (k.final == final) {
      out.push_back(KeyOf(KeyForNamed(k.key, flags)));
      return;
    }
  }
  // Focus reports, cursor position reports and the rest: nothing to type.
}

void KeyDecoder::DecodeKitty(std::string_view params, std::vector<KeyEvent>& out, std::uint8_t extra) {
  // CSI code[:shifted[:base]] ; modifiers[:event] ; text u
  const auto fields = Split<3>(params, ';');
  const auto codes = Split<3>(fields[0], ':');
  const auto modifier = Split<2>(fields[1], ':');
  const auto code = static_cast<char32_t>(ParseInt(codes[0], 0));
  const char32_t shiftedCode = static_cast<char32_t>(ParseInt(codes[1], 0));
  const int event = ParseInt(modifier[1], 1);
  const std::uint8_t flags = static_cast<std::uint8_t>(FlagsFromModifier(ParseInt(modifier[0], 1)) | extra);

  // Modifier keys come before the general release check, because their releases must be seen to
  // clear held_. Pressing left Shift sets 0x02 and releasing it clears that bit alone; both send
  // the new state as a Modifiers event.
  for (const KittyModifier& m : kKittyModifiers) {
    if (m.code == code) {
      if (event == 3) {
        held_ = static_cast<std::uint8_t>(held_ & ~m.bit);
      } else {
        held_ = static_cast<std::uint8_t>(held_ | m.bit);
      }
      KeyEvent e;
      e.kind = KeyEvent::Modifiers;
      e.held = held_;
      out.push_back(e);
      return;
    }
  }
  if (event == 3) return;  // other keys count when struck
  // Has to precede the range check below, since the keypad and navigation codes in the table lie
  // inside the range it discards.
  for (const KittyKey& k : kKittyKeys) {
    if (k.code == code) {
      out.push_back(KeyOf(KeyForNamed(k.key, flags)));
      return;
    }
  }
  if (code >= 57344 && code <= 63743) return;  // other functional keys: none on a PC keyboard
  // A key with text: Ctrl and Alt combinations go by the key; plain and
  // shifted keys by the text the terminal says they type.
  if (flags & (kCtrlFlag | kAltFlag)) {
    // The unshifted key code is used and any text field ignored: "97;5" is Ctrl with a.
    EmitCharacter(code, flags, out);
    return;
  }
  if (!fields[2].empty()) {
    std::string text;
    // The text is a list of decimal code points separated by colons; at most eight are taken. They
    // are joined first and converted together.
    for (std::string_view cp : Split<8>(fields[2], ':')) {
      if (!cp.empty()) text += CodePointToUtf8(static_cast<char32_t>(ParseInt(cp, 0)));
    }
    EmitText(text, flags, out);
    return;
  }
  char32_t typed = code;
  if (flags & kShiftFlag) {
    // The terminal's own shifted code is preferred because it follows the keyboard layout:
    // "97:65;2" types A. Without it only a to z can be raised, 97 becoming 65; other keys keep
    // their plain code, with the Shift flag still set.
    if (shiftedCode != 0) {
      typed = shiftedCode;
    } else if (code >= 'a' && code <= 'z') {
      typed = code - 'a' + 'A';
    }
  }
  EmitCharacter(typed, flags, out);
}

}  // namespace zepra::bios
