/*
 * Converts map rotations between the game's one-line text, a list of steps and JSON. Reading text
 * is lenient: one index walks the words and passes over what it does not know. Reading JSON is
 * strict: the first bad entry ends it with a message that names the entry. Writing goes the other
 * way, from steps to text and from there into a console line. No state is kept between calls.
 */
#include "MapRotation.h"

#include "storage/Cp1252.h"
#include "storage/TextCase.h"

#include <nlohmann/json.hpp>

namespace korvix {
namespace {

// Every blank ends a word, so the words keep the places of doubled and trailing blanks.
std::vector<std::string_view> blankSeparatedWords(std::string_view text)
{
    // The words are views into the caller's text, so they hold only while that text lives;
    // parseRotation copies them into the strings of its entries.
    std::vector<std::string_view> words;
    if (text.empty())
        return words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            words.push_back(text.substr(start));
            return words;
        }
        // A blank right at `start` gives an empty word: "map  a " becomes "map", "", "a" and "".
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

} // namespace

std::vector<RotationEntry> parseRotation(std::string_view text)
{
    const std::vector<std::string_view> words = blankSeparatedWords(text);
    const std::size_t count = words.size();
    std::vector<RotationEntry> entries;
    std::size_t p = 0;
    while (p < count) {
        if (equalsNoCase(words[p], "gametype")) {
            // A keyword without a following word has nothing to switch to, and no words are left
            // to read.
            if (p + 1 >= count)
                break;
            RotationEntry entry;
            entry.gametype = words[p + 1];
            if (p + 2 < count && equalsNoCase(words[p + 2], "map")) {
                // For "gametype sd map" there are 3 words, so the map stays empty; the index still
                // moves on by 4, past the end, and the loop stops.
                if (p + 3 < count)
                    entry.map = words[p + 3];
                p += 4;
            } else {
                // Only the pair is used up. In "gametype sd x map y" the step for sd ends here, x
                // is skipped, and "map y" becomes a step of its own.
                p += 2;
            }
            entries.push_back(std::move(entry));
        } else if (equalsNoCase(words[p], "map")) {
            if (p + 1 >= count)
                break;
            entries.push_back({std::string(), std::string(words[p + 1])});
            p += 2;
        } else {
            ++p;
        }
    }
    return entries;
}

std::string composeRotation(const std::vector<RotationEntry>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RotationEntry& entry = entries[i];
        if (!entry.gametype.empty())
            text += "gametype " + entry.gametype + " ";
        // A step with a gametype alone ends there when the rotation does or the next step switches the
        // gametype again: "map " with no name would make the game load the next word. Only before a
        // step without a gametype does its empty map keep the two steps apart.
        const bool gametypeAlone = entry.map.empty() && !entry.gametype.empty() &&
                                   (i + 1 == entries.size() || !entries[i + 1].gametype.empty());
        // A step sd without a map before a step "map b" gives "gametype sd map  map b ". The
        // doubled blank is an empty word, which parseRotation takes as the missing map name, so b
        // stays with the second step.
        if (!gametypeAlone)
            text += "map " + entry.map + " ";
    }
    return text;
}

std::string rotationSetLine(const std::vector<RotationEntry>& entries)
{
    return "set " + std::string(kRotationVariable) + " \"" + composeRotation(entries) + "\"";
}

bool isRotationWord(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        // Where char is signed, letters above 0x7F are negative and would count as control bytes
        // in the comparison below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '"' || c == ';')
            return false;
    }
    return true;
}

Result<std::vector<RotationEntry>> rotationFromJson(std::string_view text)
{
    using nlohmann::json;
    using Failure = Result<std::vector<RotationEntry>>;
    // With the last argument false, malformed text does not throw but gives a discarded value,
    // which is tested next.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded())
        return Failure::failure("not JSON");
    if (!document.is_array())
        return Failure::failure("not a JSON array of {\"gametype\", \"map\"} objects");
    std::vector<RotationEntry> entries;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const json& item = document[i];
        const std::string where = "entry " + std::to_string(i + 1);
        if (!item.is_object())
            return Failure::failure(where + " is not an object");
        RotationEntry entry;
        for (const auto& [key, value] : item.items()) {
            if (key != "gametype" && key != "map")
                return Failure::failure(where + " has the unknown key " + json(key).dump());
            // A null gametype counts as missing. A null map gets no such pass and fails the string
            // test.
            if (key == "gametype" && value.is_null())
                continue;
            if (!value.is_string())
                return Failure::failure(where + ": \"" + key + "\" is not a string");
            (key == "map" ? entry.map : entry.gametype) = cp1252::fromUtf8(value.get<std::string>());
        }
        // A step with a gametype alone is what the rotation's own reading gives for a text that ends there.
        if (entry.map.empty() && entry.gametype.empty())
            return Failure::failure(where + " has no map");
        // Tested after the conversion from UTF-8, so the rule applies to the bytes that go into
        // the rotation line.
        if (!entry.map.empty() && !isRotationWord(entry.map))
            return Failure::failure(where + ": the map must be one word without quotes or semicolons");
        if (!entry.gametype.empty() && !isRotationWord(entry.gametype))
            return Failure::failure(where + ": the gametype must be one word without quotes or semicolons");
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace korvix
