// An existing file under a member's name is replaced only as the DOS tool
// would have replaced it: on the lines where it asked (LHA without -m1,
// PKUNZIP without -o, the ARC extractors), the stand-in asks on the
// terminal, as lha and unzip do; with no one to ask (standard input or
// output not a terminal, as with >nul) the file is kept, and said to be.
#pragma once

#include <string>

namespace zepra::cmd {

class ReplaceQuestion {
 public:
  // asks: whether the line is one on which the DOS tool asked.
  ReplaceQuestion(std::string tool, bool asks) : tool_(std::move(tool)), asks_(asks) {}

  // Whether the member shown as shown may be written to hostPath: nothing
  // is there, the line replaces without asking, or the answer was yes or
  // all. A file kept is named on the terminal.
  bool MayWrite(const std::string& hostPath, const std::string& shown);

 private:
  enum class Standing { Ask, All, None };
  std::string tool_;
  bool asks_;
  Standing standing_ = Standing::Ask;
};

}  // namespace zepra::cmd
