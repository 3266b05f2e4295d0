#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `servers list`, `servers remove INDEX`: the data folder's servers.cfg.
void addServersCommand(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
