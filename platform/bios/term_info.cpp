/*
 * Wraps the process-wide terminfo description: it has to be loaded before the look-ups, which turn
 * terminfo's markers for a missing string or flag into null or false.
 */
#include "platform/bios/term_info.h"

#include <curses.h>
#include <term.h>

namespace zepra::bios {

bool LoadTermInfo(int fd) {
  int err = 0;
  return setupterm(nullptr, fd, &err) == OK;
}

void FreeTermInfo() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

int TermInfoNumber(const char* name) { return tigetnum(const_cast<char*>(name)); }

bool TermInfoFlag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

const char* TermInfoString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  // tigetstr gives -1 for a name that is no string capability.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

}  // namespace zepra::bios
