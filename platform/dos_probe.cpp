/*
 * Answers with a fixed DOS version and lead-byte table until an override replaces one; overrides
 * are process-wide, independent of each other, and stay until ClearProbeOverrides drops both.
 */
#include "platform/dos_probe.h"

#include <optional>

namespace zepra::dos {
namespace {
std::optional<DosVersion> versionOverride;
std::optional<LeadByteRanges> tableOverride;
}  // namespace

DosVersion GetDosVersion() { return versionOverride.value_or(DosVersion{}); }

LeadByteRanges GetDbcsLeadTable() {
  // An empty table still counts as an override.
  if (tableOverride) return *tableOverride;
  return {{0x81, 0x9F}, {0xE0, 0xFC}};
}

bool IsShiftJisLeadTable(const LeadByteRanges& table) {
  return table == LeadByteRanges{{0x81, 0x9F}, {0xE0, 0xFC}};
}

void OverrideDosVersion(DosVersion version) { versionOverride = version; }
void OverrideDbcsLeadTable(LeadByteRanges table) { tableOverride = std::move(table); }
void ClearProbeOverrides() {
  versionOverride.reset();
  tableOverride.reset();
}

}  // namespace zepra::dos
