#include "cmdproc/replace_question.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cmdproc/selection.h"

namespace zepra::cmd {

namespace {

enum class Answer { Yes, No, All, None };

// One answer read from the terminal: y(es), n(o), A(ll), N(one); the end of
// the input keeps every file.
Answer Ask(const std::string& shown) {
  for (;;) {
    const std::string question = Printable(shown) + " exists. Overwrite? [y]es, [n]o, [A]ll, [N]one: ";
    std::fwrite(question.data(), 1, question.size(), stdout);
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      std::fputs("\n", stdout);
      return Answer::None;
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    if (answer == "y" || answer == "Y" || answer == "yes") return Answer::Yes;
    if (answer == "n" || answer == "no") return Answer::No;
    if (answer == "A" || answer == "a" || answer == "all") return Answer::All;
    if (answer == "N" || answer == "none") return Answer::None;
  }
}

}  // namespace

bool ReplaceQuestion::MayWrite(const std::string& hostPath, const std::string& shown) {
  if (!asks_ || standing_ == Standing::All) return true;
  struct stat st {};
  // Only a file is asked about; whatever else is there is the writer's
  // matter (it refuses a directory or a link).
  if (::lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (standing_ == Standing::Ask && !(::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))) {
    Complain(tool_, shown + ": exists; kept, not overwritten (no terminal to ask on)");
    return false;
  }
  if (standing_ == Standing::None) {
    Say("  Skipping: " + shown);
    return false;
  }
  switch (Ask(shown)) {
    case Answer::Yes: return true;
    case Answer::All: standing_ = Standing::All; return true;
    case Answer::None: standing_ = Standing::None; break;
    case Answer::No: break;
  }
  Say("  Skipping: " + shown);
  return false;
}

}  // namespace zepra::cmd
