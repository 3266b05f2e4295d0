#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `mask MASK TEXT`, `addr TEXT`.
void addMaskCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
