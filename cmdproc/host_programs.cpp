#include "cmdproc/host_programs.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cmdproc/command_line.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "cmdproc/selection.h"
#include "platform/dos_drives.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

// A DOS path has a drive letter or a backslash; "/x" is a switch on DOS,
// and "/etc/hostname", "--opt=/x" and "http://h/p" reach the program as
// typed.
bool LooksLikeDosPath(const std::string& word) {
  if (word.size() >= 2 && word[1] == ':' && dos::IsDriveMapped(word[0])) return true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (IsSjisPair(word, i)) {
      ++i;
    } else if (word[i] == '\\') {
      return true;
    }
  }
  return false;
}

std::string HostArgument(const std::string& word) {
  if (!LooksLikeDosPath(word)) return word;
  std::string host = HostPathOf(word);
  return host.empty() ? word : host;
}

std::string CurrentHostDirectory() { return HostPathOf("."); }

int Report(const std::string& what, const SpawnResult& r) {
  if (r.status < 0) {
    Complain("zepracmd", what + ": cannot run (" + std::string(std::strerror(r.startError)) + ")");
    return 1;
  }
  return r.status;
}

// Members are run from the work directory, X:\$ZEPRA$\.
bool InWorkDirectory(const std::string& dosName) {
  std::string full = AbsoluteDosPath(dosName);
  return full.size() > 11 && EqualNoCase(std::string_view(full).substr(2, 9), "\\$ZEPRA$\\");
}

enum class FileKind { Host, Dos, Other };

FileKind KindOf(const std::string& hostPath, const std::string& dosName) {
  char head[64] = {};
  std::ifstream in(hostPath, std::ios::binary);
  in.read(head, sizeof head);
  std::string_view h(head, static_cast<std::size_t>(in.gcount()));
  if (h.starts_with("\x7F" "ELF") || h.starts_with("#!")) return FileKind::Host;
  // Self-extractors made by earlier versions: shell scripts behind "MZ".
  if (h.starts_with("MZ") && h.find("ZEPRA self-extracting") != std::string_view::npos) return FileKind::Host;
  std::string name = UpperAscii(LastComponent(dosName));
  for (const char* ext : {".COM", ".EXE", ".BAT"}) {
    if (name.ends_with(ext)) return FileKind::Dos;
  }
  // Text or data: never handed to a shell to guess at.
  return FileKind::Other;
}

// What DOSBox's own command line sees stays plain: its shell reads
// redirections, pipes and variables, so a name or argument with anything
// else is not handed to it.
bool PlainForDosBox(std::string_view word, bool argument) {
  if (word.empty()) return false;
  for (char ch : word) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::string_view("_-$~!#'(){}@^.").find(ch) != std::string_view::npos ||
                 (argument && std::string_view("\\:/=,+").find(ch) != std::string_view::npos);
    if (!plain) return false;
  }
  return true;
}

// A DOS program under DOSBox, its directory mounted as C:. With a display
// DOSBox opens its window; without one it runs on SDL's dummy drivers, the
// program's standard output goes to a file beside it, and that is shown
// here afterwards.
int RunUnderDosBox(const std::string& dosName, const std::string& member, const std::vector<std::string>& words) {
  std::string name = LastComponent(dosName);
  fs::path dir = fs::path(member).parent_path();
  bool plain = PlainForDosBox(name, false) && dir.string().find('"') == std::string::npos;
  for (std::size_t i = 1; plain && i < words.size(); ++i) plain = PlainForDosBox(words[i], true);
  if (!plain) {
    Complain("zepracmd", dosName + ": cannot be run under DOSBox (its name or arguments hold characters DOSBox's "
                                   "command line would read as commands)");
    return 1;
  }
  std::string command = name;
  for (std::size_t i = 1; i < words.size(); ++i) command += " " + words[i];
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool windowed = (display && *display) || (wayland && *wayland);
  std::string outName;
  if (!windowed) {
    std::error_code ec;
    for (int i = 0; i < 100 && outName.empty(); ++i) {
      std::string candidate = "ZOUT" + std::to_string(i) + ".$$$";
      if (!fs::exists(dir / candidate, ec)) outName = candidate;
    }
    command += " > " + outName;
  }
  SpawnOptions options;
  options.cwd = dir.string();
  options.quiet = true;  // DOSBox's own messages
  if (!windowed) options.setEnv = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  std::vector<std::string> argv{"dosbox", "-c", "MOUNT C \"" + dir.string() + "\"", "-c", "C:", "-c", command,
                                "-c", "EXIT"};
  // The output file goes however the run ends.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      if (!path.empty()) fs::remove(path, ec);
    }
  } output{windowed ? fs::path() : dir / outName};
  SpawnResult r = SpawnTool(argv, options);
  if (r.status != 0) {
    Complain("zepracmd", "dosbox failed" + ToolFailure(r));
    return 1;
  }
  if (!windowed) {
    Bytes shown;
    if (ReadHostFile(output.path.string(), shown)) {
      std::string text(shown.begin(), shown.end());
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (end == std::string::npos && line.empty()) break;
        Say(line);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  return 0;
}

}  // namespace

int RunEditor(const std::vector<std::string>& words) {
  // A variable holding only blanks counts as unset.
  std::vector<std::string> argv;
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (argv.empty() && value) argv = SplitCommandLine(value).words;
  }
  if (argv.empty()) argv = {"vi"};
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(HostArgument(words[i]));
  SpawnOptions options;
  options.cwd = CurrentHostDirectory();
  return Report(argv[0], SpawnTool(argv, options));
}

int RunProgram(const std::vector<std::string>& words) {
  SpawnOptions options;
  options.cwd = CurrentHostDirectory();
  std::vector<std::string> args;
  for (std::size_t i = 1; i < words.size(); ++i) args.push_back(HostArgument(words[i]));
  std::string member = HostPathOf(words[0]);
  std::error_code ec;
  if (!member.empty() && fs::is_regular_file(member, ec)) {
    FileKind kind = KindOf(member, words[0]);
    if (kind == FileKind::Other && InWorkDirectory(words[0])) {
      Complain("zepracmd", words[0] + ": not a program (neither an executable, a #! script nor a DOS program)");
      return 1;
    }
    if (kind == FileKind::Dos) {
      if (FindHostProgram("dosbox").empty()) {
        Complain("zepracmd", words[0] + ": a DOS program cannot run here without DOSBox (Debian package dosbox)");
        return 1;
      }
      return RunUnderDosBox(words[0], member, words);
    }
    // A member extracted for Run is made executable; any other file of that
    // name (a pager's namesake left in the current directory) runs only when
    // it already is, else the name is looked up along PATH.
    if (kind == FileKind::Host && InWorkDirectory(words[0])) MakeHostExecutable(member);
    if (kind == FileKind::Host && !FindHostProgram(member).empty()) {
      std::vector<std::string> argv{member};
      argv.insert(argv.end(), args.begin(), args.end());
      return Report(words[0], SpawnTool(argv, options));
    }
  }
  std::string program = FindHostProgram(words[0]);
  if (program.empty()) {
    std::string lower = words[0];
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    program = FindHostProgram(lower);
  }
  if (program.empty() || words[0].find('/') != std::string::npos) {
    Complain("zepracmd", words[0] + ": bad command or file name");
    return 1;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return Report(words[0], SpawnTool(argv, options));
}

}  // namespace zepra::cmd
