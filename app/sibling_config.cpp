/*
 * Copies single fields of a binary file into program-wide state: an option, two commands and the
 * colours. The option and commands get their defaults before the file is opened, so a failed open
 * can just return. Each field is then read by itself and stored only when complete. Colours get no
 * default here, so the scheme must be filled beforehand.
 */
#include "app/sibling_config.h"

#include <array>
#include <cstdint>
#include <string>

#include "state/color_scheme.h"
#include "state/program_state.h"
#include "platform/dos_file.h"

namespace zepra {
namespace {

constexpr std::int64_t kAskExtractPathAt = 33;
constexpr std::int64_t kEditorAt = 57;
constexpr std::int64_t kPagerAt = 118;
// The fields end before the next offset used: 57 + 54 = 111 and 118 + 54 = 172.
constexpr std::size_t kProgramFieldLength = 54;
constexpr std::int64_t kColoursAt = 194;
constexpr std::int64_t kTitleAt = 2935;
constexpr std::int64_t kBackgroundsAt = 2954;

// Reads length bytes at offset; false when the file does not hold them all.
bool ReadAt(dos::File& file, std::int64_t offset, void* buffer, std::size_t length) {
  return file.Seek(offset) == offset && file.Read(buffer, length) == static_cast<std::int64_t>(length);
}

std::string FieldText(const std::array<char, kProgramFieldLength>& field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != '\0') ++n;
  return std::string(field.data(), n);
}

// A null field drops the byte, so a table can skip it.
void ReadByte(dos::File& file, std::int64_t offset, std::uint8_t* field) {
  std::uint8_t b;
  if (ReadAt(file, offset, &b, 1) && field) *field = b;
}

}  // namespace

void ImportSiblingConfig(std::string_view home) {
  startupOptions.askExtractPath = '1';
  editorCommand = kDefaultEditor;
  pagerCommand = kDefaultPager;
  dos::File file = dos::File::Open(std::string(home) + "DORVEKV.CNF");
  if (!file.IsOpen()) return;

  // One byte is used but two must be there: a file ending right after offset 33 leaves '1'.
  char ask[2];
  if (ReadAt(file, kAskExtractPathAt, ask, sizeof ask)) startupOptions.askExtractPath = ask[0];
  std::array<char, kProgramFieldLength> field{};
  if (ReadAt(file, kEditorAt, field.data(), field.size())) editorCommand = FieldText(field);
  // A pager field starting with NUL or a space counts as unset.
  if (ReadAt(file, kPagerAt, field.data(), field.size()))
    pagerCommand = (field[0] == '\0' || field[0] == ' ') ? std::string(kDefaultPager) : FieldText(field);

  auto& c = colorScheme;
  // The index is the distance from kColoursAt, so a nullptr must keep its place: clock, index 20,
  // comes from offset 214.
  std::uint8_t* const colours[] = {
      &c.systemFileName, &c.hiddenFileName, &c.attrFileName, &c.fileName, nullptr, &c.directoryName,
      nullptr,           &c.label,          &c.value,        &c.windowFrame, &c.windowTitle, &c.normalText,
      &c.keyLabel,       &c.selection,      &c.inputField,   nullptr,   &c.viewerText, &c.viewerLine,
      &c.viewerEof,      &c.tagMark,        &c.clock,
  };
  for (std::size_t i = 0; i < std::size(colours); ++i)
    ReadByte(file, kColoursAt + static_cast<std::int64_t>(i), colours[i]);
  ReadByte(file, kTitleAt, &c.title);
  ReadByte(file, kTitleAt + 2, &c.treeItem);
  for (std::size_t i = 0; i < c.palette.size(); ++i)
    ReadByte(file, kTitleAt + 3 + static_cast<std::int64_t>(i), &c.palette[i]);
  ReadByte(file, kBackgroundsAt + 2, &c.windowBackground);
  ReadByte(file, kBackgroundsAt + 3, &c.shadow);
}

}  // namespace zepra
