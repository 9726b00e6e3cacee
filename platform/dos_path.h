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

}  // namespace zepra::dos
