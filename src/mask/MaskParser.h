#pragma once

#include "MaskElement.h"

#include <optional>
#include <string_view>

namespace korvix::mask {

struct ParsedMask
{
    ElementList elements;
    int captureCount = 0;
};

// Turns a mask into its element tree. Malformed constructs are left out; the whole mask is rejected
// (nullopt) only when it nests deeper than 100 levels or marks more than 255 captures, which the
// capture table and the matcher's bounds cannot hold.
class MaskParser
{
public:
    static std::optional<ParsedMask> parse(std::string_view mask);

private:
    void parseList(std::string_view source, ElementList& out);
    void parseSet(std::string_view content, ElementList& out);
    void parseFunction(std::string_view content, ElementList& out);
    void parseNegation(std::string_view content, ElementList& out);
    void parseAlternatives(std::string_view content, ElementList& out);
    void addLiteral(std::string_view escaped, ElementList& out);
    void takeCapture(Element& element);
    void finish(Element&& element, ElementList& out);

    bool m_captureMark = false;
    int m_captures = 0;
    bool m_rejected = false;
};

} // namespace korvix::mask
