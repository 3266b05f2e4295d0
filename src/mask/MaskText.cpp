/*
 * Puts a mask into a form in which brackets and separators can be found by plain search, and turns
 * the pieces back into real characters. The order matters: escapeMask runs over the whole mask,
 * the splitters cut it into views, and unescapeMask comes last, because decoding earlier could
 * bring back a ";" or a bracket that was meant literally. Case folding is separate and uses a
 * table built at compile time.
 */
#include "MaskText.h"

#include <array>

namespace korvix::mask {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "[" is included, so that a ";" inside a set does not end a field.
char closerOf(char opener)
{
    switch (opener) {
    case '(':
        return ')';
    case '<':
        return '>';
    case '[':
        return ']';
    case '{':
        return '}';
    default:
        return 0;
    }
}

// Starts as the identity, so characters without a capital stay as they are. 0xF7 is left out of
// the shift because 32 less would turn the division sign into the multiplication sign, 0xD7.
constexpr std::array<unsigned char, 256> makeUpperTable()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    // Windows-1252 letters beyond ASCII: à..þ except ÷, and š œ ž ÿ.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            table[c] = static_cast<unsigned char>(c - 32);
    table[0x9A] = 0x8A;
    table[0x9C] = 0x8C;
    table[0x9E] = 0x8E;
    table[0xFF] = 0x9F;
    return table;
}

constexpr auto kUpper = makeUpperTable();

} // namespace

std::string escapeMask(std::string_view mask)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != '\\') {
            out += mask[i];
            continue;
        }
        if (i + 1 == mask.size())
            break;
        // "\*" becomes "\$2a", which no longer contains the star or any other special character.
        auto code = static_cast<unsigned char>(mask[++i]);
        switch (code) {
        case 'c':
            code = '\r';
            break;
        case 'l':
            code = '\n';
            break;
        case 's':
            code = ' ';
            break;
        case 't':
            code = '\t';
            break;
        default:
            break;
        }
        out += '\\';
        out += '$';
        out += kHex[code >> 4];
        out += kHex[code & 15];
    }
    return out;
}

std::string unescapeMask(std::string_view piece)
{
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '\\') {
            out += piece[i];
            continue;
        }
        // A "\$" without two hex digits falls to the next branch and gives "$". A lone backslash
        // at the end adds nothing.
        if (i + 3 < piece.size() && piece[i + 1] == '$' && hexValue(piece[i + 2]) >= 0 && hexValue(piece[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(piece[i + 2]) * 16 + hexValue(piece[i + 3]));
            i += 3;
        } else if (i + 1 < piece.size()) {
            out += piece[++i];
        }
    }
    return out;
}

std::vector<std::string_view> splitPlain(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    // Running up to i == size closes the last field, so an empty text gives one empty field and
    // "a;" gives two.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            fields.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return fields;
}

std::optional<std::vector<std::string_view>> splitBracketAware(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::string closers;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == ';' && closers.empty())) {
            fields.push_back(text.substr(begin, i - begin));
            begin = i + 1;
            continue;
        }
        // Only the innermost bracket can close: "c;{a;b}" gives "c" and "{a;b}". A bracket left
        // open keeps the rest of the text in one field.
        if (!closers.empty() && text[i] == closers.back()) {
            closers.pop_back();
        } else if (const char closer = closerOf(text[i])) {
            if (closers.size() == kMaxNesting)
                return std::nullopt;
            closers += closer;
        }
    }
    return fields;
}

std::string_view fieldAt(const std::vector<std::string_view>& fields, std::size_t n)
{
    // The result points into the split text and not into the vector, so it may outlive `fields`.
    return n >= 1 && n <= fields.size() ? fields[n - 1] : std::string_view();
}

unsigned char foldCase(unsigned char c)
{
    return kUpper[c];
}

bool equalFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter where char is signed, as a character above 127 would give a negative index.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kUpper[static_cast<unsigned char>(a[i])] != kUpper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

} // namespace korvix::mask
