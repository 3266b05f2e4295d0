// Arbitrary masks against arbitrary texts. The input is cut at its first zero byte into mask and text
// (without one, its first half is the mask). No crash, no hang, and every capture read out is a piece
// of the text at the position it names.
#include "mask/MaskMatch.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto zero = input.find('\0');
    const auto mask = zero == std::string_view::npos ? input.substr(0, size / 2) : input.substr(0, zero);
    const auto text = zero == std::string_view::npos ? input.substr(size / 2) : input.substr(zero + 1);
    // Starts 1 to 4, and once in a while one past the end.
    const int start = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 5;

    korvix::MaskCaptures captures;
    const bool matched = korvix::MaskMatch(text, mask, start, captures);
    const bool validStart = static_cast<std::size_t>(start) <= text.size() + 1;
    if (captures.positions[0] != start || !captures.texts[0].empty() || (matched && !validStart))
        std::abort();
    for (int n = 1; n <= captures.count; ++n) {
        const auto position = static_cast<std::size_t>(captures.positions[n]);
        const auto& piece = captures.texts[n];
        if (captures.positions[n] < start)
            std::abort();
        if (validStart &&
            (position - 1 + piece.size() > text.size() || text.substr(position - 1, piece.size()) != piece))
            std::abort();
        if (!validStart && (captures.positions[n] != start || !piece.empty()))
            std::abort();
    }

    if (mask.size() <= 512 && text.size() <= 512) {
        const int percent = korvix::MaskSimilarity(mask, text);
        if (percent < 0 || percent > 100 || (!mask.empty() && korvix::MaskSimilarity(mask, mask) != 100))
            std::abort();
    }
    return 0;
}
