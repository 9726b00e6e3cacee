/*
 * Turns a typed path into an absolute one in two stages. FullPath settles the drive letter and,
 * unless the rest starts with a separator, puts that drive's current directory in front.
 * NormalisePath then resolves the joined text component by component, appending after the "C:"
 * already in the output.
 */
#include "picker/path_utils.h"

#include "platform/dos_drives.h"
#include "text/sjis.h"

namespace zepra {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsPair(std::string_view s, std::size_t i) {
  return IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
         IsSjisTrail(static_cast<unsigned char>(s[i + 1]));
}

// The last backslash of output standing as a single-byte character.
std::size_t LastSeparator(std::string_view output, std::size_t from) {
  // Scans forwards, because a 5Ch byte seen from the end could be the second half of a pair.
  std::size_t found = std::string_view::npos;
  for (std::size_t i = from; i < output.size(); ++i) {
    if (IsPair(output, i)) {
      ++i;
      continue;
    }
    if (output[i] == '\\') found = i;
  }
  return found;
}

}  // namespace

bool CurrentDirOf(char letter, std::string& output) {
  output = "\\";
  auto dir = dos::GetCurrentDirectory(letter);
  if (!dir) return false;
  FixE5Marker(*dir);
  if (!dir->empty()) {
    output += *dir;
    output += '\\';
  }
  return true;
}

void NormalisePath(std::string_view path, std::string& output) {
  const std::size_t base = output.size();
  std::size_t i = 0;
  while (i < path.size()) {
    // Takes one separator only, so a trailing one yields an empty component and "\A\" keeps its
    // final backslash.
    if (IsSeparator(path[i])) ++i;
    std::string component;
    while (i < path.size()) {
      if (IsPair(path, i)) {
        component += path[i];
        component += path[i + 1];
        i += 2;
        continue;
      }
      if (IsSeparator(path[i])) break;
      char c = path[i++];
      // Pairs were copied whole above, so trail bytes in the a-z range are not changed.
      component += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    if (component == ".") continue;
    if (component == "..") {
      std::size_t cut = LastSeparator(output, base);
      // Drops the separator too: "\A\B\..\C" shrinks to "\A", then becomes "\A\C".
      if (cut != std::string::npos) output.resize(cut);
      continue;
    }
    output += '\\';
    output += component;
  }
  if (output.size() == base) output += '\\';
}

std::string FullPath(std::string_view input) {
  char letter;
  std::string_view rest = input;
  if (input.size() >= 2 && input[1] == ':') {
    letter = input[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
    rest.remove_prefix(2);
  } else {
    letter = dos::GetCurrentDrive();
  }
  std::string pathPart;
  if (rest.empty() || !IsSeparator(rest[0])) {
    if (!CurrentDirOf(letter, pathPart)) return {};
    // For "C:" alone, "\DIR\" becomes "\DIR"; the root's single backslash stays.
    if (rest.empty() && pathPart.size() > 1) pathPart.pop_back();
    pathPart += rest;
  } else {
    pathPart.assign(rest);
  }
  std::string output;
  output += letter;
  output += ':';
  NormalisePath(pathPart, output);
  return output;
}

}  // namespace zepra
