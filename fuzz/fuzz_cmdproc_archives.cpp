// zepracmd's own header walkers (the stand-ins read the archive a line
// names with them) on any bytes: the first byte picks LZH, ZIP or ARC. Each
// member's extent must lie inside the file, and the header rewrites the
// stand-ins make from it must not fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmdproc/arc_archive.h"
#include "cmdproc/lzh_archive.h"
#include "cmdproc/member_path.h"
#include "cmdproc/zip_archive.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t index) {
  std::fprintf(stderr, "%s (member %zu)\n", what, index);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  zepra::cmd::Bytes bytes(data + 1, data + size);
  std::string error;
  switch (data[0] % 3) {
    case 0: {
      zepra::cmd::LzhArchive archive;
      if (!zepra::cmd::ParseLzh(bytes, archive, error)) return 0;
      if (archive.firstHeader > archive.source->Size() || archive.archiveEnd > archive.source->Size())
        Fail("archive bounds outside the file", 0);
      for (std::size_t i = 0; i < archive.members.size(); ++i) {
        const auto& m = archive.members[i];
        if (m.start + m.headerLength > m.end) Fail("header runs past the member's end", i);
        if (!archive.truncated && m.end > archive.source->Size()) Fail("member past the end of the file", i);
        zepra::cmd::RefusalReason(m.path);
        m.DosPath();
        if (m.end <= archive.source->Size()) {
          zepra::cmd::PackedData packed;
          packed.method = "-lh5-";
          packed.data = {1, 2, 3};
          zepra::cmd::RepackedHeader(archive, m, packed);
        }
      }
      break;
    }
    case 1: {
      zepra::cmd::ZipArchive archive;
      if (!zepra::cmd::ParseZip(bytes, archive, error)) return 0;
      for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        zepra::cmd::RefusalReason(archive.entries[i].path);
        archive.entries[i].DosPath();
      }
      break;
    }
    default: {
      zepra::cmd::ArcArchive archive;
      if (!zepra::cmd::ParseArc(bytes, archive, error)) return 0;
      for (std::size_t i = 0; i < archive.members.size(); ++i) {
        const auto& m = archive.members[i];
        if (m.start + m.headerLength > m.end || m.end > archive.source->Size())
          Fail("member outside the file", i);
        zepra::cmd::ArcHeaderWithName(archive, m, "NEW.TXT");
      }
      break;
    }
  }
  return 0;
}
