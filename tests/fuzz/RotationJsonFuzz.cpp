// Arbitrary bytes as the steps a script gives as JSON: refused with a one-line reason, or steps of
// single words (a map, or a gametype alone) whose rotation line reads back as the same steps.
#include "core/MapRotation.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto entries = korvix::rotationFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries) {
        if (entries.error().empty() || entries.error().find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    for (const auto& entry : *entries) {
        // A step is a map, or a gametype alone.
        if (entry.map.empty() ? !korvix::isRotationWord(entry.gametype) : !korvix::isRotationWord(entry.map))
            std::abort();
        if (!entry.gametype.empty() && !korvix::isRotationWord(entry.gametype))
            std::abort();
    }
    if (korvix::parseRotation(korvix::composeRotation(*entries)) != *entries)
        std::abort();
    return 0;
}
