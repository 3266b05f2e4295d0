/*
 * Folds and compares letter case byte by byte without the locale, so bytes from 0x80 up, accented
 * letters included, stay as they are.
 */
#pragma once

#include <string>
#include <string_view>

// Letter case of 8-bit texts as the files and the games compare it: ASCII letters only.
namespace korvix {

inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string text)
{
    for (char& c : text)
        c = asciiLower(c);
    return text;
}

inline std::string asciiUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

inline bool lessNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that byte 0xE9 (233) sorts after 'z' (122); as a signed char it would be
        // negative and come first.
        const auto x = static_cast<unsigned char>(asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y)
            return x < y;
    }
    // With an equal start the shorter text is less: "ab" comes before "ABC".
    return a.size() < b.size();
}

} // namespace korvix
