#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `keygen --secret FILE`, `release --secret FILE DIR N`: the release key and the signatures the
// updater checks.
void addSigningCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
