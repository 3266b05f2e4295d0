#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `join`: starts the game on a server as the launcher window does.
void addJoinCommand(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
