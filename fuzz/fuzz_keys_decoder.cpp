// The key decoder on any bytes a terminal could send, fed in pieces of the
// size the first byte gives (1 to 64; 0: all at once), with the sequences
// the terminal console loads from the terminfo description of $TERM (xterm
// when none is set) besides a few of xterm's, and the timeout that ends a
// wait.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/bios/keys_decoder.h"
#include "platform/bios/term_info.h"

namespace {
bool haveTerminfo = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::string_view(term) == "dumb") ::setenv("TERM", "xterm-256color", 1);
  haveTerminfo = zepra::bios::LoadTermInfo(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  using zepra::bios::NamedKey;
  zepra::bios::KeyDecoder decoder;
  decoder.AddSequence("\x1bOA", NamedKey::Up);
  decoder.AddSequence("\x1b[1;2A", NamedKey::Up, zepra::bios::kShiftFlag);
  decoder.AddSequence("\x1bOP", NamedKey::F1);
  decoder.AddSequence("\x1b[3~", NamedKey::Del);
  decoder.AddSequence("\x7f", NamedKey::BackSpace);
  if (haveTerminfo) zepra::bios::AddTerminfoKeys(decoder);

  const std::size_t piece = data[0] % 65 == 0 ? size : data[0] % 65;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<zepra::bios::KeyEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece), events);
    // A reader that waits between pieces may time out between them too.
    if (data[0] & 0x80) decoder.Timeout(events);
  }
  decoder.Timeout(events);
  if (decoder.Pending()) {
    std::fprintf(stderr, "bytes still pending after the timeout\n");
    std::abort();
  }
  zepra::bios::Utf8ToCp932(bytes);
  return 0;
}
