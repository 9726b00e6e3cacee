/*
 * Prints one line per member and, for a large one on a terminal, redraws it with a running
 * percentage. The constructor registers the object in a file-wide pointer, through which
 * AdvanceProgress reaches it. Done or Failed ends the line and clears that pointer; the destructor
 * counts as failure if neither was called.
 */
#include "cmdproc/progress.h"

#include <algorithm>
#include <cstdio>

#include "cmdproc/selection.h"

namespace zepra::cmd {

namespace {
MemberProgress* current = nullptr;
}

MemberProgress::MemberProgress(std::string cp932Line, std::uintmax_t size)
    : line_(MemberLinesShown() ? Printable(cp932Line) : std::string()),
      size_(size),
      live_(!line_.empty() && size >= kShownFrom && StdoutIsTerminal()) {
  current = this;
  if (live_) Draw(true);
}

MemberProgress::~MemberProgress() {
  if (!finished_) Failed();
  if (current == this) current = nullptr;
}

void MemberProgress::Advance(std::uintmax_t bytes) {
  done_ += bytes;
  if (live_) Draw(false);
}

void MemberProgress::Draw(bool force) {
  // The cap holds the figure at 100 when more bytes arrive than size_ announced; 6 MiB of 8 MiB
  // gives 75.
  int percent = size_ == 0 ? 100 : static_cast<int>(std::min<std::uintmax_t>(done_, size_) * 100 / size_);
  if (!force && percent == shown_) return;
  shown_ = percent;
  std::fprintf(stdout, "\r%s %3d%%", line_.c_str(), percent);
  std::fflush(stdout);
}

void MemberProgress::Done() {
  if (finished_) return;
  finished_ = true;
  // The percentage overwritten by blanks.
  if (shown_ >= 0) {
    // The five blanks cover the space, the three-wide number and the percent sign that Draw left.
    std::fprintf(stdout, "\r%s     \n", line_.c_str());
    std::fflush(stdout);
  } else if (!line_.empty()) {
    std::string text = line_ + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (StdoutIsTerminal()) std::fflush(stdout);
  }
  if (current == this) current = nullptr;
}

void MemberProgress::Failed() {
  if (finished_) return;
  finished_ = true;
  if (shown_ >= 0) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (current == this) current = nullptr;
}

void AdvanceProgress(std::uintmax_t bytes) {
  if (current) current->Advance(bytes);
}

}  // namespace zepra::cmd
