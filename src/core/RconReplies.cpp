#include "RconReplies.h"

#include "core/GameVersions.h"
#include "storage/Numbers.h"
#include "storage/TextSplit.h"
#include "storage/Trace.h"

#include <algorithm>
#include <array>
#include <exception>

namespace korvix {
namespace {

constexpr std::string_view kPrintLine = "print\n";
constexpr std::string_view kStatusBegins = "print\nmap:";
constexpr std::string_view kListingBegins = "print\nDirectory of";
constexpr std::string_view kCfgListingBegins = "print\nDirectory of / .cfg";

// Positions are 1-based, as the reply layouts are described.
bool holdsAt(std::string_view text, std::size_t position, std::string_view expected)
{
    return text.size() >= position - 1 + expected.size() && text.substr(position - 1, expected.size()) == expected;
}

// At most `count` bytes from the 1-based `position` on; empty when the text is shorter.
std::string_view from(std::string_view text, std::size_t position, std::size_t count = std::string_view::npos)
{
    return position - 1 < text.size() ? text.substr(position - 1, count) : std::string_view();
}

bool isBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// Pieces cut at every newline; a text ending in a newline gives a last empty piece.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> pieces;
    if (text.empty())
        return pieces;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        pieces.push_back(text.substr(start, nl - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// The words of a line, cut at runs of blanks.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlankOrControl(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlankOrControl(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The lines from `first` on, without the last piece: it is empty or a line the datagram cut short.
void appendLines(std::string_view text, std::size_t first, std::vector<std::string>& list, bool dropExtension)
{
    const auto pieces = lines(text);
    for (std::size_t i = first; i + 1 < pieces.size(); ++i) {
        std::string_view name = pieces[i];
        if (dropExtension) {
            const auto dot = name.rfind('.');
            const auto slash = name.find_last_of("/\\");
            if (dot != std::string_view::npos && (slash == std::string_view::npos || slash < dot))
                name = name.substr(0, dot);
        }
        // No file is named by nothing; an empty piece would only offer an empty map or config.
        if (!name.empty())
            list.emplace_back(name);
    }
}

void fillRow(RconPlayer& row, std::string line)
{
    for (char& c : line) {
        if (c == '\n' || c == '\v' || c == '\r')
            c = '\0';
    }
    const std::string_view text = line;
    row.num = decimalInt(trimmed(from(text, 1, 3))).value_or(0);
    row.score = decimalInt(trimmed(from(text, 5, 5))).value_or(0);
    row.ping = decimalInt(trimmed(from(text, 11, 4))).value_or(999);
    row.guid = trimmed(from(text, 16, 6));

    // The colour reset closing the name; a "^" as the very last byte cannot be one.
    const std::size_t reset = text.size() >= 2 ? text.find_last_of('^', text.size() - 2) : std::string_view::npos;
    if (reset == std::string_view::npos) {
        // Without a "^" the name has no end mark: the last four pieces are lastmsg, address, qport, rate.
        const std::string_view tail = from(text, 23);
        std::array<std::string_view, 4> pieces;
        std::size_t found = 0;
        std::size_t end = tail.size();
        while (found < pieces.size()) {
            while (end > 0 && isBlankOrControl(tail[end - 1]))
                --end;
            if (end == 0)
                break;
            std::size_t start = end;
            while (start > 0 && !isBlankOrControl(tail[start - 1]))
                --start;
            pieces[pieces.size() - 1 - found++] = tail.substr(start, end - start);
            end = start;
        }
        if (found < pieces.size()) {
            row.name = trimmed(tail);
            row.lastmsg = 0;
            row.address.clear();
            row.qport.clear();
            row.rate = 0;
            return;
        }
        row.name = trimmed(tail.substr(0, end));
        row.lastmsg = decimalInt(pieces[0]).value_or(0);
        row.address = pieces[1];
        row.qport = pieces[2];
        row.rate = decimalInt(pieces[3]).value_or(0);
        return;
    }

    row.name = reset > 22 ? trimmed(text.substr(22, reset - 22)) : std::string_view();
    std::vector<std::string> pieces;
    splitList(pieces, trimmed(text.substr(reset, 99)), " ");
    std::size_t next = 0;
    for (std::size_t i = 1; i < pieces.size() && next < 4; ++i) {
        const std::string_view piece = trimmed(pieces[i]);
        if (piece.empty())
            continue;
        switch (next++) {
        case 0:
            row.lastmsg = decimalInt(piece).value_or(0);
            break;
        case 1:
            row.address = piece;
            break;
        case 2:
            row.qport = piece;
            break;
        default:
            row.rate = decimalInt(piece).value_or(0);
            break;
        }
    }
}

// The word ending at `end` (exclusive) of `line`, and where it begins; blanks before `end` skipped.
std::pair<std::string_view, std::size_t> wordBefore(std::string_view line, std::size_t end)
{
    while (end > 0 && isBlankOrControl(line[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && !isBlankOrControl(line[start - 1]))
        --start;
    return {line.substr(start, end - start), start};
}

std::string_view withoutColourReset(std::string_view word)
{
    return word.starts_with("^7") ? word.substr(2) : word;
}

// An ioquake3 row: the slot, score and ping words, one blank, the name, blanks up to the colour reset
// that opens the address, blanks, the rate. Addresses hold no "^", so the last reset is the address's
// even when the name holds resets of its own. The old layout has lastmsg before the address and the
// qport after it, and the reset (if any) before lastmsg.
bool fillIoq3Row(RconPlayer& row, std::string_view line, bool oldLayout)
{
    const auto words = splitWords(line);
    if (words.size() < (oldLayout ? 8u : 6u))
        return false;
    row = RconPlayer{};
    row.num = decimalInt(words[0]).value_or(-1);
    row.score = decimalInt(words[1]).value_or(0);
    row.ping = decimalInt(words[2]).value_or(999);
    const std::size_t nameStart = static_cast<std::size_t>(words[2].data() + words[2].size() - line.data()) + 1;

    auto [rate, rateAt] = wordBefore(line, line.size());
    row.rate = decimalInt(rate).value_or(0);
    std::size_t end = rateAt;
    if (oldLayout) {
        auto [qport, qportAt] = wordBefore(line, end);
        row.qport = qport;
        end = qportAt;
    }
    auto [address, addressAt] = wordBefore(line, end);
    row.address = withoutColourReset(address);
    end = addressAt;
    if (oldLayout) {
        auto [lastmsg, lastmsgAt] = wordBefore(line, end);
        row.lastmsg = decimalInt(withoutColourReset(lastmsg)).value_or(0);
        end = lastmsgAt;
    }
    if (row.num < 0 || end < nameStart)
        return false;
    std::string_view name = trimmed(line.substr(nameStart, end - nameStart));
    // The old layout puts the reset right after the name.
    if (oldLayout && name.ends_with("^7"))
        name = trimmed(name.substr(0, name.size() - 2));
    row.name = name;
    return true;
}

} // namespace

bool isRconRefusal(std::string_view reply)
{
    if (reply.substr(0, kPrintHeader.size()) != kPrintHeader)
        return false;
    reply.remove_prefix(kPrintHeader.size());
    // CoD and UO, then CoD2: the wrong password and the server without one.
    constexpr std::array<std::string_view, 4> refusals = {
        "Bad rconpassword.", "No rconpassword set on the server.", "Invalid password.",
        "The server must set 'rcon_password' for clients to use 'rcon'."};
    for (const auto refusal : refusals) {
        if (reply.substr(0, refusal.size()) == refusal &&
            (reply.size() == refusal.size() || reply[refusal.size()] == '\n' || reply[refusal.size()] == '\r'))
            return true;
    }
    return false;
}

std::optional<std::string> commandRejection(std::string_view reply)
{
    if (reply.substr(0, kPrintHeader.size()) != kPrintHeader)
        return std::nullopt;
    reply.remove_prefix(kPrintHeader.size());
    const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
    const auto words = splitWords(line);
    const bool badSlot = line.starts_with("Bad client slot");
    // "Client 3 is not active"
    const bool notActive =
        words.size() == 5 && words[0] == "Client" && words[2] == "is" && words[3] == "not" && words[4] == "active";
    const bool noMap = line.starts_with("Can't find map");
    // The ioquake3 games name a command they do not have (banclient, say a Call of Duty one).
    const bool unknown = line.starts_with("unknown command: ");
    if (badSlot || notActive || noMap || unknown)
        return std::string(line);
    return std::nullopt;
}

StatusTable statusTableOf(std::string_view text)
{
    const auto all = lines(text);
    if (all.size() < 2)
        return StatusTable::Unknown;
    const auto headings = splitWords(all[1]);
    using Words = std::vector<std::string_view>;
    if (headings == Words{"num", "score", "ping", "guid", "name", "lastmsg", "address", "qport", "rate"})
        return StatusTable::CallOfDuty;
    if (headings == Words{"num", "score", "ping", "name", "lastmsg", "address", "qport", "rate"})
        return StatusTable::Quake3;
    if (headings == Words{"cl", "score", "ping", "name", "address", "rate"})
        return StatusTable::Ioq3;
    return StatusTable::Unknown;
}

bool hasCodStatusColumns(std::string_view text)
{
    return statusTableOf(text) == StatusTable::CallOfDuty;
}

std::optional<std::string> joinStatusReply(const std::vector<std::string>& datagrams)
{
    std::size_t first = datagrams.size();
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (holdsAt(datagrams[i], 5, kStatusBegins))
            first = i;
    }
    if (first == datagrams.size())
        return std::nullopt;
    std::string joined(from(datagrams[first], 16));
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i != first)
            joined += from(datagrams[i], 11);
    }
    return joined;
}

void parseRconStatus(std::string_view text, RconPlayers& list)
{
    try {
        const StatusTable layout = statusTableOf(text);
        if (layout == StatusTable::Unknown) {
            list.setCount(0);
            return;
        }
        const auto all = lines(text);
        if (layout != StatusTable::CallOfDuty) {
            RconPlayers rows;
            // Rows until the empty line closing the table; a line cut by the datagram's end is no row.
            for (std::size_t k = 3; k + 1 < all.size() && !trimmed(all[k]).empty(); ++k) {
                if (rows.size() == kMaxRconPlayers)
                    break;
                RconPlayer row;
                if (fillIoq3Row(row, all[k], layout == StatusTable::Quake3))
                    rows.push_back(std::move(row));
            }
            list = std::move(rows);
            return;
        }
        if (all.size() < 6) {
            list.setCount(0);
            return;
        }
        // No game has more than 64 clients: a longer table is not a server's, and its rows would each
        // cost a lookup and a record in the GUID database.
        list.setCount(std::min<std::size_t>(all.size() - 5, kMaxRconPlayers));
        for (std::size_t k = 0; k < list.size(); ++k)
            fillRow(list[k], std::string(all[k + 3]));
    } catch (const std::exception& e) {
        trace::failure("getstatus Parsestatusinfo", e.what());
        throw;
    }
}

std::string mapListCommand(std::string_view codversion)
{
    const auto edition = editionOfCodVersion(codversion);
    return edition ? std::string(editionFacts(*edition).mapListFolder) : std::string();
}

std::string joinListing(std::string a, std::string_view b)
{
    const bool aBegins = holdsAt(a, 5, kListingBegins);
    const bool bBegins = holdsAt(b, 5, kListingBegins);
    // Two beginnings are one listing twice (a late repeat); joining them would list every map twice.
    if (aBegins && !bBegins && !b.empty())
        a += from(b, 11, 999);
    else if (!aBegins && bBegins && !a.empty())
        a = std::string(b) + std::string(from(a, 11, 999));
    return a;
}

void parseMapListing(std::string_view listing, std::vector<std::string>& maps)
{
    constexpr std::string_view kOtherFolder = "print\nDirectory of maps ";
    if (holdsAt(listing, 5, kOtherFolder)) {
        // ioquake3's "Directory of maps bsp": its line, the dashes under it, then the files.
        appendLines(from(listing, 5 + kPrintLine.size(), 9999), 2, maps, true);
        return;
    }
    // From the extension that closes the "Directory of maps/mp" line: extension, dashes, files.
    appendLines(from(listing, 32, 9999), 2, maps, true);
}

std::string parseVarGetReply(std::string_view reply, std::string_view name)
{
    if (reply.empty())
        return {};
    const std::string key = splitPiece(reply, "\"", 1);
    if (key.size() != name.size())
        return {};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(key[i]) != lower(name[i]))
            return {};
    }
    std::string value = splitPiece(reply, "\"", 3);
    if (value.size() < 2)
        return {};
    value.resize(value.size() - 2);
    return value;
}

bool parseCfgListing(std::string_view reply, std::vector<std::string>& list)
{
    if (holdsAt(reply, 5, kCfgListingBegins)) {
        appendLines(from(reply, 31), 1, list, false);
        return true;
    }
    if (holdsAt(reply, 5, kPrintLine)) {
        const std::string_view rest = from(reply, 11);
        if (rest.substr(0, rest.find('\n')).find(".cfg") != std::string_view::npos) {
            appendLines(reply, 1, list, false);
            return true;
        }
    }
    return false;
}

} // namespace korvix
