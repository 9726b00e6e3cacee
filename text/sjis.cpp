/*
 * Handles file names and paths held in Shift-JIS: changes case, compares, finds separators and
 * lays names out for display. A trail byte can have the value of an ASCII letter or a backslash,
 * as in 83h 5Ch, so the searches and case changes scan from the front and step over whole pairs; a
 * scan from the back could not tell a trail byte from a character of its own. Case changes touch
 * ASCII letters only.
 */
#include "text/sjis.h"

#include <algorithm>
#include <array>

namespace zepra {
namespace {

template <typename Change>
std::string& ChangeSingleBytes(std::string& text, Change change) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(b)) {
      ++i;  // the trail byte stays as it is
      continue;
    }
    text[i] = change(text[i]);
  }
  return text;
}

}  // namespace

std::string& StrUpperSjis(std::string& text) {
  return ChangeSingleBytes(text, [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
}

std::string& StrLowerSjis(std::string& text) {
  return ChangeSingleBytes(text, [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
}

std::string& FixE5Marker(std::string& name) {
  for (char& c : name)
    if (c == '\x05') c = '\xE5';
  return name;
}

bool EqualNoCaseSjis(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (IsSjisLead(x) && i + 1 < a.size()) {
      // Both bytes must match exactly: folding case in a trail byte would make 83h 61h equal 83h
      // 41h, two different characters.
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::size_t LastSjisChar(std::string_view text, char c) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] == c) found = i;
  }
  return found;
}

std::string& ReplaceFileName(std::string& path, std::string_view name) {
  std::size_t cut = LastSjisChar(path, '\\');
  // With no backslash a drive prefix is kept: C:OLD with the name NEW becomes C:NEW.
  if (cut == std::string::npos) cut = LastSjisChar(path, ':');
  if (cut == std::string::npos)
    path.assign(name);
  else
    path.replace(cut + 1, std::string::npos, name);
  return path;
}

std::string FormatDisplayName(std::string_view name, std::string_view flag) {
  std::string out;
  if (!name.empty() && name[0] == '.') {
    out.assign(name);
  } else {
    // Laid out in a 14-byte buffer as the list shows it: 8 name cells, the
    // dot at offset 8, the extension from 9, a terminator at 13 at the latest.
    std::array<char, 14> buf{};
    std::size_t i = 0;
    bool dot = false;
    for (; i < 13 && i < name.size(); ++i) {
      if (name[i] == '.') {
        dot = true;
        break;
      }
      buf[i] = name[i];
    }
    if (dot) {
      // README.TXT stops at i = 6, so cells 6 and 7 turn blank and the dot lands at offset 8. For
      // a base name over 8 bytes nothing is padded, and the dot overwrites its ninth byte.
      for (std::size_t j = i; j <= 7; ++j) buf[j] = ' ';
      buf[8] = '.';
      for (std::size_t k = 0; k < 4; ++k) {
        std::size_t from = i + 1 + k;
        buf[9 + k] = from < name.size() ? name[from] : '\0';
        // The terminator just written also cuts off what is left of a long base name behind a
        // short extension.
        if (buf[9 + k] == '\0') break;
      }
    }
    buf[13] = '\0';
    out.assign(buf.data());
  }
  if (flag.empty() || flag[0] != '1') StrLowerSjis(out);
  return out;
}

bool EndsWithSeparator(std::string_view text, bool slashToo) {
  bool last = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (IsSjisPair(text, i)) {
      ++i;
      // A pair at the end is no separator, even when its trail byte is 5Ch.
      last = false;
    } else {
      last = b == '\\' || (slashToo && b == '/');
    }
  }
  return last;
}

bool HasSjisChar(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSjisPair(text, i)) {
      ++i;
    } else if (text[i] == c) {
      return true;
    }
  }
  return false;
}

std::string LastComponent(std::string_view path) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (IsSjisPair(path, i)) {
      ++i;
    } else if (b == '\\' || b == '/' || b == ':') {
      // The start moves past each separator, so a path ending in one gives an empty string and a
      // path without one comes back whole.
      cut = i + 1;
    }
  }
  return std::string(path.substr(cut));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  StrUpperSjis(out);
  return out;
}

}  // namespace zepra
