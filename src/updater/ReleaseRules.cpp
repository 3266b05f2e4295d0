#include "ReleaseRules.h"

#include "storage/TextSplit.h"

#include <algorithm>
#include <array>
#include <vector>

namespace korvix::updater {

namespace {

// endTarget answers the Windows name with the first entry, so the main program has to stay in
// front.
constexpr std::array<std::string_view, 3> kPrograms = {"Korvix2", "Korvix2autoupdate", "korvix2-cli"};
// Job lists of the Windows design name the main program with its extension.
constexpr std::string_view kWindowsProgramName = "Korvix2.exe";

bool isProgram(std::string_view name)
{
    return std::find(kPrograms.begin(), kPrograms.end(), name) != kPrograms.end();
}

bool allowedSteps(const std::vector<std::string>& steps)
{
    const auto size = steps.size();
    const auto startsWith = [&steps](std::initializer_list<std::string_view> prefix) {
        return steps.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), steps.begin());
    };
    if (size == 2 && steps[0] == "bin")
        return isProgram(steps[1]);
    if (startsWith({"lib", "korvix2"}))
        return !(size == 3 && (steps[2] == kIniFile || steps[2] == kLogFile || steps[2] == kPackageMarker));
    if (startsWith({"share", "korvix2"}))
        return true;
    if (size == 3 && startsWith({"share", "applications"}))
        return steps[2] == "korvix2.desktop";
    if (size == 6 && startsWith({"share", "icons", "hicolor"}) && steps[4] == "apps")
        return steps[5].starts_with("korvix2.");
    // The manual pages, the completion and the AppStream description that come with the programs.
    if (size == 4 && startsWith({"share", "man", "man1"}))
        return steps[3].ends_with(".1.gz") && isProgram(std::string_view(steps[3]).substr(0, steps[3].size() - 5));
    if (size == 4 && startsWith({"share", "bash-completion", "completions"}))
        return steps[3] == "korvix2-cli";
    if (size == 3 && startsWith({"share", "metainfo"}))
        return steps[2] == "net.korvix2.korvix2.metainfo.xml";
    return false;
}

} // namespace

Job parseJob(std::string_view line)
{
    line = trimBlanks(line);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return {std::string(line), {}};
    // "upd:bin/Korvix2:x" gives the kind "upd" and the argument "bin/Korvix2".
    const std::string_view rest = line.substr(colon + 1);
    return {std::string(line.substr(0, colon)), std::string(rest.substr(0, rest.find(':')))};
}

Result<std::string> jobTarget(std::string_view argument)
{
    std::string path(argument);
    std::replace(path.begin(), path.end(), '\\', '/');
    // The cast keeps UTF-8 bytes above 0x7f, negative where char is signed, from counting as
    // control characters.
    const bool control =
        std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (path.empty() || control)
        return Result<std::string>::failure("not a file name: \"" + path + "\"");
    std::vector<std::string> steps;
    splitList(steps, path, "/");
    // Has to come before allowedSteps, which would accept "lib/korvix2/../../x" for its first two
    // steps.
    const bool plain = std::none_of(steps.begin(), steps.end(), [](const std::string& step) {
        return step.empty() || step == "." || step == "..";
    });
    if (!plain || !allowedSteps(steps))
        return Result<std::string>::failure(path + " is not one of Korvix2's own files");
    return path;
}

Result<std::string> endTarget(std::string_view argument)
{
    if (argument == kWindowsProgramName)
        return std::string(kPrograms.front());
    if (isProgram(argument))
        return std::string(argument);
    return Result<std::string>::failure(std::string(argument) + " is not a program of this installation");
}

} // namespace korvix::updater
