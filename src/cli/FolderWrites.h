#pragma once

#include "CliContext.h"

#include "core/FolderRequests.h"

#include <functional>

namespace korvix::cli {

// A command that changes a file the running program keeps in memory: handed to that program, which
// applies and saves it, and whose answer is printed with its exit code; without a running program it
// runs `here` while this process holds the data folder's lock, so that no other writer interleaves.
void writeInFolder(const CliContext& context, const FolderRequest& request, int& exitCode,
                   const std::function<void()>& here);

} // namespace korvix::cli
