// Arbitrary bytes as a server's sv_mapRotation: the steps hold no blank, and the text the editor
// writes back from them reads as the same steps.
#include "core/MapRotation.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto entries = korvix::parseRotation(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& entry : entries) {
        if (entry.gametype.find(' ') != std::string::npos || entry.map.find(' ') != std::string::npos)
            std::abort();
    }
    const std::string composed = korvix::composeRotation(entries);
    if (!composed.empty() && composed.back() != ' ')
        std::abort();
    if (korvix::parseRotation(composed) != entries)
        std::abort();
    return 0;
}
