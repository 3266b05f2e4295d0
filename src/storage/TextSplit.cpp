/*
 * Cuts texts into pieces or lines and trims them. splitList() and splitPiece() copy what they
 * find, while textLines() and trimBlanks() return views that are valid only as long as the text
 * they were given.
 */
#include "TextSplit.h"

namespace korvix {

bool splitList(std::vector<std::string>& list, std::string_view text, std::string_view separator)
{
    // `text` must not point into a string of `list`, which is emptied first.
    list.clear();
    if (separator.empty()) {
        if (!text.empty())
            list.emplace_back(text);
        return true;
    }
    bool found = false;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(separator, pos)) != std::string_view::npos;) {
        list.emplace_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
        found = true;
    }
    // The flag adds the last piece even when it is empty: "a," cut at "," gives "a" and "", while
    // "" gives nothing.
    if (found || pos < text.size())
        list.emplace_back(text.substr(pos));
    return true;
}

std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Only one CR goes; others in the line stay.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

std::string splitPiece(std::string_view text, std::string_view separator, int index)
{
    if (index < 0)
        return {};
    if (separator.empty())
        return index == 0 ? std::string(text) : std::string();
    std::string piece;
    int current = 0;
    std::size_t i = 0;
    // Stops once the wanted piece is passed. "a;;b" cut at ";" gives an empty text for index 1 and
    // "b" for index 2.
    while (i < text.size() && current <= index) {
        if (text.compare(i, separator.size(), separator) == 0) {
            i += separator.size();
            ++current;
        } else {
            if (current == index)
                piece += text[i];
            ++i;
        }
    }
    return piece;
}

std::string_view trimBlanks(std::string_view text)
{
    // The cast keeps bytes from 0x80 up, which would be negative as signed char and count as
    // blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

} // namespace korvix
