// LoadPathHistory on any DORVEK.PHS, then one destination added and the
// rewritten file read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_drive.h"
#include "picker/path_history.h"
#include "state/program_state.h"

namespace {

void CheckHistory(const char* when) {
  const auto& h = zepra::pathHistory;
  bool ok = h.count >= 0 && h.count <= zepra::kHistoryEntries &&
            h.nextSlot == (h.count == zepra::kHistoryEntries ? 44 : h.count);
  for (int i = 0; ok && i < h.count; ++i)
    ok = h.entries[static_cast<std::size_t>(i)].size() <= zepra::kHistoryEntryLength;
  if (!ok) {
    std::fprintf(stderr, "%s: history of %d entries, next slot %d, out of shape\n", when, h.count, h.nextSlot);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last line of the input is the destination typed.
  std::size_t split = size;
  while (split > 0 && data[split - 1] != '\n') --split;
  zepra::fuzz::Drive().Write("DORVEK.PHS", data, split);
  zepra::siblingHome = "F:\\";
  zepra::LoadPathHistory();
  CheckHistory("loaded");
  zepra::AddToHistory(std::string(reinterpret_cast<const char*>(data + split), size - split));
  CheckHistory("added");
  zepra::LoadPathHistory();
  CheckHistory("read back");
  return 0;
}
