/*
 * Matches a parsed mask by backtracking. matchList picks the function for one element; that
 * function takes some text and calls matchList for the next index, so a true result means that the
 * rest of the list matched as well. Bodies are separate lists whose stopping point is handed back
 * through end. Flags travel by value down the recursion, while the step count, the depth and the
 * exhausted mark are shared by the whole search and can cut it off. Elements record position and
 * length as the calls return, for the capture readout later.
 */
#include "MaskMatcher.h"

#include "MaskSimilarity.h"
#include "MaskText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace korvix::mask {

namespace {

bool sameChar(char a, char b, bool caseSensitive)
{
    const auto ua = static_cast<unsigned char>(a);
    const auto ub = static_cast<unsigned char>(b);
    return caseSensitive ? ua == ub : foldCase(ua) == foldCase(ub);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number text converts when it is an optional "-" and digits with at most one "." among them;
// values beyond the range of a double do not convert.
bool convertNumber(const std::string& text, double& value)
{
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    if (digits == 0)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

MaskMatcher::MaskMatcher(std::string_view text)
    : m_text(text)
    , m_budget(kBaseSteps + kStepsPerCharacter * std::min<std::uint64_t>(text.size(), std::uint64_t{1} << 40))
{
}

bool MaskMatcher::match(ElementList& list)
{
    std::size_t end = 0;
    const bool matched = matchList(list, 0, 0, Flags{}, end);
    return matched && !m_exhausted;
}

// Once the budget is passed m_exhausted stays set, so later calls fail too and the recursion
// unwinds instead of trying more branches. The depth limit in matchList sets the same mark.
bool MaskMatcher::charge(std::uint64_t steps)
{
    m_steps += steps;
    if (m_steps > m_budget)
        m_exhausted = true;
    return !m_exhausted;
}

// A body may stop before the end of the text when an element follows it or when the enclosing list
// may already do so; otherwise it must reach the end.
MaskMatcher::Flags MaskMatcher::bodyFlags(const ElementList& list, std::size_t index, Flags flags)
{
    flags.openEnded = flags.openEnded || !isLast(list, index);
    return flags;
}

bool MaskMatcher::matchList(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end)
{
    if (!charge(1))
        return false;
    // Running past the last element succeeds when the text is used up, or anywhere when the list
    // is open-ended. end is written on success, so callers read it after a true result.
    if (index == list.size()) {
        if (!flags.openEnded && pos != m_text.size())
            return false;
        end = pos;
        return true;
    }
    // Each element of a list nests one level deeper than the one before, so the limit guards the
    // call stack. It comes before ++m_depth, which keeps the count balanced on this return.
    if (m_depth >= kMaxDepth) {
        m_exhausted = true;
        return false;
    }
    Element& element = list[index];
    const std::size_t remaining = m_text.size() - pos;
    ++m_depth;
    std::size_t took = 0;
    bool result = false;
    // With no text left an element is passed over if optional and fails if required, without a
    // record. The functions called below can therefore rely on at least one character at pos.
    if (remaining == 0) {
        result = !element.required && matchList(list, index + 1, pos, flags, end);
        --m_depth;
        return result;
    }
    switch (element.kind) {
    case ElementKind::Literal:
        result = matchLiteral(list, index, pos, flags, end, took);
        break;
    case ElementKind::AnyChar:
        took = 1;
        result = matchList(list, index + 1, pos + 1, flags, end);
        if (!result && !element.required) {
            took = 0;
            result = matchList(list, index + 1, pos, flags, end);
        }
        break;
    case ElementKind::AnyRun:
        result = matchAnyRun(list, index, pos, flags, end, took);
        break;
    case ElementKind::CharSet:
        result = matchCharSet(list, index, pos, flags, end, took);
        break;
    case ElementKind::Alternatives:
        result = matchAlternatives(list, index, pos, flags, end, took);
        break;
    case ElementKind::Negation:
        result = matchNegation(list, index, pos, flags, end, took);
        break;
    case ElementKind::Number:
        result = matchNumber(list, index, pos, flags, end, took);
        break;
    case ElementKind::Repeat:
        result = matchRepeat(list, index, pos, flags, end, took);
        break;
    case ElementKind::CaseBlind:
        result = matchCaseBlind(list, index, pos, flags, end, took);
        break;
    case ElementKind::Similar:
        result = matchSimilar(list, index, pos, flags, end, took);
        break;
    }
    --m_depth;
    // Outside a negation a success is recorded, inside one a failure, with minWidth cut to the
    // text left: width 3 with 2 characters left records 2. Backtracking does not undo a record; a
    // later one overwrites it.
    if (result != flags.inverted) {
        element.matchPos = pos;
        element.matchLength = result ? took : std::min(element.minWidth, remaining);
    }
    return result;
}

bool MaskMatcher::matchLiteral(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                               std::size_t& took)
{
    const std::string& literal = list[index].text;
    if (m_text.size() - pos < literal.size())
        return false;
    if (!charge(literal.size() / 16))
        return false;
    const auto piece = m_text.substr(pos, literal.size());
    if (flags.caseSensitive ? piece != literal : !equalFolded(piece, literal))
        return false;
    took = literal.size();
    return matchList(list, index + 1, pos + took, flags, end);
}

bool MaskMatcher::matchAnyRun(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                              std::size_t& took)
{
    const std::size_t remaining = m_text.size() - pos;
    // A final optional run takes the whole rest at once, even in an open-ended list, and so needs
    // no end check in matchList.
    if (!list[index].required && isLast(list, index)) {
        took = remaining;
        end = m_text.size();
        return true;
    }
    for (std::size_t length = list[index].required ? 1 : 0; length <= remaining && !m_exhausted; ++length) {
        if (matchList(list, index + 1, pos + length, flags, end)) {
            took = length;
            return true;
        }
    }
    return false;
}

bool MaskMatcher::matchCharSet(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                               std::size_t& took)
{
    const Element& set = list[index];
    const std::size_t remaining = m_text.size() - pos;
    const auto minCount = static_cast<std::int64_t>(set.minCount);
    if (set.required && static_cast<std::int64_t>(remaining) < minCount)
        return false;
    const std::size_t most = set.maxCount <= 0 ? 0 : std::min(static_cast<std::size_t>(set.maxCount), remaining);
    // An empty allowed set places no limit, and excluded wins over allowed.
    auto acceptable = [&set](unsigned char c) { return (set.allowed.none() || set.allowed[c]) && !set.excluded[c]; };
    std::bitset<256> needed = set.needed;
    bool triedEmpty = false;

    // A possessive or final set takes its longest run and tries the rest once, without giving
    // characters back one by one: a limit of 3 on the digits 12345 takes 123.
    if (set.possessive || isLast(list, index)) {
        std::size_t taken = 0;
        while (taken < most) {
            const auto c = static_cast<unsigned char>(m_text[pos + taken]);
            needed.reset(c);
            if (!acceptable(c))
                break;
            ++taken;
        }
        if (!charge(taken / 8))
            return false;
        if (static_cast<std::int64_t>(taken) >= minCount && needed.none()) {
            triedEmpty = taken == 0;
            if (matchList(list, index + 1, pos + taken, flags, end)) {
                took = taken;
                return true;
            }
        }
    } else {
        // The lazy form grows the run by one and tries the rest from minCount on: with minCount 2
        // and most 4 it tries 2, 3 and 4. Taking nothing is left to the last line.
        for (std::size_t taken = 1; taken <= most && charge(1); ++taken) {
            const auto c = static_cast<unsigned char>(m_text[pos + taken - 1]);
            needed.reset(c);
            if (!acceptable(c))
                break;
            if (static_cast<std::int64_t>(taken) >= minCount && needed.none() &&
                matchList(list, index + 1, pos + taken, flags, end)) {
                took = taken;
                return true;
            }
        }
    }
    // An optional set may take nothing even when minCount is above 0. triedEmpty avoids repeating
    // a rest that just failed from the same position.
    took = 0;
    return !set.required && !triedEmpty && !m_exhausted && matchList(list, index + 1, pos, flags, end);
}

bool MaskMatcher::matchAlternatives(ElementList& list, std::size_t index, std::size_t pos, Flags flags,
                                    std::size_t& end, std::size_t& took)
{
    const Flags inner = bodyFlags(list, index, flags);
    // Alternatives are tried in order, each with the first end it finds. For a or ab followed by c
    // on abc, a leaves bc and the rest fails, then ab fits and took is 2.
    for (auto& alternative : list[index].children) {
        std::size_t altEnd = pos;
        if (!matchList(alternative, 0, pos, inner, altEnd))
            continue;
        if (matchList(list, index + 1, altEnd, flags, end)) {
            took = altEnd - pos;
            return true;
        }
    }
    return false;
}

// The body must not match here; the negation then takes as many characters as the shortest text the
// body could match (a literal: its length), cut to the end of the text.
bool MaskMatcher::matchNegation(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                                std::size_t& took)
{
    Flags inner = bodyFlags(list, index, flags);
    // Flipped rather than set, so a negation within a negation records successes again.
    inner.inverted = !flags.inverted;
    std::size_t bodyEnd = pos;
    // Exhaustion must be tested here: an aborted body also returns false and would pass for a body
    // that does not match.
    if (matchList(list[index].children.front(), 0, pos, inner, bodyEnd) || m_exhausted)
        return false;
    took = std::min(list[index].minWidth, m_text.size() - pos);
    return matchList(list, index + 1, pos + took, flags, end);
}

bool MaskMatcher::matchNumber(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                              std::size_t& took)
{
    const Element& number = list[index];
    auto isExtra = [&](char c) {
        return std::any_of(number.text.begin(), number.text.end(),
                           [&](char extra) { return sameChar(c, extra, flags.caseSensitive); });
    };
    std::string numberText;
    std::size_t run = 0;
    // Extra characters lengthen the run but stay out of numberText: with "," as extra and "." as
    // separator, 1,234.5 gives a run of 7 and the text 1234.5. Shorter runs are not tried if the
    // value is refused.
    for (; pos + run < m_text.size(); ++run) {
        const char c = m_text[pos + run];
        if (c == '-' || isDigit(c))
            numberText += c;
        else if (sameChar(c, number.decimalSep, flags.caseSensitive))
            numberText += '.';
        else if (!isExtra(c))
            break;
    }
    if (!charge(run / 4) || run == 0)
        return false;
    double value = 0;
    if (!convertNumber(numberText, value) || value < number.lowValue || value > number.highValue)
        return false;
    took = run;
    return matchList(list, index + 1, pos + run, flags, end);
}

// The non-possessive form is the lazy counterpart of the possessive one: with a lower count of 0 it
// first tries no repetition at all. A body that matches the empty text ends the repetitions: every
// further repetition would match the same empty text, so it stands for all that the upper count allows.
bool MaskMatcher::matchRepeat(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                              std::size_t& took)
{
    Element& repeat = list[index];
    const bool possessive = repeat.possessive || isLast(list, index);
    const Flags inner = bodyFlags(list, index, flags);
    if (!possessive && repeat.minCount <= 0 && matchList(list, index + 1, pos, flags, end)) {
        took = 0;
        return true;
    }
    std::int64_t count = 0;
    std::size_t current = pos;
    // For the body ab followed by c on ababc, the lazy form fails the rest after one repetition at
    // 2, then succeeds after two at 4.
    while (count < repeat.maxCount && current < m_text.size() && !m_exhausted) {
        std::size_t bodyEnd = current;
        if (!matchList(repeat.children.front(), 0, current, inner, bodyEnd))
            break;
        const bool empty = bodyEnd == current;
        // Jumping to maxCount satisfies minCount and ends the loop, which would otherwise repeat
        // without moving forward.
        count = empty ? repeat.maxCount : count + 1;
        current = bodyEnd;
        if (!possessive && count >= repeat.minCount && matchList(list, index + 1, current, flags, end)) {
            took = current - pos;
            return true;
        }
    }
    if (!possessive || count < repeat.minCount || m_exhausted)
        return false;
    if (!matchList(list, index + 1, current, flags, end))
        return false;
    took = current - pos;
    return true;
}

bool MaskMatcher::matchCaseBlind(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                                 std::size_t& took)
{
    Flags inner = bodyFlags(list, index, flags);
    // Applies to the body alone; the rest of the list goes on with the caller's flags.
    inner.caseSensitive = false;
    std::size_t bodyEnd = pos;
    if (!matchList(list[index].children.front(), 0, pos, inner, bodyEnd))
        return false;
    if (!matchList(list, index + 1, bodyEnd, flags, end))
        return false;
    took = bodyEnd - pos;
    return true;
}

// The non-possessive form tries the rest after every candidate that reaches the threshold, shortest
// first; both forms accept a similarity equal to the threshold and stop at the first candidate longer
// than the model that falls below it.
bool MaskMatcher::matchSimilar(ElementList& list, std::size_t index, std::size_t pos, Flags flags, std::size_t& end,
                               std::size_t& took)
{
    const Element& similar = list[index];
    const bool possessive = similar.possessive || isLast(list, index);
    const std::size_t model = similar.text.size();
    const std::size_t remaining = m_text.size() - pos;
    // Starts below any score, so that a score of 0 can still win when the threshold is 0. It stays
    // -1 in the lazy form, which makes the final test fail once the loop has found nothing.
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t length = 1; length <= remaining && !m_exhausted; ++length) {
        if (length > model) {
            // No candidate this long or longer can score more than this bound: when it is below the
            // threshold this one falls below too and the scan ends here; when it cannot beat the best,
            // no later candidate could win.
            const int bound = similarityPercent(model, length + model);
            // With a model of 4 characters and a candidate of 10, bound is 2 * 4 / 14, about 57
            // percent, so a threshold of 60 ends the scan here.
            if (bound < similar.minCount || (possessive && bound <= best))
                break;
        }
        std::uint64_t cells = 0;
        const auto common = commonCharacters(m_text.substr(pos, length), similar.text, !flags.caseSensitive, cells);
        if (!charge(1 + cells / 4))
            return false;
        const int score = similarityPercent(common, length + model);
        // A candidate no longer than the model may still improve as it grows, so a low score just
        // moves on to the next length.
        if (score < similar.minCount) {
            if (length > model)
                break;
            continue;
        }
        if (possessive) {
            // Strictly greater, so the shortest of equally good candidates wins.
            if (score > best) {
                best = score;
                bestLength = length;
            }
        } else if (matchList(list, index + 1, pos + length, flags, end)) {
            took = length;
            return true;
        }
    }
    if (best < 0 || m_exhausted || !matchList(list, index + 1, pos + bestLength, flags, end))
        return false;
    took = bestLength;
    return true;
}

} // namespace korvix::mask
