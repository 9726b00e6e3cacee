// The PKWARE stand-ins: PKUNZIP and PKZIP on libarchive and zip, PKXARC,
// PKUNPAK, PKARC and PKPAK on nomarch/arc and the ARC headers.
#pragma once

#include <string>
#include <vector>

namespace zepra::cmd {

int RunPkunzip(const std::string& tool, const std::vector<std::string>& args);
int RunPkzip(const std::string& tool, const std::vector<std::string>& args);
int RunArcExtract(const std::string& tool, const std::vector<std::string>& args);  // PKXARC, PKUNPAK
int RunArcChange(const std::string& tool, const std::vector<std::string>& args);   // PKARC, PKPAK

}  // namespace zepra::cmd
