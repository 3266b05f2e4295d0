// Arbitrary bytes as a start-parameter text: cut into arguments by the Windows rules, each argument
// quoted again as Wine quotes it when it rebuilds the game's command line, and cut once more, the
// arguments must come back unchanged.
#include "launcher/JoinCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto arguments = korvix::splitCommandLine(text);
    std::string rebuilt;
    for (const auto& argument : arguments) {
        if (argument.size() > text.size())
            std::abort();
        rebuilt += quoted(argument);
        rebuilt += ' ';
    }
    if (korvix::splitCommandLine(rebuilt) != arguments)
        std::abort();
    return 0;
}
