/*
 * Picks the archive kind from the file name and maps that kind to its extraction command.
 */
#include "listui/loop_state.h"

#include "text/sjis.h"

namespace zepra {

LoopState loopState;

ArchiveKind ChooseArchiveKind(std::string_view upperPath, bool pkunpakFound) {
  // The file's own name decides, never a folder's (Old.Archives\game.lzh).
  const std::string name = LastComponent(upperPath);
  // ARC is tested first, so a name holding both ".ARC" and ".ZIP" counts as ARC; a name with
  // neither falls through to LZH.
  if (name.find(".ARC") != std::string::npos) return pkunpakFound ? ArchiveKind::ArcPak : ArchiveKind::ArcXarc;
  if (name.find(".ZIP") != std::string::npos) return ArchiveKind::Zip;
  return ArchiveKind::Lzh;
}

std::string_view ExtractToolOf(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::ArcXarc: return "PKXARC ";
    case ArchiveKind::ArcPak: return "PKUNPAK ";
    case ArchiveKind::Zip: return "PKUNZIP ";
    case ArchiveKind::Lzh: break;
  }
  return "LHA ";
}

}  // namespace zepra
