#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `map` and `rotation`: change a server's map, read its map rotation or set it as the rotation
// editor does.
void addRotationCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
