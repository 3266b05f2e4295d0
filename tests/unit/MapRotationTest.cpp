// Map rotation texts into steps and back, and the steps a script gives as JSON.
#include "core/MapRotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvix;

namespace {

using Entries = std::vector<RotationEntry>;

std::string describe(const Entries& entries)
{
    std::string out;
    for (const auto& e : entries)
        out += "[" + e.gametype + "|" + e.map + "]";
    return out;
}

TEST(MapRotationTest, TextToStepsAndBack)
{
    struct Case
    {
        const char* what;
        std::string text;
        Entries entries;
        std::string composed;
    };
    const Case cases[] = {
        {"a gametype, then three maps",
         "gametype sd map mp_carentan map mp_harbor map mp_dawnville",
         {{"sd", "mp_carentan"}, {"", "mp_harbor"}, {"", "mp_dawnville"}},
         "gametype sd map mp_carentan map mp_harbor map mp_dawnville "},
        {"a gametype without map before one with a map",
         "gametype dm gametype tdm map mp_toujane",
         {{"dm", ""}, {"tdm", "mp_toujane"}},
         // Not "gametype dm map  gametype ...": the game's console would take "gametype" for the map.
         "gametype dm gametype tdm map mp_toujane "},
        // A gametype without its map before a step without a gametype: the empty map keeps them apart.
        {"unknown word between a gametype and a map",
         "gametype dm exec map mp_a",
         {{"dm", ""}, {"", "mp_a"}},
         "gametype dm map  map mp_a "},
        {"trailing map keyword", "map mp_harbor map", {{"", "mp_harbor"}}, "map mp_harbor "},
        {"trailing gametype keyword", "map mp_harbor gametype", {{"", "mp_harbor"}}, "map mp_harbor "},
        {"map keyword as the last word", "gametype dm map", {{"dm", ""}}, "gametype dm "},
        {"keywords in any letter case",
         "GameType ctf MAP mp_brecourt Map mp_burgundy",
         {{"ctf", "mp_brecourt"}, {"", "mp_burgundy"}},
         "gametype ctf map mp_brecourt map mp_burgundy "},
        {"double blank between steps", "map mp_a  map mp_b", {{"", "mp_a"}, {"", "mp_b"}}, "map mp_a map mp_b "},
        // The empty word after "map" is the map; the real name that follows is then an unknown word.
        {"double blank after a keyword", "map  mp_a", {{"", ""}}, "map  "},
        {"double blank after gametype", "gametype  sd map mp_a", {{"", ""}, {"", "mp_a"}}, "map  map mp_a "},
        {"blanks around the text", " map mp_a ", {{"", "mp_a"}}, "map mp_a "},
        {"unknown words skipped", "exec rotation.cfg map mp_a 3", {{"", "mp_a"}}, "map mp_a "},
        {"keyword taken as a name", "gametype map mp_a", {{"map", ""}}, "gametype map "},
        {"gametype names sent as given", "gametype DM map mp_a", {{"DM", "mp_a"}}, "gametype DM map mp_a "},
        {"empty text", "", {}, ""},
        {"only blanks", "   ", {}, ""},
    };
    for (const auto& c : cases) {
        const Entries parsed = parseRotation(c.text);
        EXPECT_EQ(parsed, c.entries) << c.what << ": " << describe(parsed);
        EXPECT_EQ(composeRotation(parsed), c.composed) << c.what;
        // What the editor sends back reads as the same steps.
        EXPECT_EQ(parseRotation(composeRotation(parsed)), parsed) << c.what;
    }
}

TEST(MapRotationTest, SetLineQuotesTheComposedText)
{
    EXPECT_EQ(rotationSetLine(parseRotation("gametype sd map mp_carentan map mp_harbor map mp_dawnville")),
              "set sv_maprotation \"gametype sd map mp_carentan map mp_harbor map mp_dawnville \"");
    EXPECT_EQ(rotationSetLine({}), "set sv_maprotation \"\"");
    EXPECT_EQ(rotationSetLine({{"CTF", "mp_toujane"}, {"", "mp_burgundy"}}),
              "set sv_maprotation \"gametype CTF map mp_toujane map mp_burgundy \"");
}

TEST(MapRotationTest, StepsFromJson)
{
    struct Case
    {
        const char* json;
        Entries entries;
    };
    const Case cases[] = {
        {R"([])", {}},
        {R"([{"gametype":"sd","map":"mp_toujane"},{"map":"mp_burgundy"}])",
         {{"sd", "mp_toujane"}, {"", "mp_burgundy"}}},
        {R"([{"gametype":"","map":"mp_a"},{"gametype":null,"map":"mp_b"}])", {{"", "mp_a"}, {"", "mp_b"}}},
        // A rotation that ends in a gametype reads as a step without a map; it must be taken back.
        {R"([{"map":"mp_a"},{"gametype":"dm"}])", {{"", "mp_a"}, {"dm", ""}}},
        {R"([{"gametype":"dm","map":""}])", {{"dm", ""}}},
        // JSON is UTF-8, the games take Windows-1252.
        {"[{\"map\":\"mp_gr\xC3\xBCn\"}]", {{"", "mp_gr\xFCn"}}},
    };
    for (const auto& c : cases) {
        const auto entries = rotationFromJson(c.json);
        ASSERT_TRUE(entries.ok()) << c.json << ": " << entries.error();
        EXPECT_EQ(*entries, c.entries) << c.json;
    }
}

TEST(MapRotationTest, RefusedJson)
{
    struct Case
    {
        const char* json;
        const char* error; // a part of the message
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"[{\"map\":\"mp_a\"}", "not JSON"},
        {R"({"map":"mp_a"})", "array"},
        {R"(["mp_a"])", "entry 1 is not an object"},
        {R"([{"gametype":null}])", "entry 1 has no map"},
        {R"([{"map":""}])", "entry 1 has no map"},
        {R"([{"map":null}])", "not a string"},
        {R"([{"map":7}])", "not a string"},
        {R"([{"gametype":1,"map":"mp_a"}])", "not a string"},
        {R"([{"maps":"mp_a"}])", "unknown key \"maps\""},
        {R"([{"map":"mp_a mp_b"}])", "one word"},
        {R"([{"map":"mp_a\"; quit"}])", "one word"},
        {R"([{"map":"mp_a;quit"}])", "one word"},
        {R"([{"gametype":"d m","map":"mp_a"}])", "one word"},
        {R"([{"map":"mp_a\nquit"}])", "one word"},
        // A key with a line break must not break the one-line error message.
        {R"([{"a\nb":"x"}])", "unknown key \"a\\nb\""},
    };
    for (const auto& c : cases) {
        const auto entries = rotationFromJson(c.json);
        ASSERT_FALSE(entries.ok()) << c.json;
        EXPECT_NE(entries.error().find(c.error), std::string::npos) << c.json << ": " << entries.error();
        EXPECT_EQ(entries.error().find('\n'), std::string::npos) << entries.error();
    }
}

} // namespace
