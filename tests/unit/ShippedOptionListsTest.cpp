// The variable, mod, weapon and PAM mode lists shipped in data/ load through the loaders and name
// only what the games have.
#include "core/ServerOptionLists.h"
#include "storage/DataFolder.h"
#include "testserver/StockContent.h"
#include "testserver/VariableTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace korvix;

namespace {

const std::filesystem::path kShipped = KORVIX2_SOURCE_DATA_DIR;

// Rejects the empty string, ';', '"' and bytes outside 0x21 to 0x7e. "g_speed" passes, while "a b"
// fails at the space because the first comparison takes in ' ' itself.
bool isSingleWord(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        // As unsigned char, a byte from 0x80 up counts as 128 to 255 whatever the sign of plain
        // char, so the upper bound is what turns down UTF-8 letters.
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 0x7f || c == ';' || c == '"')
            return false;
    }
    return true;
}

// Builds a new table on each call, so callers share no state. The protocol is 118 for Cod2 and 6
// for Cod1; the remaining value, 22, is the one UnitedOffensive gets.
testserver::VariableTable stockTable(testserver::Edition edition)
{
    testserver::VariableTable table;
    const int protocol = edition == testserver::Edition::Cod2 ? 118 : (edition == testserver::Edition::Cod1 ? 6 : 22);
    testserver::defineStockVariables(table, edition, protocol);
    return table;
}

TEST(ShippedOptionListsTest, VariableListsNameTheEditionsVariables)
{
    struct Case
    {
        GameEdition edition;
        testserver::Edition server;
    };
    const Case cases[] = {
        {GameEdition::Cod1, testserver::Edition::Cod1},
        {GameEdition::UnitedOffensive, testserver::Edition::UnitedOffensive},
        {GameEdition::Cod2, testserver::Edition::Cod2},
    };
    for (const auto& c : cases) {
        const auto table = stockTable(c.server);
        // Slot 0 collects the "de" names and slot 1 the "en" names. The vectors are compared whole
        // at the end, so the order of the entries and repeated names have to agree as well.
        std::vector<std::string> namesPerLanguage[2];
        int language = 0;
        for (const char* prefix : {"de", "en"}) {
            const std::string name = codcfgFileName(c.edition, prefix);
            SCOPED_TRACE(name);
            const auto list = loadVariableList(kShipped / kCodcfgFolder / name);
            // An ASSERT leaves the test at once, which is needed here because the next line
            // dereferences the optional.
            ASSERT_TRUE(list.has_value());
            EXPECT_FALSE(list->empty());
            for (const auto& entry : *list) {
                EXPECT_TRUE(isSingleWord(entry.name)) << "'" << entry.name << "'";
                EXPECT_NE(table.find(entry.name), nullptr) << entry.name << " is no variable of this edition";
                EXPECT_FALSE(entry.description.empty()) << entry.name;
                // A shipped entry carries a name and a description; a value in it would fail here.
                EXPECT_TRUE(entry.value.empty());
                namesPerLanguage[language].push_back(entry.name);
            }
            ++language;
        }
        EXPECT_EQ(namesPerLanguage[0], namesPerLanguage[1]) << "both languages list the same variables";
    }
}

TEST(ShippedOptionListsTest, ModListsLoad)
{
    for (const char* prefix : {"de", "en"}) {
        const auto mods = listModFiles(DataFolder(kShipped / "no-user-folder", kShipped), prefix);
        EXPECT_FALSE(mods.variableLists.empty()) << prefix;
        EXPECT_FALSE(mods.commandLists.empty()) << prefix;
        // Variable and command lists go through the same loader and the same checks, so their file
        // names are joined first.
        std::vector<std::string> all = mods.variableLists;
        all.insert(all.end(), mods.commandLists.begin(), mods.commandLists.end());
        for (const auto& name : all) {
            SCOPED_TRACE(name);
            const auto list = loadVariableList(kShipped / kCodcfgFolder / name);
            ASSERT_TRUE(list.has_value());
            EXPECT_FALSE(list->empty());
            for (const auto& entry : *list) {
                EXPECT_TRUE(isSingleWord(entry.name)) << "'" << entry.name << "'";
                EXPECT_FALSE(entry.description.empty()) << entry.name;
            }
        }
    }
}

// Compares in both directions: a listed weapon has to exist in at least one of the three tables,
// and a scr_allow_ variable found in a table has to be in the list.
TEST(ShippedOptionListsTest, WeaponsAreVariablesOfSomeEdition)
{
    const testserver::VariableTable tables[] = {stockTable(testserver::Edition::Cod1),
                                                stockTable(testserver::Edition::UnitedOffensive),
                                                stockTable(testserver::Edition::Cod2)};
    const auto weapons = loadLineList(kShipped / kWeaponListFile);
    ASSERT_FALSE(weapons.empty());
    for (const auto& weapon : weapons) {
        EXPECT_TRUE(isSingleWord(weapon)) << weapon;
        // With a start position of 0, rfind can match only at the very beginning, so the result is
        // 0 for the prefix and npos otherwise.
        EXPECT_EQ(weapon.rfind("scr_allow_", 0), 0U) << weapon;
        // One edition is enough: once a table has the weapon, known stays true and the remaining
        // tables are not searched.
        bool known = false;
        for (const auto& table : tables)
            known = known || table.find(weapon) != nullptr;
        EXPECT_TRUE(known) << weapon;
    }
    // Every weapon variable a stock server has is listed.
    for (const auto& table : tables) {
        for (const auto* variable : table.sorted()) {
            if (variable->name.rfind("scr_allow_", 0) == 0) {
                EXPECT_NE(std::find(weapons.begin(), weapons.end(), variable->name), weapons.end()) << variable->name;
            }
        }
    }
}

TEST(ShippedOptionListsTest, PamModesAreSingleWords)
{
    const auto modes = loadLineList(kShipped / kPamModeFile);
    // Has to stop the test on an empty list, since front() on an empty vector is undefined.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front(), "pub") << "the mode an invalid one falls back to comes first";
    for (const auto& mode : modes)
        EXPECT_TRUE(isSingleWord(mode)) << mode;
}

} // namespace
