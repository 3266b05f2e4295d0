#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `history`: the player history of the data folder (history.sqlite): a search giving the players'
// whole profiles, the deletion of one player, and a server's five-minute samples.
void addHistoryCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
