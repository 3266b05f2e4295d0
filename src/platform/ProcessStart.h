#pragma once

#include "storage/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// A program to start: its path (or a name looked up in PATH), its arguments without the program
// itself, and the folder it starts in (empty: the caller's).
struct ProgramStart
{
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;

    bool operator==(const ProgramStart&) const = default;
};

// The path under which a program name would be started: a name with a slash as it is, else the first
// executable file of that name in PATH; empty when there is none.
std::string findProgram(std::string_view program, std::string_view searchPath);
std::string findProgram(std::string_view program);

// Starts the program and does not wait for it: it is nobody's child here and outlives the caller.
// Its standard input and output are /dev/null (a started game must not write into a script's output);
// its error output is the caller's. Fails, with the program's name and the reason, when the program
// cannot be found or executed or its folder cannot be entered; then nothing was started.
Result<void> startDetached(const ProgramStart& start);

} // namespace korvix
