// Language files: lookups by key without regard to case, the first of duplicate keys, missing keys
// appended, and a save that keeps every line in its place.
#include "settings/LanguageTable.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(LanguageTableTest, LookupRules)
{
    LanguageTable table;
    table.loadText("# translators: keep the keys\r\n"
                   "Datei1|  File  \r\n"
                   "STRARR53|Change the gametype?\r\n"
                   "f1.Button1|Run|ignored after the second bar\r\n"
                   "f1.Button1|second, never used\r\n"
                   "f1.Label15\r\n"
                   "form1.edit9|\n");
    struct Case
    {
        const char* key;
        const char* builtIn;
        const char* expected;
    };
    const Case cases[] = {
        {"Datei1", "  Datei  ", "  File  "},
        {"strarr53", "Spieltyp ändern?", "Change the gametype?"}, // keys ignore case
        {"f1.button1", "Kommando ausführen", "Run"},              // text ends at a second bar; first line wins
        {"f1.Label15", "busy", ""},                               // a line without bar is an empty text
        {"form1.edit9", "hint", ""},
        {"f5.CheckBox1", "Fenster einblenden lassen", "Fenster einblenden lassen"}, // missing: built-in
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.lookup(c.key, c.builtIn), c.expected) << c.key;
    ASSERT_EQ(table.lines().size(), 8u);
    EXPECT_EQ(table.lines().back(), "f5.CheckBox1|Fenster einblenden lassen") << "missing keys are appended";
    // The appended line is found the next time, with its text as it was added.
    EXPECT_EQ(table.lookup("F5.CHECKBOX1", "other"), "Fenster einblenden lassen");
    EXPECT_EQ(table.lines().size(), 8u);

    // A built-in text with line ends or a bar still makes one entry with one text.
    EXPECT_EQ(table.lookup("strarr99", "Erste Zeile\r\nzweite | dritte"), "Erste Zeile\r\nzweite | dritte");
    EXPECT_EQ(table.lines().back(), "strarr99|Erste Zeile  zweite \xA6 dritte");
    LanguageTable reread;
    std::string text;
    for (const auto& line : table.lines())
        text += line + "\r\n";
    reread.loadText(text);
    EXPECT_EQ(reread.lines().size(), table.lines().size());
    EXPECT_EQ(reread.lookup("strarr99", "x"), "Erste Zeile  zweite \xA6 dritte");
}

TEST(LanguageTableTest, ALanguagePrefixNamesOnlyFilesOfTheDataFolder)
{
    for (const char* usable : {"de", "en", "", "pt-br"})
        EXPECT_TRUE(isUsableLanguagePrefix(usable)) << usable;
    for (const char* refused : {"../../etc/x", "en/", "a\\b", "..", "/tmp/x"})
        EXPECT_FALSE(isUsableLanguagePrefix(refused)) << refused;
}

TEST(LanguageTableTest, SaveKeepsEveryLineInPlaceWithCrLf)
{
    test::TempDir dir;
    const auto file = dir.path() / "Deutsch.ml";
    ASSERT_TRUE(files::writeAtomically(file, "; comment\nb|1\nB|2\n"));
    LanguageTable table;
    ASSERT_TRUE(table.load(file));
    EXPECT_EQ(table.lookup("b", "x"), "1");
    table.lookup("new", "Neu \xE4"); // Windows-1252 bytes are kept as they are
    ASSERT_TRUE(table.save(file));
    EXPECT_EQ(files::readAll(file).value(), "; comment\r\nb|1\r\nB|2\r\nnew|Neu \xE4\r\n");

    LanguageTable empty;
    ASSERT_TRUE(files::writeAtomically(file, ""));
    ASSERT_TRUE(empty.load(file));
    EXPECT_TRUE(empty.lines().empty());
}

TEST(LanguageTableTest, DamagedFileIsKeptAsideAndMissingFileChangesNothing)
{
    test::TempDir dir;
    LanguageTable table;
    table.loadText("a|1");
    EXPECT_FALSE(table.load(dir.path() / "gone.ml"));
    EXPECT_EQ(table.lines().size(), 1u) << "a file that is gone leaves the table";

    const auto file = dir.path() / "English.ml";
    const std::string damaged("a|1\r\n\0\0\0garbage", 14);
    ASSERT_TRUE(files::writeAtomically(file, damaged));
    ASSERT_TRUE(table.load(file));
    EXPECT_EQ(files::readAll(dir.path() / "English.ml.damaged").value_or(""), damaged);
}

TEST(LanguageTableTest, ListsOnlyLanguageFilesSorted)
{
    test::TempDir dir;
    for (const char* name : {"English.ml", "Deutsch.ml", "notes.txt", "Deutsch.ml.damaged"})
        ASSERT_TRUE(files::writeAtomically(dir.path() / name, ""));
    std::filesystem::create_directory(dir.path() / "sub.ml");
    EXPECT_EQ(listLanguageFiles(dir.path()), (std::vector<std::string>{"Deutsch.ml", "English.ml"}));
    EXPECT_TRUE(listLanguageFiles(dir.path() / "missing").empty());
}

} // namespace
} // namespace korvix
