/*
 * Compares the text splitting functions with tables of inputs and expected pieces, most of them
 * about where an empty piece appears and what becomes of line ends.
 */
#include "storage/TextSplit.h"

#include <gtest/gtest.h>

using namespace korvix;

namespace {

TEST(TextSplitTest, SplitlistPieces)
{
    struct Case
    {
        std::string text;
        std::string sep;
        std::vector<std::string> pieces;
    };
    // Empty text gives no piece, but "," gives two empty ones. Splitting "map mp_a map mp_b" by
    // "map " starts with an empty piece, and "mp_a " keeps its space.
    const std::vector<Case> cases = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {"a,", ",", {"a", ""}},
        {",", ",", {"", ""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"map mp_a map mp_b", "map ", {"", "mp_a ", "mp_b"}},
        {"x\r\ny\r\n", "\r\n", {"x", "y", ""}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        // The old entry has to vanish, which shows that splitList replaces the content instead of
        // appending.
        std::vector<std::string> list = {"stale"};
        EXPECT_TRUE(splitList(list, c.text, c.sep));
        EXPECT_EQ(list, c.pieces) << '"' << c.text << "\" by \"" << c.sep << '"';
    }
}

TEST(TextSplitTest, TextLines)
{
    struct Case
    {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // The NUL case passes the lengths 4 and 3, because a string built from the bare literal would
    // end at the NUL.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}}, // a CR alone ends no line
        {"a\r\r\n", {"a\r"}}, // only the CR before the LF goes
        {"last\r", {"last"}}, // nor does a last line keep its CR
        {std::string("x\0y\n", 4), {std::string_view("x\0y", 3)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(TextSplitTest, SplitindexPieces)
{
    struct Case
    {
        std::string text;
        std::string sep;
        int index;
        std::string piece;
    };
    // Indexes count from 0. Out of range (3 or -1) gives "", the same as the empty piece 1 of
    // "a..c".
    const std::vector<Case> cases = {
        {"a.b.c", ".", 0, "a"},
        {"a.b.c", ".", 2, "c"},
        {"a.b.c", ".", 3, ""},
        {"a..c", ".", 1, ""},
        {"a..c", ".", 2, "c"},
        {"1.2.3.4.5", ".", 3, "4"},
        {"key::value::x", "::", 1, "value"},
        {"", ".", 0, ""},
        {"abc", ".", -1, ""},
        {"abc", "", 0, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPiece(c.text, c.sep, c.index), c.piece) << c.text << " [" << c.index << "]";
}

} // namespace
