/*
 * Supplies archive bytes by offset from a file, from memory or from a chain of pieces, and feeds
 * any such source to libarchive. The sources share one rule: ReadAt returns how many bytes it
 * delivered, and fewer than asked means the end or a failed read. Splice and ReaderFeed keep
 * references to the sources they are given, so those must outlive them.
 */
#include "cmdproc/archive_file.h"

#include <archive.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zepra::cmd {

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ArchiveFile::Open(const std::string& hostPath, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  // Not blocking: a FIFO under the name must not hang the open.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOENT ? "not found" : "cannot open");
  struct stat st {};
  // Tested on the open descriptor, so the name cannot come to mean another file in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not a regular file");
  }
  // The former file is given up only once the new one has passed, so a failed Open leaves the
  // object as it was.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  buffer_.resize(kBuffer);
  // Empties the buffer window; otherwise bytes of the former file would answer reads of the new
  // one.
  bufferLength_ = 0;
  return true;
}

std::size_t ArchiveFile::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
  if (fd_ < 0 || offset >= size_) return 0;
  // The size noted at Open is the limit, and the test above keeps the subtraction from wrapping.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    // With bytes 0 to 65535 buffered, a read of 10 at 65530 copies 6 here, refills from 65536 and
    // copies the other 4 on the next pass.
    if (at >= bufferStart_ && at < bufferStart_ + bufferLength_) {
      const std::size_t from = static_cast<std::size_t>(at - bufferStart_);
      const std::size_t n = std::min(count - done, bufferLength_ - from);
      std::memcpy(dst + done, buffer_.data() + from, n);
      done += n;
      continue;
    }
    // Large reads go straight to the caller; small ones fill the buffer,
    // so the fields of one header cost one system call.
    const bool direct = count - done >= kBuffer;
    unsigned char* into = direct ? dst + done : buffer_.data();
    const std::size_t want = direct ? count - done : kBuffer;
    ssize_t n = ::pread(fd_, into, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A direct read leaves the buffer and its window untouched, so they still match each other.
    if (direct) {
      done += static_cast<std::size_t>(n);
    } else {
      bufferStart_ = at;
      bufferLength_ = static_cast<std::size_t>(n);
    }
  }
  return done;
}

std::size_t OwnedBytes::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
  return MemorySource(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
}

Bytes ReadRange(ByteSource& in, std::uint64_t from, std::uint64_t to) {
  Bytes out(static_cast<std::size_t>(to > from ? to - from : 0));
  // Cut to what was really read; a caller can spot a short read by the size.
  out.resize(in.ReadAt(from, out.data(), out.size()));
  return out;
}

void Splice::Add(Bytes bytes) {
  Piece p;
  // Each piece starts where the stream ended so far. This keeps pieces_ sorted and without gaps,
  // as the binary search in ReadAt needs.
  p.at = size_;
  p.length = bytes.size();
  p.own = std::move(bytes);
  size_ += p.length;
  pieces_.push_back(std::move(p));
}

void Splice::AddRange(ByteSource& in, std::uint64_t offset, std::uint64_t length) {
  Piece p;
  p.at = size_;
  p.length = length;
  // Only the address is kept and nothing is read yet; the source is asked when the stream is.
  p.source = &in;
  p.offset = offset;
  size_ += length;
  pieces_.push_back(std::move(p));
}

std::size_t Splice::ReadAt(std::uint64_t offset, void* out, std::size_t count) {
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  // Finds the first piece starting after offset; the one before it holds the byte. With pieces of
  // 30 and 100 bytes, offset 40 lands 10 bytes into the second, and a read of 100 returns 90.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                             [](std::uint64_t o, const Piece& p) { return o < p.at; });
  if (it == pieces_.begin()) return 0;
  for (--it; it != pieces_.end() && done < count; ++it) {
    const std::uint64_t at = offset + done;
    // Passes over empty pieces, and over the last piece when offset lies past the end.
    if (at >= it->at + it->length) continue;
    const std::uint64_t inside = at - it->at;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, it->length - inside));
    std::size_t got = 0;
    if (it->source) {
      got = it->source->ReadAt(it->offset + inside, dst + done, n);
    } else {
      std::memcpy(dst + done, it->own.data() + inside, n);
      got = n;
    }
    done += got;
    // Going on after a short piece would put the next piece's bytes at the wrong place.
    if (got < n) break;
  }
  return done;
}

bool Splice::WriteTo(const std::string& hostPath) const {
  // O_EXCL refuses an existing file, so the unlink after a failure removes only a file made here.
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  Bytes chunk(1 << 20);
  bool ok = true;
  auto* self = const_cast<Splice*>(this);
  for (std::uint64_t at = 0; ok && at < size_;) {
    const std::size_t n = self->ReadAt(at, chunk.data(), chunk.size());
    // Getting no bytes before size_ is reached is a failure; without this test the loop would
    // never end.
    ok = n > 0 && WriteAll(fd, chunk.data(), n) == 0;
    at += n;
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(hostPath.c_str());
  return ok;
}

// Hands out chunk_ itself, valid until the next call overwrites it. A count of 0 tells libarchive
// that the data has ended.
ssize_t ReaderFeed::Read(archive*, void* self, const void** buffer) {
  auto* f = static_cast<ReaderFeed*>(self);
  const std::size_t n = f->in_.ReadAt(f->position_, f->chunk_.data(), f->chunk_.size());
  f->position_ += n;
  *buffer = f->chunk_.data();
  return static_cast<ssize_t>(n);
}

std::int64_t ReaderFeed::Skip(archive*, void* self, std::int64_t request) {
  auto* f = static_cast<ReaderFeed*>(self);
  const std::uint64_t size = f->in_.Size();
  const std::uint64_t left = f->position_ < size ? size - f->position_ : 0;
  // A negative request counts as 0 and a long one stops at the end; libarchive is told the
  // distance really skipped.
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(request, 0)), left);
  f->position_ += n;
  return static_cast<std::int64_t>(n);
}

std::int64_t ReaderFeed::Seek(archive*, void* self, std::int64_t offset, int whence) {
  auto* f = static_cast<ReaderFeed*>(self);
  const auto size = static_cast<std::int64_t>(f->in_.Size());
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(f->position_) : size;
  const std::int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  // A target past the end becomes the end, while one before the start is fatal.
  f->position_ = static_cast<std::uint64_t>(std::min(to, size));
  return static_cast<std::int64_t>(f->position_);
}

int ReaderFeed::Open(archive* a) {
  // Starts from the first byte again, so one feed can serve a second reader after the first.
  position_ = 0;
  archive_read_set_callback_data(a, this);
  archive_read_set_read_callback(a, Read);
  archive_read_set_skip_callback(a, Skip);
  archive_read_set_seek_callback(a, Seek);
  return archive_read_open1(a);
}

}  // namespace zepra::cmd
