// Arbitrary bytes as a job list from the update server and as a file signature: whatever a job names,
// an accepted target stays among Korvix2's own files, never climbs out of the installation and is never
// the updater's own state; a signature file never verifies by accident.
#include "storage/TextSplit.h"
#include "updater/ReleaseRules.h"
#include "updater/Signing.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool acceptable(const std::string& target)
{
    std::vector<std::string> steps;
    korvix::splitList(steps, target, "/");
    for (const auto& step : steps) {
        if (step.empty() || step == "." || step == ".." || step.find('\\') != std::string::npos)
            return false;
    }
    if (target == "lib/korvix2/autoupdate.ini" || target == "lib/korvix2/updateLOG.txt")
        return false;
    return target.starts_with("bin/") || target.starts_with("lib/korvix2/") || target.starts_with("share/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    korvix::splitList(lines, text, "\n");
    for (const auto& line : lines) {
        const auto job = korvix::updater::parseJob(line);
        if (const auto target = korvix::updater::jobTarget(job.argument); target && !acceptable(*target))
            std::abort();
        (void)korvix::updater::endTarget(job.argument);
    }
    static const auto key = korvix::updater::generateKeyPair().value();
    if (const auto signature = korvix::updater::parseFileSignature(text);
        signature && korvix::updater::verifyFile(key.publicKey, *signature, "bin/Korvix2", std::string(32, '\0')))
        std::abort();
    return 0;
}
