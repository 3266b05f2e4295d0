#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::testserver {

// The games' console tokenizer: blanks and control bytes separate words, a double-quoted word may
// hold blanks (an unclosed quote runs to the end), and "//" outside quotes starts a comment.
std::vector<std::string> tokenize(std::string_view line);

// The words from `first` on, joined by single blanks (how "set" and variable assignments take
// their value).
std::string joinWords(const std::vector<std::string>& words, std::size_t first);

struct RconRequest
{
    std::string password;
    std::string command; // the rest of the line, as sent
};

// Splits "rcon PASSWORD command..." or "rcon \"PASS WORD\" command...". The password is the
// tokenizer's second word, so quoted and unquoted passwords both work and only a quoted one may hold
// blanks. nullopt when the line's first word is not "rcon".
std::optional<RconRequest> splitRcon(std::string_view line);

// A script's commands: one per line, and ";" outside quotes separates commands on a line.
std::vector<std::string> splitScript(std::string_view text);

} // namespace korvix::testserver
