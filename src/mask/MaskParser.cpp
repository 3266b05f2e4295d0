/*
 * Turns mask text into a tree of elements by recursive descent over string views. The mask is
 * escaped first, so the scans for brackets and separators never meet an escaped one, and text is
 * unescaped only after it has been cut out. parseList finds the constructs and hands each group to
 * its parser, which calls parseList again for bodies that are masks themselves. Two members are
 * shared by all levels: a pending capture mark, taken by the next element, and the rejection flag,
 * which stops the scans and makes parse drop the tree.
 */
#include "MaskParser.h"

#include "MaskText.h"
#include "storage/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace korvix::mask {

namespace {

constexpr std::int32_t kUnbounded = std::numeric_limits<std::int32_t>::max();

// Closing brackets and ";" are not special here, so outside a group they are literal text. Neither
// is the backslash, which keeps an escape inside its literal run until addLiteral decodes it.
bool isSpecial(char c)
{
    switch (c) {
    case '#':
    case '%':
    case '(':
    case '*':
    case '<':
    case '?':
    case '@':
    case '[':
    case '_':
    case '{':
        return true;
    default:
        return false;
    }
}

// 0 means that no group opens here. "[" gives 0 too, as parseList ends a set at the next "]"
// without counting levels.
char groupCloser(char c)
{
    switch (c) {
    case '(':
        return ')';
    case '<':
        return '>';
    case '{':
        return '}';
    default:
        return 0;
    }
}

std::optional<double> parseReal(std::string_view s)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text has to be the number, so "3x" fails. from_chars also reads "inf" and "nan",
    // which isfinite turns away.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A Repeat count: a number cut to an integer (clamped to the int32 range), else the fallback.
std::int32_t repeatCount(std::string_view s, std::int32_t fallback)
{
    const auto value = parseReal(s);
    if (!value)
        return fallback;
    const double cut = std::trunc(*value);
    // The range is checked before the cast, since converting a double that does not fit an int32
    // is undefined. "2.9" gives 2 and "1e12" gives kUnbounded.
    if (cut >= static_cast<double>(kUnbounded))
        return kUnbounded;
    if (cut <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(cut);
}

std::size_t saturatingAdd(std::size_t a, std::size_t b)
{
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::size_t listMinWidth(const ElementList& list)
{
    std::size_t sum = 0;
    for (const auto& element : list)
        sum = saturatingAdd(sum, element.minWidth);
    return sum;
}

// Reads the widths stored in the children and does not descend further, so they must have been
// through finish before. Negation, CaseBlind and Repeat need one body list, even if it is empty.
std::size_t elementMinWidth(const Element& e)
{
    switch (e.kind) {
    case ElementKind::Literal:
        return e.text.size();
    case ElementKind::AnyChar:
    case ElementKind::AnyRun:
        return e.required ? 1 : 0;
    case ElementKind::CharSet:
        return static_cast<std::size_t>(std::max(e.minCount, 0));
    case ElementKind::Alternatives: {
        std::size_t least = 0;
        // The shortest alternative decides: "{abc;d}" gives min(3, 1) = 1. The first one sets the
        // start value, because starting from 0 would keep the minimum at 0.
        for (std::size_t i = 0; i < e.children.size(); ++i)
            least = i == 0 ? listMinWidth(e.children[i]) : std::min(least, listMinWidth(e.children[i]));
        return least;
    }
    case ElementKind::Negation:
    case ElementKind::CaseBlind:
        return listMinWidth(e.children.front());
    case ElementKind::Repeat: {
        const auto body = listMinWidth(e.children.front());
        const auto times = static_cast<std::size_t>(std::max(e.minCount, 0));
        // Dividing shows whether body * times would overflow without computing it, and the test
        // for 0 protects the division. A body of width 2 repeated at least 3 times gives 6.
        if (body != 0 && times > std::numeric_limits<std::size_t>::max() / body)
            return std::numeric_limits<std::size_t>::max();
        return body * times;
    }
    case ElementKind::Number:
    case ElementKind::Similar:
        return 1;
    }
    return 0;
}

} // namespace

std::optional<ParsedMask> MaskParser::parse(std::string_view mask)
{
    MaskParser parser;
    ParsedMask parsed;
    // The views passed down all point into this string, so it has to outlive the call to
    // parseList.
    const std::string escaped = escapeMask(mask);
    parser.parseList(escaped, parsed.elements);
    if (parser.m_rejected)
        return std::nullopt;
    parsed.captureCount = parser.m_captures;
    return parsed;
}

// Numbers start at 1 and follow the order of the marks. Callers take the capture before they parse
// a body, so that its first element cannot take the mark instead: in "@(c;@a)" the group is 1 and
// "a" is 2.
void MaskParser::takeCapture(Element& element)
{
    if (!m_captureMark)
        return;
    m_captureMark = false;
    if (++m_captures > 255)
        m_rejected = true;
    element.isCapture = true;
    element.captureNo = m_captures;
}

void MaskParser::finish(Element&& element, ElementList& out)
{
    // Set last, when counts and children are complete, and before the element is moved away.
    element.minWidth = elementMinWidth(element);
    out.push_back(std::move(element));
}

void MaskParser::addLiteral(std::string_view escaped, ElementList& out)
{
    Element e;
    e.kind = ElementKind::Literal;
    e.text = unescapeMask(escaped);
    e.maxCount = static_cast<std::int32_t>(std::min<std::size_t>(e.text.size(), kUnbounded));
    e.required = true;
    takeCapture(e);
    finish(std::move(e), out);
}

// Walks one level of the mask, turning each run of ordinary characters into one literal. An
// unclosed bracket ends the list there and keeps the elements already found.
void MaskParser::parseList(std::string_view source, ElementList& out)
{
    constexpr auto npos = std::string_view::npos;
    std::size_t literalBegin = npos;
    for (std::size_t i = 0; i < source.size() && !m_rejected; ++i) {
        const char c = source[i];
        if (!isSpecial(c)) {
            if (literalBegin == npos)
                literalBegin = i;
            continue;
        }
        // Flushing the run first keeps the elements in mask order and lets "@" mark only what
        // follows: in "ab@cd" just "cd" is a capture.
        if (literalBegin != npos) {
            addLiteral(source.substr(literalBegin, i - literalBegin), out);
            literalBegin = npos;
        }
        switch (c) {
        case '?':
        case '_':
        case '*':
        case '%': {
            Element e;
            e.kind = c == '?' || c == '_' ? ElementKind::AnyChar : ElementKind::AnyRun;
            e.required = c == '?' || c == '%';
            takeCapture(e);
            finish(std::move(e), out);
            break;
        }
        case '#': {
            // "#" is exactly one digit.
            Element e;
            e.kind = ElementKind::CharSet;
            for (char d = '0'; d <= '9'; ++d)
                e.allowed.set(static_cast<unsigned char>(d));
            e.minCount = 1;
            e.maxCount = 1;
            e.required = true;
            takeCapture(e);
            finish(std::move(e), out);
            break;
        }
        case '@':
            // The mark stays until an element takes it, so "@@a" makes one capture, and a skipped
            // function passes the mark on to the next element.
            m_captureMark = true;
            break;
        case '[': {
            const auto close = source.find(']', i + 1);
            if (close == npos)
                return;
            parseSet(source.substr(i + 1, close - i - 1), out);
            i = close;
            break;
        }
        default: {
            // A stack of the closers still awaited, innermost last. Another closing bracket is
            // passed over, so the ">" in "(a>b)" changes nothing.
            std::string closers(1, groupCloser(c));
            std::size_t j = i + 1;
            for (; j < source.size(); ++j) {
                if (source[j] == closers.back()) {
                    closers.pop_back();
                    if (closers.empty())
                        break;
                } else if (const char closer = groupCloser(source[j])) {
                    // The scan of an outer group runs through the groups inside it, so nesting
                    // that is too deep is found before parseList recurses into it. A hundred open
                    // groups pass, one more rejects the mask.
                    if (closers.size() == kMaxNesting) {
                        m_rejected = true;
                        return;
                    }
                    closers += closer;
                }
            }
            if (j == source.size())
                return;
            const auto content = source.substr(i + 1, j - i - 1);
            i = j;
            if (c == '(')
                parseFunction(content, out);
            else if (c == '<')
                parseNegation(content, out);
            else
                parseAlternatives(content, out);
            break;
        }
        }
    }
    if (literalBegin != npos && !m_rejected)
        addLiteral(source.substr(literalBegin), out);
}

void MaskParser::parseSet(std::string_view content, ElementList& out)
{
    Element e;
    e.kind = ElementKind::CharSet;
    std::string_view items = content;
    // An escaped colon no longer appears as ":" here, so the first one found ends the quantifier.
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) {
        e.minCount = e.maxCount = 1;
    } else {
        std::string_view quantifier = content.substr(0, colon);
        items = content.substr(colon + 1);
        if (!quantifier.empty() && (quantifier[0] == 'I' || quantifier[0] == 'i')) {
            e.possessive = true;
            quantifier.remove_prefix(1);
        } else if (!quantifier.empty() && (quantifier[0] == 'E' || quantifier[0] == 'e')) {
            quantifier.remove_prefix(1);
        }
        // "I" or "E" alone reads like the empty quantifier: zero or one character.
        const char first = quantifier.empty() ? '_' : quantifier[0];
        switch (first) {
        case '%':
            e.minCount = 1;
            e.maxCount = kUnbounded;
            break;
        case '*':
            e.minCount = 0;
            e.maxCount = kUnbounded;
            break;
        case '?':
            e.minCount = 1;
            e.maxCount = 1;
            break;
        case '_':
            e.minCount = 0;
            e.maxCount = 1;
            break;
        default:
            // "2-4" gives 2 to 4 and "3" gives exactly 3. A part that decimalInt cannot read
            // becomes 1, or kUnbounded after the dash.
            if (const auto dash = quantifier.find('-'); dash != std::string_view::npos) {
                e.minCount = decimalInt(quantifier.substr(0, dash)).value_or(1);
                e.maxCount = decimalInt(quantifier.substr(dash + 1)).value_or(kUnbounded);
            } else {
                e.minCount = e.maxCount = decimalInt(quantifier).value_or(1);
            }
        }
    }
    e.required = e.minCount > 0;

    for (const auto item : splitPlain(items)) {
        // An empty item ends the set, so anything after ";;" is ignored.
        if (item.empty())
            break;
        std::string_view characters = item;
        bool exclude = false;
        bool need = false;
        if (item[0] == '!' || item[0] == '?') {
            exclude = item[0] == '!';
            need = item[0] == '?';
            characters.remove_prefix(1);
        }
        const std::string text = unescapeMask(characters);
        std::bitset<256> codes;
        // Two characters in ascending order are a range: "af" sets the six codes from a to f.
        // Other texts fail lo < hi and set each character by itself, so "fa" gives just f and a.
        // The length is taken after unescaping, so either end may be escaped.
        const unsigned lo = text.size() == 2 ? static_cast<unsigned char>(text[0]) : 0;
        const unsigned hi = text.size() == 2 ? static_cast<unsigned char>(text[1]) : 0;
        if (lo < hi) {
            for (unsigned code = lo; code <= hi; ++code)
                codes.set(code);
        } else {
            for (const char ch : text)
                codes.set(static_cast<unsigned char>(ch));
        }
        if (exclude) {
            e.excluded |= codes;
        } else {
            e.allowed |= codes;
            if (need)
                e.needed |= codes;
        }
    }
    takeCapture(e);
    finish(std::move(e), out);
}

void MaskParser::parseFunction(std::string_view content, ElementList& out)
{
    // This split is enough for the name and for plain arguments. The functions with a body split
    // again with brackets in mind, because the body is a mask and may contain ";" inside a group.
    const auto plain = splitPlain(content);
    const std::string name = unescapeMask(fieldAt(plain, 1));
    if (name.empty())
        return;
    const bool lazy = name.size() == 2 && (name[1] == 'e' || name[1] == 'E');
    Element e;
    switch (name[0]) {
    case 'c':
    case 'C':
    case 'r':
    case 'R': {
        const auto fields = splitBracketAware(content);
        if (!fields) {
            m_rejected = true;
            return;
        }
        const auto body = fieldAt(*fields, 2);
        if (body.empty())
            return;
        if (name[0] == 'c' || name[0] == 'C') {
            e.kind = ElementKind::CaseBlind;
        } else {
            e.kind = ElementKind::Repeat;
            // "(r;ab;2;3)" repeats "ab" 2 to 3 times. Missing or unreadable counts mean 0 and no
            // upper limit.
            e.minCount = repeatCount(fieldAt(*fields, 3), 0);
            e.maxCount = repeatCount(fieldAt(*fields, 4), kUnbounded);
            e.possessive = !lazy;
        }
        takeCapture(e);
        e.children.emplace_back();
        parseList(body, e.children.front());
        break;
    }
    case 'f':
    case 'F': {
        e.text = unescapeMask(fieldAt(plain, 2));
        const auto threshold = decimalInt(unescapeMask(fieldAt(plain, 3)));
        if (e.text.empty() || !threshold)
            return;
        e.kind = ElementKind::Similar;
        e.maxCount = static_cast<std::int32_t>(std::min<std::size_t>(e.text.size(), kUnbounded));
        // Here minCount carries the threshold and not a number of characters, so it must not be
        // read as a width; elementMinWidth gives this kind a fixed 1.
        e.minCount = *threshold;
        e.possessive = !lazy;
        e.required = true;
        takeCapture(e);
        break;
    }
    case 'n':
    case 'N': {
        const auto low = parseReal(unescapeMask(fieldAt(plain, 2)));
        const auto high = parseReal(unescapeMask(fieldAt(plain, 3)));
        const std::string separator = unescapeMask(fieldAt(plain, 4));
        if (!low || !high || separator.size() > 1)
            return;
        e.kind = ElementKind::Number;
        e.lowValue = *low;
        e.highValue = *high;
        e.decimalSep = separator.empty() ? '.' : separator[0];
        e.text = unescapeMask(fieldAt(plain, 5));
        e.required = true;
        takeCapture(e);
        break;
    }
    default:
        return;
    }
    finish(std::move(e), out);
}

void MaskParser::parseNegation(std::string_view content, ElementList& out)
{
    Element e;
    e.kind = ElementKind::Negation;
    e.required = true;
    takeCapture(e);
    e.children.emplace_back();
    parseList(content, e.children.front());
    finish(std::move(e), out);
}

void MaskParser::parseAlternatives(std::string_view content, ElementList& out)
{
    const auto fields = splitBracketAware(content);
    if (!fields) {
        m_rejected = true;
        return;
    }
    Element e;
    e.kind = ElementKind::Alternatives;
    e.required = true;
    takeCapture(e);
    // An empty field ends the list, so "{a;;b}" keeps only "a". Each child list is filled before
    // the next is added, since growing e.children could invalidate the reference that parseList
    // writes to.
    for (const auto field : *fields) {
        if (field.empty())
            break;
        e.children.emplace_back();
        parseList(field, e.children.back());
    }
    finish(std::move(e), out);
}

} // namespace korvix::mask
