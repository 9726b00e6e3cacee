// What the directory readers ask of the list screen. The readers run without
// a screen: every hook left empty does nothing.
#pragma once

#include <functional>

namespace zepra {

struct ReaderHooks {
  // Before the archive is opened: the list's current index to 0, the key
  // bar, the archive-name line, the cleared list area and the wait box.
  std::function<void()> beginRead;
  // After the rows are read, before they are sorted: the list's bottom row
  // from the number of rows read (not called on a format-error return).
  std::function<void(int rowsRead)> placeListBottom;
  // Format errors: message 0 (not LZH), 1 (not ARC), 2 (not ZIP).
  std::function<void(int message)> showErrorBox;
};

// Set by the list screen at start; the readers call through it.
extern ReaderHooks readerHooks;

// Message numbers of the format errors.
inline constexpr int kErrorNotLzh = 0;
inline constexpr int kErrorNotArc = 1;
inline constexpr int kErrorNotZip = 2;

}  // namespace zepra
