// The six archive commands from the list: what they ask, the archiver
// lines they build for the level's kind, and what follows the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_loop.h"
#include "catalog/member_table.h"
#include "listui/loop_state.h"

namespace zepra {

// Carries out the command of the key on the current member or the tagged
// ones and tells the loop what comes next. With childEmptied set, Delete is
// the automatic delete of an emptied nested archive: no question, quiet,
// and -n2 for LZH.
LoopStep DoOperation(Operation key);

// What the operations leave to the nesting code; empty: the program ends as
// at level 0.
struct OperationHooks {
  // The re-read after a Delete or Edit found no member above level 0;
  // deletedAll: a Delete took every member, so the level may be empty.
  std::function<LoopStep(bool deletedAll)> dropEmptiedLevel;
};
extern OperationHooks operationHooks;

// Sets the main loop's archive command to DoOperation, and its delete of an
// emptied nested archive to the automatic Delete.
void InstallOperations();

// The member as the command lines name it: stored directory and full name
// (ARC: the name).
std::string CommandLineName(ArchiveKind kind, int index, std::string_view archivePath,
                            const MemberTable& table = memberTable);

// The other members of the table that a command line naming member index
// (as path) would name too: LZH and ZIP members whose stored names are the
// same bytes (the stand-ins take the member a name equals byte for byte, so
// case twins are two), ARC members whose names differ only in case. An
// operation on one of two same-named members is refused rather than
// carried out on the other.
std::vector<int> MembersNamedAlike(int index, std::string_view path);

// "同じ名前の格納ファイルがあります." (the refusal's text).
extern const std::string_view kSameNamedMember;

// A stored name the extraction refuses: absolute, with a drive, or with a
// ".." component.
bool IsRefusedMemberName(std::string_view storedName);

// A name that the command line cannot carry as one name of that one
// member: a double quote, wildcards, control bytes, a leading '@', a
// trailing ">nul" (a redirection to the command processor). Blanks are
// carried in double quotes (LineWord). In a list file (one name a line)
// only '"', wildcards, control bytes and blanks at either end matter.
bool CannotBeNamed(std::string_view name, bool inListFile);

// A name or path as one word of a command line: in double quotes when it
// holds a blank, else as it stands, so that every other line stays byte for
// byte.
std::string LineWord(std::string_view text);

}  // namespace zepra
