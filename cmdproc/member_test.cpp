/*
 * Gives each tested member a numbered file in a private temporary directory and counts the
 * outcomes. Open must succeed before Place is used; Drop frees one copy early, and the destructor
 * removes whatever is left.
 */
#include "cmdproc/member_test.h"

#include <cstdlib>
#include <system_error>

#include "cmdproc/selection.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

TestScratch::~TestScratch() {
  if (host_.empty()) return;
  std::error_code ignored;
  fs::remove_all(host_, ignored);
}

bool TestScratch::Open(std::string_view tool) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zepracmd-test-XXXXXX";
  // mkdtemp replaces the X's in pattern itself, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    Complain(tool, "cannot make a directory to test in");
    return false;
  }
  // Set before the destination is opened, so the destructor removes the directory even when Open
  // fails below.
  host_ = pattern;
  const std::string dos = dos::DosPathOf(host_.string());
  std::string error;
  if (dos.empty() || !dest_.Open(dos, error)) {
    Complain(tool, "cannot use the directory to test in: " + (dos.empty() ? std::string("on no drive") : error));
    return false;
  }
  return true;
}

Target TestScratch::Place(std::size_t index, std::string& error) {
  return dest_.PrepareHost({std::to_string(index)}, error);
}

void TestScratch::Drop(const Target& target) {
  std::error_code ignored;
  if (!target.hostPath.empty()) fs::remove(target.hostPath, ignored);
}

void TestTally::Report(std::string_view archiveDos) const {
  // Two good and one bad read "3 members tested, 2 OK, 1 bad".
  const int total = good + bad;
  Say(std::string(archiveDos) + ": " + std::to_string(total) + (total == 1 ? " member" : " members") +
      " tested, " + std::to_string(good) + " OK, " + std::to_string(bad) + " bad");
}

}  // namespace zepra::cmd
