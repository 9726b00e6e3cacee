// The sibling file manager's configuration, read at fixed byte offsets.
#pragma once

#include <string_view>

namespace zepra {

// /C form: reads siblingHome + "DORVEKV.CNF" into askExtractPath,
// editorCommand, pagerCommand and the colours. What the file does not hold
// (missing, too short) keeps its value: '1', "VZ", "REVUZ" and the default
// colours.
void ImportSiblingConfig(std::string_view siblingHome);

}  // namespace zepra
