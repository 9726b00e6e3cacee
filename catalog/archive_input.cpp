/*
 * Serves reads from one buffered window of the file, kept in bufferStart_ and bufferLength_.
 * Moving position_ touches no file; Read copies what the window holds and calls Fill once
 * position_ lies outside it.
 */
#include "catalog/archive_input.h"

#include <algorithm>
#include <cstring>

#include "platform/signals.h"

namespace zepra::catalog_detail {

ArchiveInput::ArchiveInput(std::string_view dosPath, std::size_t bufferSize)
    : file_(dos::File::OpenRegular(dosPath)) {
  if (file_.IsOpen()) {
    size_ = std::max<std::int64_t>(file_.Size(), 0);
    buffer_.resize(std::max<std::size_t>(bufferSize, 64));
  }
}

bool ArchiveInput::Fill() {
  // Ending here for positions at or past the size also keeps the signed cast for Seek in range.
  if (!file_.IsOpen() || position_ >= static_cast<std::uint64_t>(size_)) return false;
  // A long read (a large archive, a slow disk) still ends at SIGTERM/SIGHUP.
  dos::RunPendingTermination();
  // Continue the file where the buffer ends, or seek when the reader moved
  // elsewhere.
  if (position_ != bufferStart_ + bufferLength_ || bufferLength_ == 0) {
    if (file_.Seek(static_cast<std::int64_t>(position_)) < 0) return false;
  }
  std::int64_t n = file_.Read(buffer_.data(), buffer_.size());
  // A failed read leaves an empty window, which makes the next Fill seek again.
  bufferStart_ = position_;
  bufferLength_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  return bufferLength_ > 0;
}

std::size_t ArchiveInput::Read(void* out, std::size_t count) {
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
      if (!Fill()) break;
    }
    std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
    // With a 16384-byte window at 0, ten bytes from 16380 come as 4, then 6 after a refill.
    std::size_t n = std::min(count - done, bufferLength_ - at);
    std::memcpy(dst + done, buffer_.data() + at, n);
    done += n;
    position_ += n;
  }
  return done;
}

int ArchiveInput::Get() {
  unsigned char b = 0;
  return Read(&b, 1) == 1 ? b : -1;
}

}  // namespace zepra::catalog_detail
