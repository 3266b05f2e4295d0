#pragma once

#include "CliContext.h"

#include <CLI/CLI.hpp>

namespace korvix::cli {

// `country IP`, `guids list`, `guids lookup GUID`, `guids import FILE`, `guids export FILE`.
void addIdentityCommands(CLI::App& app, CliContext& context, int& exitCode);

} // namespace korvix::cli
