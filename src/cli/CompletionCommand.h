#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace korvix::cli {

// `completion bash`: the shell completion script of the commands and options declared on `app`.
void addCompletionCommand(CLI::App& app, int& exitCode);

// The bash completion script of `app`'s commands, their options and what their values are (a file,
// a folder or free text), read from the declarations themselves so that it cannot fall behind them.
std::string bashCompletion(const CLI::App& app);

} // namespace korvix::cli
