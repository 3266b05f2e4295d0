#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `kick`, `ban`, `tempban`, `say`, `tell`: the player menu's rcon lines for one server, each recorded
// in the data folder's actions.log; `actions` lists that log.
void addPlayerCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
