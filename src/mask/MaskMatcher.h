#pragma once

#include "MaskElement.h"

#include <cstdint>
#include <string_view>

namespace korvix::mask {

// The backtracking search of a parsed mask over a text. Each element tries its lengths in a loop and
// recurses only into the rest of its list or into its bodies, so the recursion depth follows the
// mask's structure and never the text's length.
class MaskMatcher
{
public:
    explicit MaskMatcher(std::string_view text);

    // True when `list` matches the whole text. Elements record what they took on the way back.
    bool match(ElementList& list);

    // Nested masks against long texts can take exponential time, so a match that spends more than
    // kBaseSteps plus kStepsPerCharacter for each character of the text fails. A step is an element
    // attempt, a character (a few for quick scans) examined by a scan, or four cells of a similarity
    // table. The address mask takes at most about a dozen steps per character, so the base leaves a
    // thousandfold margin for any sane mask on a line of text, while a hopeless search ends within
    // some 20 ms when optimised and within two seconds in an unoptimised sanitizer build.
    static constexpr std::uint64_t kBaseSteps = 2'000'000;
    static constexpr std::uint64_t kStepsPerCharacter = 64;
    // Deeper than this many elements in one chain the match fails, which keeps the stack small
    // whatever the mask.
    static constexpr int kMaxDepth = 1000;

private:
    struct Flags
    {
        bool caseSensitive = true;
        bool inverted = false;
        bool openEnded = false;
    };

    bool matchList(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end);
    bool matchLiteral(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                      std::size_t& took);
    bool matchAnyRun(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                     std::size_t& took);
    bool matchCharSet(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                      std::size_t& took);
    bool matchAlternatives(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                           std::size_t& took);
    bool matchNegation(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                       std::size_t& took);
    bool matchNumber(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                     std::size_t& took);
    bool matchRepeat(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                     std::size_t& took);
    bool matchCaseBlind(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                        std::size_t& took);
    bool matchSimilar(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                      std::size_t& took);

    // A body or alternative: its own list, open-ended unless the group ends an exact list.
    static Flags bodyFlags(const ElementList& list, std::size_t index, Flags flags);
    static bool isLast(const ElementList& list, std::size_t index) { return index + 1 == list.size(); }
    bool charge(std::uint64_t steps);

    std::string_view m_text;
    std::uint64_t m_steps = 0;
    std::uint64_t m_budget = 0;
    int m_depth = 0;
    bool m_exhausted = false;
};

} // namespace korvix::mask
