// Variable, command, weapon and PAM mode lists: the line format, where the files are found, and the
// files shipped with the program.
#include "core/ServerOptionLists.h"
#include "storage/AtomicFile.h"
#include "storage/DataFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvix;
using korvix::test::TempDir;

namespace {

using Entries = std::vector<VariableEntry>;

// Puts all three fields into one text, so a single comparison covers a whole list and a failure
// prints it readably. An entry with name a, no value and description x gives [a||x].
std::string describe(const Entries& entries)
{
    std::string out;
    for (const auto& e : entries)
        out += "[" + e.name + "|" + e.value + "|" + e.description + "]";
    return out;
}

TEST(ServerOptionListsTest, LinesIntoEntries)
{
    struct Case
    {
        const char* what;
        std::string text;
        Entries entries;
    };
    // The value is empty in every expected entry, since the text format has no place for one. The
    // carriage return is dropped before a line is tested for emptiness, but blanks are trimmed
    // only afterwards: "\r\n" gives nothing, while a line of three blanks gives an entry with an
    // empty name.
    const Case cases[] = {
        {"name and description", "scr_killcam;Killcam an/aus\n", {{"scr_killcam", "", "Killcam an/aus"}}},
        {"a second semicolon drops the rest",
         "g_allowvote;Abstimmung;more;still more\n",
         {{"g_allowvote", "", "Abstimmung"}}},
        {"no semicolon gives a name alone", "  sv_pure \n", {{"sv_pure", "", ""}}},
        {"blanks around both parts are trimmed",
         "\t sv_hostname  ;  Name des Servers \t\n",
         {{"sv_hostname", "", "Name des Servers"}}},
        {"a line of blanks gives an empty name", "a;x\n   \nb;y\n", {{"a", "", "x"}, {"", "", ""}, {"b", "", "y"}}},
        {"empty lines are skipped", "\n\na;x\n\n\nb\n\n", {{"a", "", "x"}, {"b", "", ""}}},
        {"CR LF lines", "a;eins\r\nb;zwei\r\n\r\nc\r\n", {{"a", "", "eins"}, {"b", "", "zwei"}, {"c", "", ""}}},
        {"a last line without newline counts", "a;x\nb;y", {{"a", "", "x"}, {"b", "", "y"}}},
        {"an empty name before a description", ";nur Text\n", {{"", "", "nur Text"}}},
        {"a name with an empty description", "sv_voice;\n", {{"sv_voice", "", ""}}},
        {"Windows-1252 bytes stay as read", "scr_motd;Begr\xfc\xdf ung\n", {{"scr_motd", "", "Begr\xfc\xdf ung"}}},
        {"file order is kept", "z\ny\nx\n", {{"z", "", ""}, {"y", "", ""}, {"x", "", ""}}},
        {"empty text", "", {}},
        {"a lone CR is an empty line", "\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(parseVariableList(c.text)), describe(c.entries));
    }
}

// The optional separates "could not be read" from "read and empty". A caller keeps its old list in
// the first case and replaces it with an empty one in the second.
TEST(ServerOptionListsTest, MissingFileKeepsThePreviousList)
{
    TempDir dir;
    EXPECT_FALSE(loadVariableList(dir / "nothing.cfg").has_value());
    EXPECT_FALSE(loadVariableList(dir.path()).has_value()) << "a folder is no list";
    ASSERT_TRUE(files::writeAtomically(dir / "empty.cfg", ""));
    const auto empty = loadVariableList(dir / "empty.cfg");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    ASSERT_TRUE(files::writeAtomically(dir / "two.cfg", "a;x;y\r\nb\r\n"));
    const auto two = loadVariableList(dir / "two.cfg");
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(describe(*two), describe({{"a", "", "x"}, {"b", "", ""}}));
}

TEST(ServerOptionListsTest, FileNamesPerEdition)
{
    struct Case
    {
        GameEdition edition;
        const char* prefix;
        const char* name;
    };
    // The name is the edition's part, then the language prefix, then .cfg. An empty prefix adds
    // nothing, which gives COD1UO.cfg.
    const Case cases[] = {
        {GameEdition::Cod1, "de", "COD1de.cfg"},          {GameEdition::UnitedOffensive, "de", "COD1UOde.cfg"},
        {GameEdition::Cod2, "de", "COD2de.cfg"},          {GameEdition::Cod2, "en", "COD2en.cfg"},
        {GameEdition::UnitedOffensive, "", "COD1UO.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codcfgFileName(c.edition, c.prefix), c.name);
}

TEST(ServerOptionListsTest, UsersFileWinsOverTheShippedOne)
{
    TempDir dir;
    // The user's data folder comes first, the installed one second.
    const DataFolder folder(dir / "data", dir / "share");
    std::filesystem::create_directories(dir / "data" / "codcfg");
    std::filesystem::create_directories(dir / "share" / "codcfg");
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "COD2de.cfg", "shipped;aus der Installation\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "COD2en.cfg", "shipped;installed\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "data" / "codcfg" / "COD2de.cfg", "own;eigene Liste\n"));

    const auto german = loadVariableList(codcfgFile(folder, codcfgFileName(GameEdition::Cod2, "de")));
    ASSERT_TRUE(german.has_value());
    // The user's file replaces the shipped one as a whole. The lists are not merged, or the
    // shipped entry would show up here too.
    EXPECT_EQ(describe(*german), describe({{"own", "", "eigene Liste"}}));
    const auto english = loadVariableList(codcfgFile(folder, codcfgFileName(GameEdition::Cod2, "en")));
    ASSERT_TRUE(english.has_value());
    EXPECT_EQ(describe(*english), describe({{"shipped", "", "installed"}}));
    // This name is in neither folder. The lookup itself does not fail; the load of the path it
    // gives does.
    EXPECT_FALSE(loadVariableList(codcfgFile(folder, codcfgFileName(GameEdition::Cod1, "en"))).has_value());
}

TEST(ServerOptionListsTest, LineLists)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // Unlike in variable lists, a line of blanks is skipped here instead of giving an empty entry.
    // Names are trimmed the same way, so a tab before comp and a blank and carriage return after
    // it disappear.
    const Case cases[] = {
        {"one name a line", "scr_allow_bar\nscr_allow_sten\n", {"scr_allow_bar", "scr_allow_sten"}},
        {"empty and blank lines skipped", "\npub\n  \n\tcomp \r\n\r\nlan", {"pub", "comp", "lan"}},
        {"file order kept", "mr12\nbash\ncg\n", {"mr12", "bash", "cg"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(files::writeAtomically(dir / "list.txt", c.text));
        EXPECT_EQ(loadLineList(dir / "list.txt"), c.lines);
    }
    TempDir dir;
    // A missing file gives an empty list and no error, so callers cannot tell it from an empty
    // file.
    EXPECT_TRUE(loadLineList(dir / "weapons.txt").empty());
}

TEST(ServerOptionListsTest, ModFilesOfALanguage)
{
    TempDir dir;
    const DataFolder folder(dir / "data", dir / "share");
    // A folder whose name ends like a variable list must not be offered as one. The call also
    // creates the codcfg folder used below.
    std::filesystem::create_directories(dir / "data" / "codcfg" / "folder de.mdv");
    std::filesystem::create_directories(dir / "share" / "codcfg");
    // Some of these must stay out of the German result: the English list, the .cfg file and the
    // .bak file, which holds de.mdv only in the middle of its name.
    for (const char* name :
         {"Zeta de.mdv", "Alpha de.mdv", "Alpha de.mdx", "Other en.mdv", "COD2de.cfg", "de.mdv.bak", "Shared de.mdx"})
        ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / name, "x\n"));
    for (const char* name : {"Mine de.mdv", "Shared de.mdx", "Mine en.mdx"})
        ASSERT_TRUE(files::writeAtomically(dir / "data" / "codcfg" / name, "y\n"));

    const auto german = listModFiles(folder, "de");
    // Both folders go into one sorted list: Mine comes from the user's folder and stands between
    // two shipped files.
    EXPECT_EQ(german.variableLists, (std::vector<std::string>{"Alpha de.mdv", "Mine de.mdv", "Zeta de.mdv"}));
    // Shared de.mdx lies in both folders but is listed once. Opening it by name gives the user's
    // copy, as the check of its content below shows.
    EXPECT_EQ(german.commandLists, (std::vector<std::string>{"Alpha de.mdx", "Shared de.mdx"}));
    const auto english = listModFiles(folder, "en");
    EXPECT_EQ(english.variableLists, (std::vector<std::string>{"Other en.mdv"}));
    EXPECT_EQ(english.commandLists, (std::vector<std::string>{"Mine en.mdx"}));
    EXPECT_EQ(files::readAll(codcfgFile(folder, "Shared de.mdx")), "y\n");

    TempDir empty;
    // Neither folder exists here, and the search has to come back empty instead of throwing.
    const auto none = listModFiles(DataFolder(empty / "data", empty / "share"), "de");
    EXPECT_TRUE(none.variableLists.empty());
    EXPECT_TRUE(none.commandLists.empty());
}

// The lists of a run: the edition lists follow the language prefix, a missing file keeps what a list
// holds (values read from a server included), and a server's codversion picks its list.
TEST(ServerOptionListsTest, ProgramListsFollowTheLanguageAndKeepWhatIsMissing)
{
    TempDir dir;
    const DataFolder folder(dir / "data", dir / "share");
    std::filesystem::create_directories(dir / "share" / "codcfg");
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "COD1de.cfg", "g_speed;Tempo\n"));
    ASSERT_TRUE(
        files::writeAtomically(dir / "share" / "codcfg" / "COD2de.cfg", "sv_fps;Bilder\ng_gravity;Schwerkraft\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "COD2en.cfg", "sv_fps;Frames\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "Mod de.mdv", "mod_a;A\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "codcfg" / "Mod de.mdx", "say hi;Gruss\n"));
    ASSERT_TRUE(files::writeAtomically(dir / "share" / "weapons.txt", "scr_allow_bar\n\nscr_allow_sten\n"));

    ServerOptionData data;
    data.load(folder);
    EXPECT_EQ(data.weapons, (std::vector<std::string>{"scr_allow_bar", "scr_allow_sten"}));
    EXPECT_TRUE(data.pamModes.empty());
    EXPECT_EQ(describe(data.cod2), describe({{"sv_fps", "", "Bilder"}, {"g_gravity", "", "Schwerkraft"}}));
    EXPECT_TRUE(data.unitedOffensive.empty());
    EXPECT_EQ(data.editionList("COD2"), &data.cod2);
    EXPECT_EQ(data.editionList("COD1UO"), &data.unitedOffensive);
    EXPECT_EQ(data.editionList("COD1"), &data.cod1);
    EXPECT_EQ(data.editionList(""), nullptr);
    EXPECT_EQ(data.editionList("cod2"), nullptr);
    EXPECT_EQ(data.modFiles.variableLists, std::vector<std::string>{"Mod de.mdv"});

    // English: the CoD2 list changes but keeps the values read, CoD1 has no English file and keeps
    // its list and values.
    data.cod1[0].value = "190";
    data.cod2[0].value = "30";
    data.languagePrefix = "en";
    data.loadLanguageLists(folder);
    EXPECT_EQ(describe(data.cod2), describe({{"sv_fps", "30", "Frames"}}));
    EXPECT_EQ(describe(data.cod1), describe({{"g_speed", "190", "Tempo"}}));
    EXPECT_TRUE(data.modFiles.variableLists.empty());

    // Mod lists: only the chosen files load; a file that is gone keeps its list.
    data.loadModLists(folder, "Mod de.mdv", "");
    EXPECT_EQ(describe(data.modVariables), describe({{"mod_a", "", "A"}}));
    EXPECT_TRUE(data.modCommands.empty());
    data.loadModLists(folder, "Gone de.mdv", "Mod de.mdx");
    EXPECT_EQ(describe(data.modVariables), describe({{"mod_a", "", "A"}}));
    EXPECT_EQ(describe(data.modCommands), describe({{"say hi", "", "Gruss"}}));
}

} // namespace
