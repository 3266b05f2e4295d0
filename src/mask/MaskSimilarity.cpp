#include "MaskSimilarity.h"

#include "MaskMatch.h"
#include "MaskText.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvix::mask {

namespace {

struct Block
{
    std::size_t aBegin, aEnd, bBegin, bEnd;
};

} // namespace

std::size_t commonCharacters(std::string_view a, std::string_view b, bool fold, std::uint64_t& cells)
{
    auto same = [fold](char x, char y) {
        const auto ux = static_cast<unsigned char>(x);
        const auto uy = static_cast<unsigned char>(y);
        return fold ? foldCase(ux) == foldCase(uy) : ux == uy;
    };
    // An explicit work list instead of recursion: the parts left and right of each common block can
    // be as many as the texts are long.
    std::vector<Block> work{{0, a.size(), 0, b.size()}};
    std::vector<std::size_t> row(b.size() + 1);
    std::size_t total = 0;
    while (!work.empty()) {
        const Block block = work.back();
        work.pop_back();
        if (block.aBegin == block.aEnd || block.bBegin == block.bEnd)
            continue;
        cells += static_cast<std::uint64_t>(block.aEnd - block.aBegin) * (block.bEnd - block.bBegin);
        // row[j + 1 - bBegin]: length of the common run ending at a[i] and b[j]. Only a longer run
        // replaces the best, so ties keep the one starting first in a, then first in b.
        std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(block.bEnd - block.bBegin + 1), 0);
        std::size_t best = 0, bestA = 0, bestB = 0;
        for (std::size_t i = block.aBegin; i < block.aEnd; ++i) {
            std::size_t diagonal = 0;
            for (std::size_t j = block.bBegin; j < block.bEnd; ++j) {
                std::size_t& cell = row[j + 1 - block.bBegin];
                const std::size_t above = cell;
                cell = same(a[i], b[j]) ? diagonal + 1 : 0;
                diagonal = above;
                if (cell > best) {
                    best = cell;
                    bestA = i + 1 - best;
                    bestB = j + 1 - best;
                }
            }
        }
        if (best == 0)
            continue;
        total += best;
        work.push_back({bestA + best, block.aEnd, bestB + best, block.bEnd});
        work.push_back({block.aBegin, bestA, block.bBegin, bestB});
    }
    return total;
}

int similarityPercent(std::size_t common, std::size_t total)
{
    if (total == 0)
        return 0;
    const std::uint64_t numerator = 200 * static_cast<std::uint64_t>(common);
    std::uint64_t quotient = numerator / total;
    const std::uint64_t twiceRest = 2 * (numerator % total);
    if (twiceRest > total || (twiceRest == total && quotient % 2 == 1))
        ++quotient;
    return static_cast<int>(quotient);
}

} // namespace korvix::mask

namespace korvix {

int MaskSimilarity(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return 0;
    std::uint64_t cells = 0;
    return mask::similarityPercent(mask::commonCharacters(a, b, false, cells), a.size() + b.size());
}

} // namespace korvix
