/*
 * Checks the text form in which GUID names are exported and imported, and the search over the same
 * records. parse() turns lines into records, importText() applies them to a database and returns
 * how many it applied, and exportText() writes lines that parse() can read back.
 * exchangeFileText() comes before parsing and brings a file's bytes to Windows-1252. GuidSearch
 * works on a plain list of records and needs no database.
 */
#include "identity/GuidExchange.h"
#include "identity/GuidSearch.h"

#include <gtest/gtest.h>

using namespace korvix;

namespace {

using Entries = std::vector<std::pair<std::int32_t, std::string>>;

// Plain pairs can be compared with the braced lists in the tests.
Entries entriesOf(const std::vector<GuidRecord>& records)
{
    Entries out;
    for (const auto& r : records)
        out.emplace_back(r.guid, r.name);
    return out;
}

TEST(GuidExchangeTest, OneLineEach)
{
    struct Case
    {
        const char* why;
        std::string line;
        Entries expected;
    };
    // The GUID is read as an int and its text cut to six characters, so 2147483647 gives 214748,
    // while 000123 is just 123 and too short. A 0x0E after the first byte is the separator even if
    // a blank comes earlier: "123456 x\x0Ey" leaves "123456 x" as the number, which is refused.
    // One literal is split because the digits after \x0E would otherwise join the escape.
    const Case cases[] = {
        {"blank separator", "123456 Red Fox", {{123456, "Red Fox"}}},
        {"seven digits keep the first six", "1234567 Seven", {{123456, "Seven"}}},
        {"largest int", "2147483647 Max", {{214748, "Max"}}},
        {"five digits", "12345 Five", {}},
        {"leading zeros do not count", "000123 Zeros", {}},
        {"beyond int", "99999999999 Big", {}},
        {"no number", "abcdef Letters", {}},
        {"negative with six characters", "-12345 Minus", {{-12345, "Minus"}}},
        {"negative with seven characters", "-123456 Minus", {}},
        {"plus sign", "+123456 Plus", {{123456, "Plus"}}},
        {"0x0E separator, blanks in the name", "123456\x0Ewith blank\x0Emore", {{123456, "with blank\x0Emore"}}},
        {"0x0E later in the line wins over the blank", "123456 x\x0Ey", {}},
        {"0x0E first only: blank separator",
         "\x0E"
         "123456 x",
         {}},
        {"no separator", "123456", {}},
        {"empty name", "123456 ", {{123456, ""}}},
        {"name not trimmed", "123456   padded  ", {{123456, "  padded  "}}},
        {"Windows-1252 bytes", "654321 Gr\xFCn", {{654321, "Gr\xFCn"}}},
        {"name of 999 bytes at most", "111111 " + std::string(1200, 'n'), {{111111, std::string(999, 'n')}}},
        {"empty line", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entriesOf(guidexchange::parse(c.line)), c.expected) << c.why;
}

TEST(GuidExchangeTest, LineEnds)
{
    // CR LF, LF and a lone CR each end a line, the last line needs no end, and empty lines give no
    // entry.
    const auto entries = guidexchange::parse("111111 a\r\n222222 b\n333333 c\r444444 d\r\n\r\n\n555555 e");
    EXPECT_EQ(entriesOf(entries), (Entries{{111111, "a"}, {222222, "b"}, {333333, "c"}, {444444, "d"}, {555555, "e"}}));
}

TEST(GuidExchangeTest, ExportWritesOneLinePerRecordInOrder)
{
    const std::vector<GuidRecord> records{{654321, "Gr\xFCn"}, {123456, "^1Red Fox"}, {111111, ""}};
    // The blank is written even before an empty name; without it the line would have no separator
    // and be dropped on import.
    EXPECT_EQ(guidexchange::exportText(records), "654321 Gr\xFCn\r\n123456 ^1Red Fox\r\n111111 \r\n");
    EXPECT_EQ(guidexchange::exportText({}), "");
}

// A guids.dat as loaded, which may hold a GUID twice.
std::string storedRecords(const std::vector<GuidRecord>& records)
{
    std::string bytes;
    for (const auto& r : records) {
        // Every record gets a database of its own, because setOrAppend() on a shared one would
        // rename the first instead of storing the GUID twice.
        GuidDatabase one;
        one.setOrAppend(r.guid, r.name);
        bytes += one.encode();
    }
    return bytes;
}

TEST(GuidExchangeTest, ImportRenamesTheFirstRecordOrAppends)
{
    GuidDatabase db;
    db.loadBytes(storedRecords({{123456, "first"}, {123456, "second"}, {-12345, "negative"}}));
    // Loading leaves the mark unset, so the mark checked after the import can only come from the
    // import.
    ASSERT_FALSE(db.modified());

    const std::size_t applied = guidexchange::importText(db, "123456 renamed\r\n"
                                                             "12345 skipped\r\n"
                                                             "-12345 negative again\r\n"
                                                             "222222 new\r\n"
                                                             "2222225 new renamed\r\n"
                                                             "333333 " +
                                                                 std::string(45, 'x') + "\r\n");
    // Six lines, of which the one with five digits is skipped. 2222225 is cut to 222222 and so
    // renames the record the line before it added.
    EXPECT_EQ(applied, 5u);
    EXPECT_TRUE(db.modified()) << "the next autosave writes the import";
    // Only the first 123456 is renamed. The negative GUID gets a second record instead of a new
    // name, and the 45 characters are cut to 40.
    EXPECT_EQ(entriesOf(db.records()), (Entries{{123456, "renamed"},
                                                {123456, "second"},
                                                {-12345, "negative"},
                                                {-12345, "negative again"},
                                                {222222, "new renamed"},
                                                {333333, std::string(40, 'x')}}));

    GuidDatabase unchanged;
    unchanged.loadBytes(storedRecords({{123456, "first"}}));
    EXPECT_EQ(guidexchange::importText(unchanged, "12345 nothing\r\n"), 0u);
    EXPECT_FALSE(unchanged.modified()) << "a file without entries changes nothing";
}

TEST(GuidExchangeTest, ExportThenImportChangesNothing)
{
    GuidDatabase db;
    db.nameForGuid(123456, "^1Red Fox");
    db.nameForGuid(654321, "Gr\xFCn with blanks");
    db.setNameForGuid(111111, std::string(40, 'm'));
    // setOrAppend() stores an empty name here, which brings the line with nothing after the blank
    // into the round trip.
    db.setOrAppend(222222, "");
    const auto before = db.records();

    // The result counts the entries applied, not the names that differ, so it equals the number of
    // records although nothing changes.
    EXPECT_EQ(guidexchange::importText(db, guidexchange::exportText(before)), before.size());
    EXPECT_EQ(entriesOf(db.records()), entriesOf(before));
}

// The command line writes UTF-8, the window Windows-1252; either file reads as the same names.
TEST(GuidExchangeTest, FilesInEitherEncodingGiveGameText)
{
    EXPECT_EQ(guidexchange::exchangeFileText("123456 J\xC3\xBCrgen\r\n"), "123456 J\xFCrgen\r\n");
    // 0xFC cannot occur in UTF-8, so this text is taken as Windows-1252 and kept; the line before
    // is valid UTF-8, and its C3 BC becomes FC.
    EXPECT_EQ(guidexchange::exchangeFileText("123456 J\xFCrgen\r\n"), "123456 J\xFCrgen\r\n");
    EXPECT_EQ(guidexchange::exchangeFileText("123456 plain\n"), "123456 plain\n");
    EXPECT_EQ(guidexchange::exchangeFileText(""), "");
}

TEST(GuidSearchTest, PlainNameOrGuidText)
{
    const std::vector<GuidRecord> records{
        {123456, "^1Fox42"}, {654321, "Gr\xFCn"}, {111111, "Max Mustermann"}, {222222, "^^00Black"}, {333333, "fox"}};
    struct Case
    {
        const char* text;
        std::vector<std::int32_t> found;
    };
    // Names and search text are compared without colour codes, digits or letter case, so "FOX42"
    // becomes "fox" and also finds the record named just "fox". Blanks count: "x m" matches across
    // the gap in "Max Mustermann". Digits alone are looked for anywhere in the GUID, so "21" finds
    // 654321. With neither letters nor a number to look for, as in "^" or an empty text, nothing
    // is found.
    const Case cases[] = {
        {"fox", {123456, 333333}},
        {"FOX42", {123456, 333333}}, // digits play no part
        {"^1f", {123456, 333333}},   // nor do colour codes
        {"gr\xDCn", {654321}},       // letter case of accented letters too
        {"x m", {111111}},
        {"black", {222222}},
        {"1234", {123456}}, // nothing left of the name: the GUID text
        {"21", {654321}},
        {"11", {111111}},
        {"fox 1", {}},
        {"^^0", {}},
        {"^", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> found;
        for (const auto& r : GuidSearch(c.text).filter(records))
            found.push_back(r.guid);
        // The comparison includes order: matches come in the order of the records.
        EXPECT_EQ(found, c.found) << '"' << c.text << '"';
    }
}

} // namespace
