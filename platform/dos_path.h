// DOS paths (drive letter, ':', '\\'-separated code page 932 components,
// case-insensitive) to host paths and back, through the drive map.
#pragma once

#include <string>
#include <string_view>

namespace zepra::dos {

// The host path a DOS path names: existing entries are matched without regard
// to ASCII case; missing components get their host name by the name rule.
// Empty when the drive is not mapped.
std::string HostPath(std::string_view dosPath);

// The DOS path of a host path (absolute or relative to the host working
// directory); empty when no drive holds it.
std::string DosPathOf(std::string_view hostPath);

// The name rule, both ways: host entry name <-> DOS name.
std::string DosNameOf(std::string_view hostName);
std::string HostNameFor(std::string_view dosName);

// A name stored as UTF-8 (ZIP bit 11, Unicode Path field) in code page 932,
// character by character: what CP932 lacks, and every invalid byte, becomes
// the placeholder "\x81\xA6" (a geta mark). The readers and the stand-ins
// both use this, so a listed name always names the same member.
inline constexpr std::string_view kNamePlaceholder = "\x81\xA6";
std::string Cp932FromUnicodeName(std::string_view utf8);

}  // namespace zepra::dos
