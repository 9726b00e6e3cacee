// The test forms of the stand-ins (LHA t, PKUNZIP -t, PKXARC -t): every
// member is decoded as extraction decodes it, into a private directory of
// its own, and checked against its CRC and size; nothing is written where
// the user can see it. A line per member, then the count of good and bad.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "cmdproc/extract.h"

namespace zepra::cmd {

class TestScratch {
 public:
  TestScratch() = default;
  ~TestScratch();
  TestScratch(const TestScratch&) = delete;
  TestScratch& operator=(const TestScratch&) = delete;

  // A fresh directory under TMPDIR (else /tmp); false after a message.
  bool Open(std::string_view tool);
  // Where member number index is decoded: a file named by the number, so
  // that no stored name, however hostile or repeated, matters.
  Target Place(std::size_t index, std::string& error);
  // The decoded copy is no longer needed.
  void Drop(const Target& target);
  Destination& dest() { return dest_; }

 private:
  std::filesystem::path host_;
  Destination dest_;
};

// The members tested and their outcome; the summary line and the exit code.
struct TestTally {
  int good = 0;
  int bad = 0;
  // "N members tested: G OK, B bad" (with the archive's name).
  void Report(std::string_view archiveDos) const;
  int ExitCode() const { return bad > 0 ? 1 : 0; }
};

}  // namespace zepra::cmd
