// What the main command loop knows about the level being shown. It lives
// here because the key bar draws the archiver of the current kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zepra {

// The format of the level being shown. ARC comes in two tool sets:
// PKXARC/PKARC, or PKUNPAK/PKPAK when PKUNPAK.EXE is found.
enum class ArchiveKind { Lzh, ArcXarc, ArcPak, Zip };

struct LoopState {
  std::int16_t memberCount = 0;   // the reader's result for the current level
  ArchiveKind kind = ArchiveKind::Lzh;
  std::string extractTool = "LHA ";  // with its trailing blank
  bool lfdPresent = false;   // LFD.EXE found along PATH
  bool lhePresent = false;   // LHE.COM found along PATH
};

extern LoopState loopState;

// The kind by substring of the upper-cased path, not by its extension:
// ".ARC", else ".ZIP", else LZH.
ArchiveKind ChooseArchiveKind(std::string_view upperPath, bool pkunpakFound);
// "LHA ", "PKXARC ", "PKUNPAK " or "PKUNZIP ".
std::string_view ExtractToolOf(ArchiveKind kind);

}  // namespace zepra
