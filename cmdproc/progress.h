// The line a member gets as it is worked on, as the DOS archivers printed
// one per member. A member of a few megabytes or more shows a running
// percentage after its line while standard output is a terminal, redrawn in
// place; elsewhere (a file, a pipe, >nul) only the plain line is written.
#pragma once

#include <cstdint>
#include <string>

namespace zepra::cmd {

class MemberProgress {
 public:
  // Shows nothing yet for a small member or when standard output is no
  // terminal.
  MemberProgress(std::string cp932Line, std::uintmax_t size);
  ~MemberProgress();
  MemberProgress(const MemberProgress&) = delete;
  MemberProgress& operator=(const MemberProgress&) = delete;
  void Advance(std::uintmax_t bytes);
  // The member is out: its plain line.
  void Done();
  // It failed: a percentage on screen is ended with its line, so that the
  // message stands on a line of its own; nothing else is printed.
  void Failed();

  // From a member of this size on, the percentage is shown.
  static constexpr std::uintmax_t kShownFrom = 4 * 1024 * 1024;

 private:
  void Draw(bool force);
  std::string line_;
  std::uintmax_t size_, done_ = 0;
  int shown_ = -1;  // percentage on screen, -1 for none
  bool live_;
  bool finished_ = false;
};

// Adds to the member being written, if any (one at a time).
void AdvanceProgress(std::uintmax_t bytes);

}  // namespace zepra::cmd
