/*
 * Parses a mask, runs a matcher over the text from the start position, and copies what the
 * elements recorded into the capture table. The parsed elements carry the match records, so
 * readOut must run after the matcher and on the same list. The mask is parsed anew for each call,
 * so no record survives from an earlier match.
 */
#include "MaskMatch.h"

#include "MaskMatcher.h"
#include "MaskParser.h"

#include <algorithm>
#include <limits>

namespace korvix {

namespace {

void readOut(const mask::ElementList& list, std::string_view matched, int start, MaskCaptures& captures)
{
    for (const auto& element : list) {
        if (element.isCapture) {
            // matchPos counts from 0 within the matched part and start from 1 in the full text, so
            // matchPos 2 with start 5 gives position 7.
            const auto position = static_cast<std::int64_t>(element.matchPos) + start;
            captures.positions[element.captureNo] =
                static_cast<std::int32_t>(std::min<std::int64_t>(position, std::numeric_limits<std::int32_t>::max()));
            captures.texts[element.captureNo] = std::string(matched.substr(element.matchPos, element.matchLength));
        }
        for (const auto& child : element.children)
            readOut(child, matched, start, captures);
    }
}

} // namespace

bool MaskMatch(std::string_view text, std::string_view mask, int start, MaskCaptures& captures)
{
    // Entry 0 is set before parsing, so it holds the start even when the mask is invalid.
    captures.positions[0] = start;
    captures.texts[0].clear();
    auto parsed = mask::MaskParser::parse(mask);
    if (!parsed) {
        captures.count = 0;
        return false;
    }
    captures.count = static_cast<std::uint8_t>(parsed->captureCount);
    // A start outside 1 .. length + 1 matches nothing; the captures still read out as never recorded.
    const bool validStart = start >= 1 && static_cast<std::size_t>(start) - 1 <= text.size();
    const std::string_view matched = validStart ? text.substr(static_cast<std::size_t>(start) - 1) : std::string_view();
    bool result = false;
    if (validStart) {
        mask::MaskMatcher matcher(matched);
        result = matcher.match(parsed->elements);
    }
    readOut(parsed->elements, matched, start, captures);
    return result;
}

bool MaskMatch(std::string_view text, std::string_view mask, int start)
{
    return MaskMatch(text, mask, start, maskCaptures());
}

MaskCaptures& maskCaptures()
{
    thread_local MaskCaptures captures;
    return captures;
}

} // namespace korvix
