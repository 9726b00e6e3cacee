#include "cmdproc/zepracmd.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <csignal>
#include <string>

#include <unistd.h>

#include "cmdproc/command_line.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/host_files.h"
#include "cmdproc/host_programs.h"
#include "cmdproc/lha_tool.h"
#include "cmdproc/pk_tools.h"
#include "cmdproc/selection.h"
#include "platform/dos_drives.h"
#include "platform/signals.h"

namespace zepra::cmd {

int RunLine(std::string_view line) {
  CommandLine cl = SplitCommandLine(line);
  if (cl.words.empty()) return 0;
  if (cl.toNul) SendStdoutToNull();
  std::string program = ProgramName(cl.words[0]);
  std::vector<std::string> args(cl.words.begin() + 1, cl.words.end());
  const bool standIn = program == "LHA" || program == "LFD" || program == "LHE" || program == "PKUNZIP" ||
                       program == "PKZIP" || program == "PKXARC" || program == "PKUNPAK" || program == "PKARC" ||
                       program == "PKPAK";
  if (standIn) {
    // A break key stops a stand-in as SIGTERM does: nothing it had begun is
    // left looking whole.
    dos::InterruptAsTermination();
  } else {
    // A program of the user's has the terminal: its break keys are its own
    // (an editor takes Ctrl+C), and this process waits for it.
    dos::ReleaseBreakSignals();
  }
  if (program == "LHA" || program == "LFD" || program == "LHE") return RunLha(program, args);
  if (program == "PKUNZIP") return RunPkunzip(program, args);
  if (program == "PKZIP") return RunPkzip(program, args);
  if (program == "PKXARC" || program == "PKUNPAK") return RunArcExtract(program, args);
  if (program == "PKARC" || program == "PKPAK") return RunArcChange(program, args);
  if (program == "VZ") return RunEditor(cl.words);
  return RunProgram(cl.words);
}

namespace {

int Guarded(auto&& run) {
  try {
    return run();
  } catch (const Interrupted& stop) {
    Complain("zepracmd", std::string("interrupted (") + strsignal(stop.signal ? stop.signal : SIGTERM) +
                             "): stopped, temporary files removed");
    return 128 + (stop.signal ? stop.signal : SIGTERM);
  }
}

}  // namespace

int ZepracmdMain(int argc, char** argv) {
  // Names inside archives are bytes; only the decoders' own messages follow
  // the locale.
  std::setlocale(LC_ALL, "");
  // The local zone read once: without TZ the C library looks at
  // /etc/localtime again for every stamp it converts.
  if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0) ::setenv("TZ", ":/etc/localtime", 0);
  // A termination signal is passed on to the child running and ends the
  // line when the child has (host_exec.h).
  dos::InstallTerminationSignals();
  SweepDeadTempDirs();
  // Output to a reader that went away fails quietly: a rewrite in progress
  // runs to its end.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--self-extract") {
    // Host paths taken before the DOS layer moves the working directory;
    // the user's drive map plays no part, so any directory will do.
    std::error_code ec;
    std::string archive = std::filesystem::absolute(args[1], ec).string();
    std::string here = std::filesystem::absolute(args.size() >= 3 ? args[2] : ".", ec).string();
    if (!dos::InitDosLayer(dos::DosLayerMode::Tool) || !dos::SetDriveMap("C=/")) return 2;
    return Guarded([&] { return SelfExtract(archive, here); });
  }
  if (args.empty() || (args[0] != "/C" && args[0] != "/c")) {
    std::fputs("usage: zepracmd /C command-line\n", stderr);
    return 2;
  }
  // Run by the program, the parent's drives and current directories come
  // along; run by hand, the drive map and the host working directory.
  const char* parent = std::getenv("ZEPRA_CHILD_DRIVES");
  if (!dos::InitDosLayer(parent && *parent ? dos::DosLayerMode::Child : dos::DosLayerMode::Tool)) return 2;
  // DOS hands the rest of its command tail over as one line.
  std::string line;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) line += ' ';
    line += args[i];
  }
  return Guarded([&] { return RunLine(line); });
}

}  // namespace zepra::cmd
