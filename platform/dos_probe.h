// The DOS version (function 30h) and the DBCS lead-byte table (function
// 6300h). Here they are always DOS 6 with the Shift-JIS ranges; tests may
// replace them to reach the refusals at start-up.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zepra::dos {

struct DosVersion {
  int major = 6;
  int minor = 0;
};
DosVersion GetDosVersion();

// Pairs of first and last lead byte, as the DOS table lists them.
using LeadByteRanges = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
LeadByteRanges GetDbcsLeadTable();
// True when the table is exactly {81h-9Fh, E0h-FCh}.
bool IsShiftJisLeadTable(const LeadByteRanges& table);

void OverrideDosVersion(DosVersion version);
void OverrideDbcsLeadTable(LeadByteRanges table);
void ClearProbeOverrides();

}  // namespace zepra::dos
