// The colours of every screen: attribute bytes (background in the high
// nibble, foreground in the low one) and the 16 palette registers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zepra {

struct ColorScheme {
  std::uint8_t shadow = 0x60;
  std::uint8_t windowBackground = 0x10;
  std::array<std::uint8_t, 16> palette = {0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::uint8_t treeItem = 0x0F;
  std::uint8_t viewerLine = 0x1E;
  std::uint8_t title = 0x0E;
  std::uint8_t viewerEof = 0x0E;
  std::uint8_t value = 0x0F;
  std::uint8_t keyLabel = 0x9E;
  std::uint8_t label = 0x03;
  std::uint8_t directoryName = 0x0B;
  std::uint8_t fileName = 0x0E;
  std::uint8_t attrFileName = 0x0A;
  std::uint8_t hiddenFileName = 0x09;
  std::uint8_t systemFileName = 0x0D;
  std::uint8_t viewerText = 0x0F;
  std::uint8_t inputField = 0xF6;
  std::uint8_t tagMark = 0x0F;
  std::uint8_t normalText = 0x0F;
  std::uint8_t windowTitle = 0x0E;
  std::uint8_t clock = 0x0E;
  std::uint8_t windowFrame = 0x03;
  std::uint8_t selection = 0xF6;
};

// Program-wide; nothing changes it after start-up except the list screen,
// which draws its own frame with windowBackground taken as 0.
extern ColorScheme colorScheme;

// Sets every field to its default and nameCase to "1".
void SetDefaultColors();

}  // namespace zepra
