// The few terminfo look-ups the terminal console needs (kept apart: the
// terminfo header defines macros such as `columns` and `lines`).
#pragma once

namespace zepra::bios {

// Loads the description of $TERM for the terminal on fd; false without one.
bool LoadTermInfo(int fd);
void FreeTermInfo();
int TermInfoNumber(const char* name);   // -1 when absent
bool TermInfoFlag(const char* name);
const char* TermInfoString(const char* name);  // nullptr when absent

class KeyDecoder;
// The keys the loaded description names, as the terminal console reads
// them.
void AddTerminfoKeys(KeyDecoder& decoder);

}  // namespace zepra::bios
