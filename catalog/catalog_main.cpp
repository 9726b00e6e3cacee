// zepra-catalog ARCHIVE: the member table of one archive as plain text, for
// tests, scripts and people.
//
//   zepra-catalog [--lzh|--zip|--arc] [--utf8] ARCHIVE
//
// prints "count=<reader result> size=<archive size> error=<error box or ->",
// then one tab-separated line per row: name, original size, packed size,
// date, time, method (9 characters), CRC, header offset, stored directory.
// Names and directories are the stored bytes (code page 932), or UTF-8 with
// --utf8.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/archive_input.h"
#include "catalog/reader_hooks.h"
#include "catalog/readers.h"
#include "platform/dos_console.h"
#include "platform/dos_path.h"
#include "text/sjis.h"
#include "platform/dos_drives.h"

namespace {

enum class Format { Lzh, Zip, Arc };

constexpr const char* kUsageLine = "usage: zepra-catalog [--lzh|--zip|--arc] [--utf8] ARCHIVE\n";

constexpr const char* kHelp =
    "Usage: zepra-catalog [--lzh|--zip|--arc] [--utf8] ARCHIVE\n"
    "       zepra-catalog --help | --version\n"
    "\n"
    "Lists the members of an LZH, ZIP or ARC archive as ZEPRA reads them. The\n"
    "first line is \"count=N size=BYTES error=E\" (N the reader's result, -1 when\n"
    "the archive cannot be opened; E the number of the error box ZEPRA would\n"
    "show, or -); then one line per member, tab-separated: name, original size,\n"
    "packed size, date, time, method, CRC, header offset, stored directory.\n"
    "\n"
    "  --lzh, --zip, --arc  read the archive as that format (default: by the\n"
    "                       name: .ARC, else .ZIP, else LZH)\n"
    "  --utf8               names and directories in UTF-8 (default: the stored\n"
    "                       bytes, code page 932); what does not convert is ?\n"
    "  --help, --version    print this text or the version\n"
    "\n"
    "Exit status: 0 when the listing was printed (also for count=-1), 1 for a\n"
    "bad command line or a path on no drive of ZEPRA_DRIVES.\n"
    "Output format and examples: man zepra-catalog\n";

int Usage() {
  std::fputs(kUsageLine, stderr);
  return 1;
}

int PrintAndExit(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

// The load step's rule: by substring of the upper-cased file name (never a
// folder's).
Format FormatOfPath(std::string path) {
  zepra::StrUpperSjis(path);
  const std::string name = zepra::LastComponent(path);
  if (name.find(".ARC") != std::string::npos) return Format::Arc;
  if (name.find(".ZIP") != std::string::npos) return Format::Zip;
  return Format::Lzh;
}

}  // namespace

int main(int argc, char** argv) {
  std::string hostPath;
  bool forced = false;
  bool utf8 = false;
  Format format = Format::Lzh;
  if (argc == 2 && std::string_view(argv[1]) == "--help") return PrintAndExit(kHelp);
  if (argc == 2 && std::string_view(argv[1]) == "--version") return PrintAndExit("zepra-catalog " ZEPRA_VERSION "\n");
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--utf8") {
      utf8 = true;
    } else if (arg == "--lzh" || arg == "--zip" || arg == "--arc") {
      if (forced) return Usage();
      forced = true;
      format = arg == "--lzh" ? Format::Lzh : arg == "--zip" ? Format::Zip : Format::Arc;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "zepra-catalog: unknown option %s\n", argv[i]);
      return Usage();
    } else {
      if (arg == "--") {
        if (++i >= argc) return Usage();
        arg = argv[i];
      }
      if (!hostPath.empty()) return Usage();
      hostPath = arg;
      if (hostPath.empty()) return Usage();
    }
  }
  if (hostPath.empty()) return Usage();

  // The drive map (ZEPRA_DRIVES); its own message has gone out on failure.
  if (!zepra::dos::InitDosLayer(zepra::dos::DosLayerMode::Listing)) return 1;
  const std::string dosPath = zepra::dos::DosPathOf(hostPath);
  if (dosPath.empty()) {
    std::fprintf(stderr, "zepra-catalog: %s: not on any drive\n", hostPath.c_str());
    return 1;
  }
  if (!forced) format = FormatOfPath(dosPath);

  int errorBox = -1;
  zepra::readerHooks.showErrorBox = [&errorBox](int message) { errorBox = message; };

  zepra::MemberTable& table = zepra::memberTable;
  const std::int16_t count = format == Format::Lzh   ? zepra::ReadLzhDirectory(dosPath, table)
                             : format == Format::Zip ? zepra::ReadZipDirectory(dosPath, table)
                                                     : zepra::ReadArcDirectory(dosPath, table);
  // An archive that cannot be opened is still reported in the fixed form
  // (count=-1, the reader's result); the reason goes to standard error.
  if (count < 0) std::fprintf(stderr, "zepra-catalog: %s: cannot open the file\n", hostPath.c_str());
  // The fixed form has no field for the members past the last row.
  if (table.leftOut > 0)
    std::fprintf(stderr, "zepra-catalog: %s: %lld members after the first %d not listed\n", hostPath.c_str(),
                 static_cast<long long>(table.leftOut), zepra::kMaxMembers);

  // The whole listing is put together first and written at once.
  std::string out;
  out.reserve(80 + static_cast<std::size_t>(count > 0 ? count : 0) * 96);
  auto number = [&out](long value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  out += "count=";
  number(count);
  out += " size=";
  number(table.archiveSize);
  out += " error=";
  if (errorBox >= 0) number(errorBox);
  else out += '-';
  out += '\n';
  const std::size_t crcWidth = format == Format::Zip ? 8 : 4;
  // The stored directories, re-read as LzhMemberDirectory and
  // ZipMemberDirectory do, through one opening of the archive (ARC stores
  // none).
  std::optional<zepra::catalog_detail::ArchiveInput> archive;
  if (format != Format::Arc) archive.emplace(dosPath);
  for (int i = 0; i < count; ++i) {
    const zepra::MemberEntry& e = table.entries[static_cast<std::size_t>(i)];
    if (utf8) out += zepra::dos::Utf8FromCp932(e.name);
    else out.append(e.name, strnlen(e.name, sizeof e.name));
    // The fixed fields of a row are put together in place: a few thousand
    // appends fewer for a big archive.
    char line[160];
    char* p = line;
    *p++ = '\t';
    auto field = [&p](const auto& text) {
      const std::size_t n = strnlen(text, sizeof text);
      std::memcpy(p, text, n);
      p += n;
      *p++ = '\t';
    };
    field(e.originalSize);
    field(e.packedSize);
    field(e.date);
    field(e.time);
    p = std::copy(std::begin(e.methodHead), std::end(e.methodHead), p);
    p = std::copy(std::begin(e.methodTail), std::end(e.methodTail), p);
    *p++ = '\t';
    p = std::copy(e.crc, e.crc + crcWidth, p);
    *p++ = '\t';
    p = std::to_chars(p, line + sizeof line - 1, e.headerOffset).ptr;
    *p++ = '\t';
    out.append(line, static_cast<std::size_t>(p - line));
    if (format != Format::Arc) {
      const std::string directory = format == Format::Lzh
                                        ? zepra::catalog_detail::LzhDirectoryAt(*archive, e.headerOffset)
                                        : zepra::catalog_detail::ZipDirectoryAt(*archive, e.headerOffset);
      out += utf8 ? zepra::dos::Utf8FromCp932(directory) : directory;
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
