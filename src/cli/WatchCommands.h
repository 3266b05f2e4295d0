#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `watch`: the watch list of the data folder's player history: add an entry, list them, remove one.
void addWatchCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
