/*
 * Checks the variable lookup and the two player lists on small hand-built data, comparing the
 * returned text, the list sizes and the rows left after resizing or deleting.
 */
#include "core/ServerVariables.h"
#include "core/RconPlayers.h"
#include "core/MergedPlayers.h"

#include <gtest/gtest.h>

using namespace korvix;

namespace {

TEST(StatusListsTest, VariableLookupIgnoresCaseAndTakesTheLastMatch)
{
    const ServerVariables vars = {{"SV_HOSTNAME", "^1Red"}, {"g_gametype", "sd"}, {"sv_hostname", "second"}, {"x", ""}};
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // An absent name ("mapname") and a variable with an empty value ("x") both give "", so the
    // result alone does not tell them apart.
    const Case cases[] = {
        {"sv_hostname", "second"}, {"G_GAMETYPE", "sd"}, {"mapname", ""}, {"", ""}, {"x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serverVariable(vars, c.name), c.expected) << c.name;
    EXPECT_EQ(serverVariable({{"SV_HOSTNAME", "only"}}, "sv_hostname"), "only");
}

TEST(StatusListsTest, SettingTheRowCountDropsFromTheFront)
{
    RconPlayers table;
    for (int i = 0; i < 5; ++i) {
        RconPlayer row;
        row.num = i;
        table.push_back(row);
    }
    // Rows 0 to 4 shrink to 3: rows 0 and 1 go, and 2, 3, 4 move up to index 0.
    table.setCount(3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].num, 2);
    EXPECT_EQ(table[2].num, 4);
    // Growing adds default rows at the back, behind 2, 3, 4.
    table.setCount(5);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[2].num, 4);
    EXPECT_EQ(table[3].num, 0);
    EXPECT_TRUE(table[4].name.empty());
    table.setCount(0);
    EXPECT_TRUE(table.empty());
}

TEST(StatusListsTest, DeletingOutsideTheListChangesNothing)
{
    RconPlayers table;
    table.push_back({});
    // Index 1 equals the size, the first position past the end.
    table.deleteAt(1);
    EXPECT_EQ(table.size(), 1u);
    table.deleteAt(0);
    EXPECT_TRUE(table.empty());

    MergedPlayers merged;
    MergedPlayer a;
    a.name = "a";
    MergedPlayer b;
    b.name = "b";
    merged.push_back(a);
    merged.push_back(b);
    merged.deleteAt(5);
    merged.deleteAt(0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].name, "b");
}

} // namespace
