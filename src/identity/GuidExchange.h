#pragma once

#include "identity/GuidDatabase.h"

#include <string>
#include <string_view>
#include <vector>

// The ".gid" exchange file: GUIDs and names as text, one entry per line (CR LF), the GUID in decimal,
// one separator character, the name; Windows-1252 bytes throughout.
namespace korvix::guidexchange {

// Line separator written, and the separator an entry may use instead of the blank.
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kShiftOut = '\x0E';
inline constexpr std::size_t kMaxNameLength = 999;

// One line "GUID name" per record, in order, each ended by CR LF.
std::string exportText(const std::vector<GuidRecord>& records);

// The entries of an exchange file, in order, ready for GuidDatabase::applyImport. Lines end at CR LF,
// LF or CR. The separator is 0x0E when the line holds one after its first character, else a blank;
// the GUID is the text before the first separator (a line without one has none), and a number above
// 999999 keeps its first six digits. Lines whose GUID does not have six characters (the sign counts)
// are left out without a word; the name is the rest of the line, untrimmed, at most 999 bytes.
std::vector<GuidRecord> parse(std::string_view text);

// Parses outside the database's lock and applies in one hold; gives the number of entries applied.
std::size_t importText(GuidDatabase& database, std::string_view text);
// An exchange file's bytes as game text: UTF-8, as the command line writes it, converted; else the
// Windows-1252 bytes the window writes, as they are.
std::string exchangeFileText(std::string_view bytes);

} // namespace korvix::guidexchange
