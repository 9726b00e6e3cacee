#include "listui/loop_state.h"

namespace zepra {

LoopState loopState;

ArchiveKind ChooseArchiveKind(std::string_view upperPath, bool pkunpakFound) {
  if (upperPath.find(".ARC") != std::string_view::npos) return pkunpakFound ? ArchiveKind::ArcPak : ArchiveKind::ArcXarc;
  if (upperPath.find(".ZIP") != std::string_view::npos) return ArchiveKind::Zip;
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
