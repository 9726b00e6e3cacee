// Writes the code page 932 tables from the build machine's iconv, so that
// the program converts exactly as iconv does without loading its module at
// every start.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The code point of one CP932 character, or -1 when iconv refuses it.
long Decode(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[8];
  char* src = const_cast<char*>(in.data());
  char* dst = out;
  std::size_t srcLeft = in.size(), dstLeft = sizeof out;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != 0 || srcLeft != 0) return -1;
  const std::size_t n = sizeof out - dstLeft;
  if (n != 4) return -1;
  std::uint32_t code = 0;
  for (int k = 3; k >= 0; --k) code = code << 8 | static_cast<unsigned char>(out[k]);
  return code;
}

// The CP932 bytes of a code point as lead << 8 | trail (or the single
// byte), or -1 when iconv has no exact counterpart.
long Encode(iconv_t cd, std::uint32_t code) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  for (int k = 0; k < 4; ++k) in[k] = static_cast<char>(code >> (8 * k));
  char out[8];
  char* src = in;
  char* dst = out;
  std::size_t srcLeft = 4, dstLeft = sizeof out;
  // A result above 0 counts characters iconv could only approximate.
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != 0 || srcLeft != 0) return -1;
  const std::size_t n = sizeof out - dstLeft;
  if (n == 1) return static_cast<unsigned char>(out[0]);
  if (n == 2) return static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
  return -1;
}

void Table(std::FILE* f, const char* name, const std::vector<std::uint16_t>& v) {
  std::fprintf(f, "constexpr std::uint16_t %s[%zu] = {", name, v.size());
  for (std::size_t i = 0; i < v.size(); ++i) std::fprintf(f, "%s0x%04X,", i % 16 ? "" : "\n", v[i]);
  std::fprintf(f, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_gen OUTPUT\n");
    return 2;
  }
  iconv_t from = iconv_open("UTF-32LE", "CP932");
  iconv_t to = iconv_open("CP932", "UTF-32LE");
  if (from == reinterpret_cast<iconv_t>(-1) || to == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "cp932_gen: iconv has no CP932\n");
    return 1;
  }
  constexpr std::uint16_t kNone = 0xFFFF;  // U+FFFF is no CP932 character
  std::vector<std::uint16_t> single(256, kNone), pair(128 * 256, kNone), reverse(65536, 0);
  for (int b = 0; b < 256; ++b) {
    long c = Decode(from, std::string(1, static_cast<char>(b)));
    if (c >= 0 && c < kNone) single[b] = static_cast<std::uint16_t>(c);
  }
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      long c = Decode(from, std::string{static_cast<char>(lead), static_cast<char>(trail)});
      if (c >= 0 && c < kNone) pair[(lead - 0x80) * 256 + trail] = static_cast<std::uint16_t>(c);
    }
  }
  for (std::uint32_t code = 1; code < 65536; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    long bytes = Encode(to, code);
    if (bytes > 0) reverse[code] = static_cast<std::uint16_t>(bytes);
  }
  iconv_close(from);
  iconv_close(to);
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Made by cp932_gen from iconv's CP932; not edited by hand.\n");
  Table(f, "kSingle", single);
  Table(f, "kPair", pair);
  Table(f, "kReverse", reverse);
  return std::fclose(f) == 0 ? 0 : 1;
}
