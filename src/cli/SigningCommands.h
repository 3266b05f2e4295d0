#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `keygen --secret FILE`, `sign --secret FILE PATH...`: the release signatures the updater checks.
void addSigningCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
