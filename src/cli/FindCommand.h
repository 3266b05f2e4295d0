#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `find QUERY`: the players on the data folder's servers right now who match the query, every server
// asked at the same time.
void addFindCommand(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
