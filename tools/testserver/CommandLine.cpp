/*
 * Splits console text into words, commands and rcon requests. All of it rests on readWord, which
 * moves the caller's index past one word, so tokenize can loop on it and splitRcon can stop after
 * two words and take the rest of the line untouched. splitScript only cuts the text; a command
 * keeps its quotes and comments for a later tokenize.
 */
#include "CommandLine.h"

#include "VariableTable.h"

#include <algorithm>

namespace korvix::testserver {
namespace {

bool isBlank(char c)
{
    // The cast keeps bytes from 0x80 up, such as accented letters, from being negative and counted
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

bool startsComment(std::string_view text, std::size_t i)
{
    return i + 1 < text.size() && text[i] == '/' && (text[i + 1] == '/' || text[i + 1] == '*');
}

// Reads the word at `i`; false at the end of the text or at a "//" comment. "/* */" comments
// between words are skipped.
bool readWord(std::string_view text, std::size_t& i, std::string& word)
{
    for (;;) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size())
            return false;
        if (!startsComment(text, i))
            break;
        if (text[i + 1] == '/')
            return false;
        i += 2;
        while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'))
            ++i;
        i = std::min(text.size(), i + 2);
    }
    word.clear();
    if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"')
            word += text[i++];
        if (i < text.size())
            ++i;
        return true;
    }
    // A quote also ends a bare word, so ab"c d" gives the words ab and c d.
    while (i < text.size() && !isBlank(text[i]) && text[i] != '"' && !startsComment(text, i))
        word += text[i++];
    return true;
}

} // namespace

std::vector<std::string> tokenize(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    std::string word;
    while (readWord(line, i, word))
        words.push_back(word);
    return words;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t first)
{
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first)
            out += ' ';
        out += words[i];
    }
    return out;
}

std::optional<RconRequest> splitRcon(std::string_view line)
{
    std::size_t i = 0;
    std::string word;
    if (!readWord(line, i, word) || !equalsNoCase(word, "rcon"))
        return std::nullopt;
    RconRequest request;
    if (readWord(line, i, word))
        request.password = word;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    request.command = std::string(line.substr(i));
    return request;
}

std::vector<std::string> splitScript(std::string_view text)
{
    std::vector<std::string> commands;
    std::string current;
    bool quoted = false;
    // Blank and comment-only pieces give no words and are dropped.
    auto finish = [&] {
        if (!tokenize(current).empty())
            commands.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == '\n' || c == '\r' || (c == ';' && !quoted)) {
            // A line end closes an open quote, so a missing quote cannot swallow the following
            // lines.
            if (c != ';')
                quoted = false;
            finish();
            continue;
        }
        current += c;
    }
    finish();
    return commands;
}

} // namespace korvix::testserver
