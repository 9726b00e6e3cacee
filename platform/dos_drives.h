// The drive map and the per-drive current directories (DOS functions 19h,
// 0Eh, 47h, 3Bh), and the set-up of the whole DOS layer.
//
// Drive letters map onto host directories: ZEPRA_DRIVES ("C=/;H=/home/ann")
// or C=/ alone. The program also gets a private work drive (T:, or the
// highest free letter when the map names T) on a fresh host directory that
// is removed again at exit. Every drive keeps its own current directory; the
// host working directory follows the current drive's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::dos {

enum class DosLayerMode {
  Program,  // the program: drive map, private work drive, cwd from the host
  Child,    // zepracmd run by the program: the parent's drives and cwds
  Tool,     // zepra-catalog and tests: drive map and host cwd only
  Listing,  // zepra-catalog: as Tool, without the DOS environment (it runs nothing)
};

// False when the drive map is unusable or the work drive cannot be made; a
// message has gone to standard error.
bool InitDosLayer(DosLayerMode mode);
// Program mode: removes the private work directory. Safe to call twice.
void ShutdownDosLayer();

// The host environment plus what zepracmd needs to see the same drives,
// work drive and current directories, as "NAME=value" strings for execve.
std::vector<std::string> ChildEnvironment();

// Drive letters are 'A'..'Z' (either case accepted).
bool IsDriveMapped(char drive);
// The host directory a drive stands for ("/" or without trailing slash).
std::optional<std::string> DriveRoot(char drive);
// The private work drive's letter, or 0 when this run has none.
char WorkDriveLetter();
// Work drives of earlier runs that died (a crash, SIGKILL) beside this
// run's own, under the same parent directory: each whose marker file
// (markerDosPath, a path on this run's work drive: the same place in each)
// exists and is no longer locked by a living run is removed.
void RemoveDeadWorkDrives(std::string_view markerDosPath);
// Whether a DOS path (absolute or relative) lies on the private work
// drive: named with its letter, or reaching its directory through another
// drive (C=/ holds every host path), links followed as far as they exist.
bool OnPrivateWorkDrive(std::string_view dosPath);
// Replaces the drive map (tests; "C=/;D=/mnt/x" as in ZEPRA_DRIVES); the
// work drive stays. The current drive and directory come from the host
// working directory again, every other drive is at its root; the DOS
// environment is built again. False on a bad map.
bool SetDriveMap(std::string_view map);
// The map in ZEPRA_DRIVES form, work drive included.
std::string DriveMapText();

// Function 19h: the current drive letter (upper case).
char GetCurrentDrive();
// Function 0Eh: false when the drive is not mapped.
bool SelectDrive(char drive);
// Function 47h: the drive's current directory without drive and without
// leading backslash ("" at the root, "WORK\SUB" below it). nullopt when the
// drive is not mapped.
std::optional<std::string> GetCurrentDirectory(char drive);
// Function 3Bh: a DOS path (with or without drive, absolute or relative to
// that drive's current directory) naming an existing directory becomes that
// drive's current directory. Returns 0 or a DOS error code (3 path not
// found, 15 invalid drive).
int SetCurrentDirectory(std::string_view dosPath);

}  // namespace zepra::dos
