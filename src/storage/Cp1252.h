#pragma once

#include <optional>
#include <string>
#include <string_view>

// Game texts and data files are 8-bit Windows-1252; these convert at the edges of the program.
// Characters that Windows-1252 cannot hold become '?'.
namespace korvix::cp1252 {

std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);
std::string toUtf8(std::string_view text);
std::string fromUtf8(std::string_view utf8);
// The same without losing anything: nullopt when the text is not valid UTF-8 or holds a character
// Windows-1252 cannot hold; `refused` then gets that character (U+FFFD for malformed bytes).
std::optional<std::string> fromUtf8Exact(std::string_view utf8, char32_t* refused = nullptr);
bool isValidUtf8(std::string_view text);
// UTF-16 to UTF-8 and back; unpaired surrogates and malformed bytes become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view utf8);
bool isAscii(std::string_view text);
// Upper case as Windows gives it for this code page: a-z, the accented letters (ä -> Ä, ÿ -> Ÿ,
// š -> Š, œ -> Œ, ž -> Ž); ß, µ and the other bytes stay.
std::string toUpper(std::string_view text);

} // namespace korvix::cp1252
