// The built-in viewer on any file: loaded, searched forward and backward for
// a text taken from the input, paged to its end and back, in text and hex
// form, on the headless console. The first byte picks the screen size and
// whether the view is a dump; the search text runs to the first NUL; the
// rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/bios/headless_console.h"
#include "platform/bios/keys_table.h"
#include "platform/dos_drives.h"
#include "platform/dos_path.h"
#include "screen/text_screen.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

void Push(zepra::bios::HeadlessConsole& console, const zepra::bios::BiosKey& key) {
  console.PushKey(key.character, key.scan, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-viewer-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  root = pattern;
  ::setenv("ZEPRA_DRIVES", ("C=" + root.string()).c_str(), 1);
  ::unsetenv("ZEPRA_CHILD_DRIVES");
  if (::chdir(root.c_str()) != 0 || !zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Tool)) std::abort();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  using zepra::bios::KeyForByte;
  using zepra::bios::KeyForNamed;
  using zepra::bios::NamedKey;
  const std::uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  std::string search = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  if (search.size() > 72) search.resize(72);
  const std::string file = nul == std::string::npos ? rest : rest.substr(nul + 1);
  {
    std::ofstream out(root / "VIEW.TXT", std::ios::binary | std::ios::trunc);
    out << file;
  }
  static const int kSizes[4][2] = {{80, 25}, {40, 12}, {132, 43}, {20, 3}};
  auto& console = zepra::bios::UseHeadlessConsole(kSizes[flags & 3][0], kSizes[flags & 3][1]);
  zepra::ScreenInitSchemePalette();
  zepra::startupOptions = zepra::StartupOptions{};
  zepra::SetDefaultColors();
  zepra::RememberedSearchText.clear();
  // Whatever the viewer waits for once the script is done ends the view.
  console.SetExhaustedHandler([&console] { Push(console, KeyForNamed(NamedKey::Esc, 0)); });
  console.Idle(2000);
  if (flags & 4) Push(console, KeyForNamed(NamedKey::Tab, 0));
  for (const char command : {'f', 'b'}) {
    Push(console, KeyForByte(static_cast<std::uint8_t>(command)));
    for (const char c : search) {
      if (c != '\r' && c != '\x1b') Push(console, KeyForByte(static_cast<std::uint8_t>(c)));
    }
    Push(console, KeyForNamed(NamedKey::Enter, 0));
    Push(console, KeyForByte('l'));
  }
  for (const NamedKey k : {NamedKey::End, NamedKey::PgUp, NamedKey::Up, NamedKey::Home, NamedKey::PgDn, NamedKey::Down})
    Push(console, KeyForNamed(k, 0));
  Push(console, KeyForNamed(NamedKey::Esc, 0));
  zepra::ViewFile(zepra::dos::DosPathOf((root / "VIEW.TXT").string()));
  return 0;
}
