#pragma once

#include "CliContext.h"

#include "core/FolderRequests.h"

#include <functional>

namespace korvix::cli {

// A command that changes a file the running program keeps in memory: handed to that program, which
// applies and saves it, and whose answer is printed with its exit code; without a running program it
// runs `here` while this process holds the data folder's lock, so that no other writer interleaves.
// `prepare`, when given, runs before the lock is taken, once no program has answered: the slow part
// of the work (tables, name lookups), so that other writers wait only for the write itself.
void writeInFolder(const CliContext& context, const FolderRequest& request, int& exitCode,
                   const std::function<void()>& here, const std::function<void()>& prepare = {});

} // namespace korvix::cli
