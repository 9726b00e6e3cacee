// DOS paths (drive letter, ':', '\\'-separated code page 932 components,
// case-insensitive) to host paths and back, through the drive map.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zepra::dos {

// The host path a DOS path names: existing entries are matched without regard
// to ASCII case; missing components get their host name by the name rule.
// Empty when the drive is not mapped.
std::string HostPath(std::string_view dosPath);

// The DOS path of a host path (absolute or relative to the host working
// directory); empty when no drive holds it.
std::string DosPathOf(std::string_view hostPath);

// A path typed at a prompt, as the line to an archiver should carry it: as
// typed, unless it is a host path ("/home/ann/Foo") whose DOS reading would
// reach a case twin of what it names; then the DOS path of the entries it
// names (with their mangled names).
std::string ExactDosPath(std::string_view typed);

// The name rule, both ways: host entry name <-> DOS name.
std::string DosNameOf(std::string_view hostName);
std::string HostNameFor(std::string_view dosName);

// The DOS names the entries of one directory have. DOS names are case-blind,
// so entries whose names collide without regard to case (Foo and FOO, or
// names that convert to the same code page 932 bytes) are told apart: the
// first in byte order of its host name keeps its own, each other gets a
// mangled name ("Foo~3A2F", "a~01C4.lzh") that no entry has, the same from
// run to run. The result is in the order of hostNames ("." and ".." stay).
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);
// Which of a directory's entries (host names, "." and ".." left out) the DOS
// name component dosName names, without regard to case: of the entries with
// that plain DOS name the first in byte order, else the one whose mangled
// name it is. npos when none: the name is free, and a new entry gets
// HostNameFor(dosName). The drive layer and the stand-ins decide by this.
std::size_t EntryNamedBy(const std::vector<std::string>& hostNames, std::string_view dosName);
// EntryNamedBy for many look-ups in one directory (an extraction of many
// members): the entries indexed once by their plain DOS names, and entries
// added as they are made.
class EntryIndex {
 public:
  EntryIndex() = default;
  explicit EntryIndex(std::vector<std::string> hostNames);
  // As EntryNamedBy(names(), dosName).
  std::size_t Find(std::string_view dosName) const;
  // A new entry's host name; its index.
  std::size_t Add(std::string hostName);
  const std::vector<std::string>& names() const { return names_; }

 private:
  void Index(std::size_t i);
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> first_;  // plain key -> first entry in byte order
};
// The DOS name of hostNames[i] among its directory's entries.
std::string DosNameAmong(const std::vector<std::string>& hostNames, std::size_t i);
// A mangled name has this mark before its four hex digits.
inline constexpr char kMangleMark = '~';

// The entries of a host directory with their DOS names, unsorted; empty
// when it cannot be read.
struct DosDirEntry {
  std::string hostName;
  std::string dosName;
};
std::vector<DosDirEntry> ReadDosDirectory(std::string_view hostDir);

// The DOS name of the entry hostName of hostDir (by the rules above), or
// the plain name rule when there is no such entry.
std::string DosNameIn(std::string_view hostDir, std::string_view hostName);

// A name stored as UTF-8 (ZIP bit 11, Unicode Path field) in code page 932,
// character by character: what CP932 lacks, and every invalid byte, becomes
// the placeholder "\x81\xA6" (a geta mark). The readers and the stand-ins
// both use this, so a listed name always names the same member.
inline constexpr std::string_view kNamePlaceholder = "\x81\xA6";
std::string Cp932FromUnicodeName(std::string_view utf8);

// A DOS name as the screen can show it in code page 932. A name kept as the
// host's raw bytes (UTF-8 with a character CP932 lacks, such as "caf\xC3\xA9")
// is shown as Cp932FromUnicodeName shows it, other bytes that are no CP932
// text and control bytes (a tab) as the placeholder; every other name as it
// is. For the eye only: paths keep the DOS name itself.
std::string ShownName(std::string_view dosName);

}  // namespace zepra::dos
