// The stand-ins start host tools through the platform's spawn service.
#pragma once

#include "platform/host_exec.h"

namespace zepra::cmd {
using dos::FindHostProgram;
using dos::MakeHostExecutable;
using dos::SelfExecutable;
using dos::SendStdoutToNull;
using dos::Spawn;
using dos::SpawnOptions;
using dos::SpawnResult;
}  // namespace zepra::cmd
