#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvix::mask {

enum class ElementKind : std::uint8_t {
    Literal,
    AnyChar,
    AnyRun,
    CharSet,
    Alternatives,
    Negation,
    Number,
    Repeat,
    CaseBlind,
    Similar,
};

struct Element;
using ElementList = std::vector<Element>;

// One element of a parsed mask. The match record (matchPos, matchLength) is written while matching
// and read out into the capture table afterwards.
struct Element
{
    ElementKind kind = ElementKind::Literal;
    // Literal: the text; Number: the extra characters; Similar: the model text.
    std::string text;
    // Alternatives: one list each; Negation, Repeat, CaseBlind: the body.
    std::vector<ElementList> children;
    bool required = false;
    bool isCapture = false;
    bool possessive = false;
    int captureNo = 0;
    std::int32_t minCount = 0;
    std::int32_t maxCount = 0;
    std::bitset<256> allowed;
    std::bitset<256> excluded;
    std::bitset<256> needed;
    double lowValue = 0;
    double highValue = 0;
    char decimalSep = '.';
    // The shortest text the element can take. A negation takes that many characters of its body,
    // and an element failing inside a negation records that many.
    std::size_t minWidth = 0;

    std::size_t matchPos = 0;
    std::size_t matchLength = 0;
};

} // namespace korvix::mask
