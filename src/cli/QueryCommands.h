#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `status`, `rcon`, `players`, `maps`, `get`, `cfgs`: one game server, over its UDP protocol.
void addQueryCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
