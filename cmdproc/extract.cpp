#include "cmdproc/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "cmdproc/host_exec.h"
#include "cmdproc/member_path.h"
#include "cmdproc/selection.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

bool IsUnder(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

// A fresh file beside the target, which rename makes the target. Whatever
// had its name goes first and the file is made exclusively, so the decoders
// never write through a link someone left in the destination.
bool TempBeside(const fs::path& target, fs::path& temp, std::string& error) {
  temp = target;
  temp += ".zepracmd-part";
  std::error_code ec;
  fs::remove(temp, ec);
  std::FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) {
    error = "cannot create file";
    return false;
  }
  std::fclose(f);
  return true;
}

// A decoder that ran out of space may still have ended well: only a copy of
// the member's full size becomes the target.
bool FinishFile(const fs::path& temp, const std::string& target, std::int64_t mtime, std::uintmax_t expectedSize,
                std::string& error) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(temp, ec);
  if (ec || size != expectedSize) {
    fs::remove(temp, ec);
    error = "cannot write (disk full?)";
    return false;
  }
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    fs::remove(temp, ec);
    error = "a directory of that name exists";
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    error = "cannot write: " + ec.message();
    return false;
  }
  SetHostMtime(target, mtime);
  return true;
}

// Copies the current entry's data to out; false with error on a decoding
// failure (bad CRC, unsupported method).
bool CopyData(archive* a, std::ofstream& out, std::string& error) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return true;
    if (rc != ARCHIVE_OK) {
      const char* why = archive_error_string(a);
      error = why ? why : "cannot decode";
      return false;
    }
    if (offset > written) {
      // A hole in sparse data: zeros.
      std::string zeros(static_cast<std::size_t>(offset - written), '\0');
      out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      written = offset;
    }
    out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    written += static_cast<la_int64_t>(size);
    if (!out) {
      error = "cannot write";
      return false;
    }
  }
}

bool DecodeWithLibarchive(const Bytes& one, const fs::path& temp, std::string& error) {
  ArchiveReader a(archive_read_new());
  archive_read_support_format_lha(a.get());
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(a.get(), one.data(), one.size()) != ARCHIVE_OK ||
      archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN) {
    const char* why = archive_error_string(a.get());
    error = why && *why ? why : "Unrecognized archive format";
    return false;
  }
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot create file";
    return false;
  }
  if (!CopyData(a.get(), out, error)) return false;
  // What is still buffered can fail here too.
  out.close();
  if (!out) error = "cannot write";
  return static_cast<bool>(out);
}

bool DecodeWithLhasa(const Bytes& one, const fs::path& temp, std::string& error) {
  if (FindHostProgram("lhasa").empty()) {
    error = "this method needs lhasa (Debian package lhasa)";
    return false;
  }
  TempDir work;
  std::string single = (work.path() / "ONE.LZH").string();
  if (!work.ok() || !WriteHostFileReplacing(single, one)) {
    error = "cannot write a temporary file";
    return false;
  }
  SpawnOptions options;
  options.stdoutPath = temp.string();
  options.cwd = work.path().string();
  SpawnResult r = Spawn({"lhasa", "pq", single}, options);
  if (r.status != 0) {
    error = "cannot decode (lhasa failed)";
    return false;
  }
  return true;
}

}  // namespace

bool BeginExtraction(std::string_view tool, const std::vector<std::string>& names, const std::string& destination,
                     std::vector<std::string>& patterns, Destination& dest) {
  std::string error;
  if (!ExpandPatterns(names.empty() ? std::vector<std::string>{"*.*"} : names, patterns, error)) {
    Complain(tool, error);
    return false;
  }
  if (!dest.Open(destination.empty() ? "." : destination, error)) {
    Complain(tool, destination + ": " + error);
    return false;
  }
  return true;
}

bool Destination::Open(std::string_view destDos, std::string& error) {
  dos_ = AbsoluteDosPath(destDos);
  std::string host = dos::HostPath(dos_);
  if (host.empty()) {
    error = "drive not available";
    return false;
  }
  std::error_code ec;
  fs::create_directories(host, ec);
  root_ = fs::canonical(host, ec);
  if (ec || !fs::is_directory(root_)) {
    error = "cannot use the destination directory";
    return false;
  }
  return true;
}

bool Destination::Inside(const fs::path& hostPath) const {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(hostPath, ec);
  return !ec && IsUnder(root_, real);
}

std::string Destination::Prepare(const std::vector<std::string>& components, std::string& error) {
  std::string host = dos::HostPath(JoinDosPath(dos_, DosForm(components)));
  if (host.empty()) {
    error = "drive not available";
    return {};
  }
  fs::path target(host);
  std::error_code ec;
  fs::path parent = target.parent_path();
  // Every directory on the way must be a real place inside the
  // destination, also when an earlier member or the user left a link there.
  if (!Inside(parent)) {
    error = "leads outside the destination";
    return {};
  }
  fs::create_directories(parent, ec);
  if (ec || !Inside(parent)) {
    error = ec ? "cannot make directory: " + ec.message() : "leads outside the destination";
    return {};
  }
  return host;
}

bool Destination::MakeDirectory(const std::vector<std::string>& components, std::string& error) {
  std::string host = Prepare(components, error);
  if (host.empty()) return false;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(host, ec))) {
    error = "a link of that name exists";
    return false;
  }
  fs::create_directory(host, ec);
  if (!fs::is_directory(host, ec)) {
    error = "cannot make directory";
    return false;
  }
  return true;
}

bool ExtractLzhMember(const LzhArchive& archive, const LzhMember& member, const std::string& hostPath,
                      std::string& error) {
  // The member's data alone behind a plain header of our own: libarchive
  // sees one member named "M", so neither its name decoding nor anything
  // else in the original header plays a part; the method, sizes and CRC it
  // checks against are the member's.
  PackedData packed;
  packed.method = member.method;
  packed.originalSize = member.originalSize;
  packed.crc = member.crc;
  packed.mtime = member.mtime;
  packed.data.assign(archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start + member.headerLength),
                     archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.end));
  Bytes one = NewLevel2Header("M", packed);
  one.insert(one.end(), packed.data.begin(), packed.data.end());
  one.push_back(0);
  fs::path temp;
  if (!TempBeside(hostPath, temp, error)) return false;
  if (!DecodeWithLibarchive(one, temp, error)) {
    std::error_code ec;
    fs::remove(temp, ec);
    // Methods libarchive lacks (-lh1-, -lzs-, -lz4-, -lz5-, ...) go to lhasa,
    // which sees the same one-member archive and prints the data.
    if (!error.starts_with("Unsupported") && !error.starts_with("Unrecognized")) return false;
    if (!DecodeWithLhasa(one, temp, error)) {
      fs::remove(temp, ec);
      return false;
    }
  }
  return FinishFile(temp, hostPath, member.mtime, member.originalSize, error);
}

bool ExtractArcMember(const ArcArchive& archive, const ArcMember& member, const std::string& hostPath,
                      std::string& error) {
  TempDir work;
  if (!work.ok()) {
    error = "cannot make a temporary directory";
    return false;
  }
  // The member alone under a plain name, so that no tool's name matching or
  // case rules come into play.
  Bytes one = ArcHeaderWithName(archive, member, "M");
  one.insert(one.end(), archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.start + member.headerLength),
             archive.bytes.begin() + static_cast<std::ptrdiff_t>(member.end));
  one.push_back(0x1A);
  one.push_back(0);
  std::string single = (work.path() / "ONE.ARC").string();
  if (!WriteHostFileReplacing(single, one)) {
    error = "cannot write a temporary file";
    return false;
  }
  fs::path temp;
  if (!TempBeside(hostPath, temp, error)) return false;
  SpawnOptions options;
  options.stdoutPath = temp.string();
  options.cwd = work.path().string();
  bool useArc = FindHostProgram("nomarch").empty();
  std::error_code ec;
  if (useArc && FindHostProgram("arc").empty()) {
    fs::remove(temp, ec);
    error = "nomarch is not installed (Debian package nomarch)";
    return false;
  }
  SpawnResult r = useArc ? Spawn({"arc", "p", single}, options) : Spawn({"nomarch", "-p", single}, options);
  if (r.status != 0) {
    fs::remove(temp, ec);
    error = "the decoder failed";
    return false;
  }
  if (useArc) {
    // arc p ends what it prints with a form feed of its own.
    std::uintmax_t size = fs::file_size(temp, ec);
    if (!ec && size > 0) fs::resize_file(temp, size - 1, ec);
  }
  return FinishFile(temp, hostPath, UnixFromDos(member.dosDate, member.dosTime), member.originalSize, error);
}

void ExtractZipEntries(const std::string& hostArchive, const ZipArchive& zip, const std::vector<ZipJob>& jobs,
                       std::vector<std::pair<std::size_t, std::string>>& failed) {
  ArchiveReader a(archive_read_new());
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), hostArchive.c_str(), 65536) != ARCHIVE_OK) {
    std::string why = archive_error_string(a.get()) ? archive_error_string(a.get()) : "cannot read";
    for (std::size_t j = 0; j < jobs.size(); ++j) failed.emplace_back(j, why);
    return;
  }
  // The seekable reader walks the entries in local-header order, as the
  // entries list is sorted.
  std::vector<std::vector<std::size_t>> wanted(zip.entries.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].index < wanted.size()) wanted[jobs[j].index].push_back(j);
  }
  std::vector<bool> done(jobs.size(), false);
  archive_entry* entry = nullptr;
  for (std::size_t index = 0; index < zip.entries.size(); ++index) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) break;
    for (std::size_t j : wanted[index]) {
      std::string error;
      const ZipEntry& e = zip.entries[index];
      if (archive_entry_filetype(entry) == AE_IFLNK) {
        failed.emplace_back(j, "refused (link)");
        done[j] = true;
        continue;
      }
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) != static_cast<la_int64_t>(e.uncompressedSize)) {
        failed.emplace_back(j, "directory and data do not agree");
        done[j] = true;
        continue;
      }
      fs::path temp;
      bool ok = TempBeside(jobs[j].hostPath, temp, error);
      if (ok) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        ok = out && CopyData(a.get(), out, error);
        out.close();
        if (ok && !out) ok = false;
        if (!ok && error.empty()) error = "cannot write";
      }
      if (ok) ok = FinishFile(temp, jobs[j].hostPath, UnixFromDos(e.dosDate, e.dosTime), e.uncompressedSize, error);
      if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        failed.emplace_back(j, error);
      }
      done[j] = true;
    }
  }
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (!done[j]) failed.emplace_back(j, "not found by the decoder");
  }
}

}  // namespace zepra::cmd
