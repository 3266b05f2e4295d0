#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `master`: the servers a master server lists, probed as the browser probes them.
void addMasterCommand(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
