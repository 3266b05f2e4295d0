#include "core/Tserverinfo.h"
#include "core/Tstatusinfo.h"
#include "core/Tstatusinfoaddon.h"

#include <gtest/gtest.h>

using namespace korvix;

namespace {

TEST(StatusListsTest, VariableLookupIgnoresCaseAndTakesTheLastMatch)
{
    const Tserverinfo vars = {{"SV_HOSTNAME", "^1Red"}, {"g_gametype", "sd"}, {"sv_hostname", "second"}, {"x", ""}};
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"sv_hostname", "second"},
        {"G_GAMETYPE", "sd"},
        {"mapname", ""},
        {"", ""},
        {"x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetServerInfoValueFromName(vars, c.name), c.expected) << c.name;
    EXPECT_EQ(GetServerInfoValueFromName({{"SV_HOSTNAME", "only"}}, "sv_hostname"), "only");
}

TEST(StatusListsTest, SettingTheRowCountDropsFromTheFront)
{
    Tstatusinfo table;
    for (int i = 0; i < 5; ++i) {
        Tstatusinfoitem row;
        row.num = i;
        table.push_back(row);
    }
    table.setCount(3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].num, 2);
    EXPECT_EQ(table[2].num, 4);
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
    Tstatusinfo table;
    table.push_back({});
    table.deleteAt(1);
    EXPECT_EQ(table.size(), 1u);
    table.deleteAt(0);
    EXPECT_TRUE(table.empty());

    Tstatusinfoaddon merged;
    Tstatusinfoaddonitem a;
    a.name = "a";
    Tstatusinfoaddonitem b;
    b.name = "b";
    merged.push_back(a);
    merged.push_back(b);
    merged.deleteAt(5);
    merged.deleteAt(0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].name, "b");
}

} // namespace
