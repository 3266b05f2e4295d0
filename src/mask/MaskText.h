#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers of the mask language: escapes, field splitting and case folding.
namespace korvix::mask {

inline constexpr std::size_t kMaxNesting = 100;

// Rewrites every backslash and the character after it as a backslash, "$" and two lower-case hex
// digits, so that no escaped character is special to the parser; \c \l \s \t stand for CR, LF, blank
// and tab. A backslash at the very end is dropped.
std::string escapeMask(std::string_view mask);

// Undoes escapeMask on a piece: "\$hh" becomes that character, a backslash before anything else
// becomes that character.
std::string unescapeMask(std::string_view piece);

// Splits at ";" into fields; the pieces are views into `text`. Bracket-aware splitting only splits
// outside "(..)", "<..>", "[..]" and "{..}"; it gives nullopt when the nesting goes deeper than
// kMaxNesting.
std::vector<std::string_view> splitPlain(std::string_view text);
std::optional<std::vector<std::string_view>> splitBracketAware(std::string_view text);

// The 1-based field `n`, empty when missing.
std::string_view fieldAt(const std::vector<std::string_view>& fields, std::size_t n);

// Windows-1252 upper case, for the case-blind parts of a mask.
unsigned char foldCase(unsigned char c);
bool equalFolded(std::string_view a, std::string_view b);

} // namespace korvix::mask
