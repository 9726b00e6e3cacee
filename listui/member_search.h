// Finding a member by name: an incremental search typed on row 2 that moves
// the cursor as the text grows, and the repeat of the last text either way.
// A member matches when its list name or its full stored name (directory
// included) contains the text, without regard to ASCII case; "/" and "\"
// are the same separator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/member_table.h"

namespace zepra {

// The full stored name of a row of memberTable, directory included, read
// from the current level's archive (ARC: the name alone).
std::string StoredNameOfRow(int row);

// The full stored name of a row of memberTable, directory included.
using StoredNameOf = std::function<std::string(int row)>;

// The stored names of the rows, each looked up once while its row stays the
// same member (a re-read or a sort makes it look again).
class StoredNames {
 public:
  explicit StoredNames(StoredNameOf lookUp) : lookUp_(std::move(lookUp)) {}
  const std::string& At(int row);
  // A new level or archive: nothing of the last one is kept.
  void Forget() { rows_.clear(); }

 private:
  struct Row {
    std::string listName;
    std::int64_t headerStart = -1;
    std::string stored;
    bool known = false;
  };
  StoredNameOf lookUp_;
  std::vector<Row> rows_;
};

// The text of the last search, for the repeats; lives for the whole run.
extern std::string rememberedMemberSearch;

// Does the member match the text?
bool MemberMatches(const MemberEntry& entry, std::string_view storedName, std::string_view text);

// What ended the typed search: a key for the main loop to dispatch (scan 0
// when Enter or Esc ended it).
struct SearchEndKey {
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
};

// The incremental search over n members: each change of the text moves the
// cursor to the first member from the starting one on that matches; Enter
// keeps it there, Esc puts it back where it was, any other key that is not
// text keeps it and is handed back.
SearchEndKey SearchMemberNames(int n, StoredNames& names);

// The next (or previous) member after the cursor that matches the last
// text, round the end of the list. With no match the search line says so
// until the next key, which is handed back unless it is Esc; with none typed
// yet nothing happens.
SearchEndKey SearchMemberAgain(int n, bool backward, StoredNames& names);

}  // namespace zepra
