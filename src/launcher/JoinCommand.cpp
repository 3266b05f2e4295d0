#include "JoinCommand.h"

#include "core/GameVersions.h"

namespace korvix {

namespace {

// The value is not escaped, so a double quote inside it would end the argument early; callers must
// keep it out.
void appendQuoted(std::string& text, std::string_view value)
{
    text += '"';
    text += value;
    text += '"';
}

} // namespace

std::string joinParameterText(std::string_view ip, int port, std::string_view password, std::string_view name,
                              std::string_view startParams)
{
    std::string text = "+connect ";
    appendQuoted(text, std::string(ip) + ':' + std::to_string(port));
    text += " +password ";
    appendQuoted(text, password);
    text += " +name ";
    appendQuoted(text, name);
    text += ' ';
    text += startParams;
    return text;
}

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::string current;
    // Tracks an argument apart from its text, so that "" yields an empty argument while a run of
    // blanks yields none.
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < line.size() && line[i] == '\\') {
                ++count;
                ++i;
            }
            // Three backslashes before a quote give one backslash and a literal quote; two give
            // one backslash and leave the quote at i, where the next pass toggles grouping.
            if (i < line.size() && line[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else
            current += c;
        ++i;
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

std::optional<std::string> gameTitle(int protocol)
{
    const GameVersion* version = gameVersion(protocol);
    if (!version)
        return std::nullopt;
    return std::string(editionFacts(version->edition).title) + " " + std::string(version->version);
}

std::optional<std::string> missingProgramMessage(int protocol)
{
    const auto title = gameTitle(protocol);
    if (!title)
        return std::nullopt;
    return "Konnte " + *title + " EXE nicht finden";
}

ProgramStart windowsProgramStart(std::string_view runner, const std::string& program,
                                 const std::vector<std::string>& arguments)
{
    ProgramStart start;
    start.workingFolder = std::filesystem::path(program).parent_path();
    std::vector<std::string> words = splitCommandLine(runner);
    if (words.empty()) {
        start.program = program;
        start.arguments = arguments;
        return start;
    }
    start.program = words.front();
    start.arguments.assign(words.begin() + 1, words.end());
    // The program goes in uncut as one argument, so blanks in its path do not split it.
    start.arguments.push_back(program);
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    return start;
}

} // namespace korvix
