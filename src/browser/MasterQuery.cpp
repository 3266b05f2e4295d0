/*
 * Finds a protocol's master server in a text table, asks it for its server list over UDP and turns
 * the binary reply into FoundServer records. queryMaster sends the request and collects packets,
 * parseMasterPacket unpacks each one, and foundServersFrom then adds protocol and country. While
 * it waits, queryMaster borrows the endpoint's idle hook and cancel flag and puts them back at the
 * end.
 */
#include "MasterQuery.h"

#include "core/Exchange.h"
#include "core/UdpEndpoint.h"
#include "identity/IpRanges.h"
#include "storage/TextSplit.h"
#include "storage/AtomicFile.h"
#include "storage/Numbers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>

namespace korvix {

namespace {

constexpr std::string_view kOutOfBand = "\xFF\xFF\xFF\xFF";
constexpr std::string_view kReplyHeader = "\xFF\xFF\xFF\xFFgetserversResponse";

// "EOT" or "EOF" with at most the zero bytes that pad it to an entry's size.
bool isTrailer(std::string_view rest, bool* last)
{
    // An entry is six bytes, four of address and two of port. At full length the padding puts zero
    // into both port bytes, so no probeable server can be mistaken for a trailer.
    if (rest.size() < 3 || rest.size() > 6 || (rest.substr(0, 3) != "EOT" && rest.substr(0, 3) != "EOF"))
        return false;
    if (!std::all_of(rest.begin() + 3, rest.end(), [](char c) { return c == '\0'; }))
        return false;
    // EOT ends just this packet; EOF ends the whole reply, and queryMaster stops reading on it.
    if (last)
        *last = rest.substr(0, 3) == "EOF";
    return true;
}

} // namespace

std::vector<MasterAddress> parseMasterTable(std::string_view text)
{
    std::vector<MasterAddress> table;
    for (std::string_view line : textLines(text)) {
        if (line.empty())
            continue;
        std::string fields[3];
        for (auto& field : fields) {
            // Splits off up to three fields: "a:b:c:d" gives a, b and c, and "a" alone leaves the
            // other two empty.
            const auto colon = line.find(':');
            field = std::string(line.substr(0, colon));
            line = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
            if (colon == std::string_view::npos)
                break;
        }
        table.push_back({fields[0], fields[1], fields[2]});
    }
    return table;
}

std::vector<MasterAddress> loadMasterTable(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    const auto bytes = files::readAll(path);
    return bytes ? parseMasterTable(*bytes) : std::vector<MasterAddress>{};
}

std::optional<MasterAddress> findMaster(const std::vector<MasterAddress>& table, std::string_view protocol)
{
    const auto found = std::find_if(table.begin(), table.end(),
                                    [protocol](const MasterAddress& entry) { return entry.protocol == protocol; });
    if (found == table.end() || found->host.empty() || found->port.empty())
        return std::nullopt;
    return *found;
}

std::string getserversRequest(std::string_view protocol)
{
    return std::string(kOutOfBand) + "getservers " + std::string(protocol) + " empty full";
}

std::vector<ServerAddress> parseMasterPacket(std::string_view packet, bool* last)
{
    if (last)
        *last = false;
    std::vector<ServerAddress> servers;
    if (!packet.starts_with(kReplyHeader))
        return servers;
    std::size_t pos = kReplyHeader.size();
    while (pos < packet.size()) {
        const auto backslash = packet.find('\\', pos);
        if (backslash == std::string_view::npos)
            break;
        pos = backslash + 1;
        const std::string_view rest = packet.substr(pos);
        // The trailer test comes first because it sets last; a short trailer would otherwise end
        // the loop as a truncated entry.
        if (isTrailer(rest, last) || rest.size() < 6)
            break;
        // char may be signed, so without the unsigned char step a byte of 200 could become a huge
        // number.
        const auto byte = [&rest](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(rest[i])); };
        // Skips the whole entry before the next search, since an address or port byte may itself
        // be 92, the backslash.
        pos += 6;
        if (!isProbeableAddress(byte(0), byte(1), byte(2), byte(3), byte(4) * 256 + byte(5)))
            continue;
        ServerAddress address;
        address.ip = std::to_string(byte(0)) + "." + std::to_string(byte(1)) + "." + std::to_string(byte(2)) + "." +
                     std::to_string(byte(3));
        // The high byte comes first: 113 and 32 give 113 * 256 + 32 = 28960.
        address.port = std::to_string(byte(4) * 256 + byte(5));
        servers.push_back(std::move(address));
    }
    return servers;
}

bool isProbeableAddress(unsigned a, unsigned /*b*/, unsigned /*c*/, unsigned /*d*/, unsigned port)
{
    // 0.0.0.0/8 is "this network", 224.0.0.0/4 multicast, 240.0.0.0/4 reserved up to the broadcast.
    return port != 0 && a != 0 && a < 224;
}

MasterReply queryMaster(UdpEndpoint& endpoint, const MasterAddress& master, std::string_view protocol, int waitMs,
                        const MasterLimits& limits, const std::function<bool()>& stop)
{
    MasterReply reply;
    const int port = decimalInt(master.port).value_or(0);
    if (!endpoint.setDestination(master.host, port))
        return reply;
    // Packets still waiting from an earlier request would otherwise be read as part of this
    // answer.
    endpoint.discardPending();
    if (!endpoint.send(getserversRequest(protocol)))
        return reply;
    // A stop request (or the program's end) must reach a wait that is running: the wait is cut into
    // slices, and between them the idle hook asks.
    const std::function<void()> outerIdle = endpoint.idleHook();
    const std::atomic<bool>* outerCancel = endpoint.cancelFlag();
    std::atomic<bool> stopNow{false};
    const auto stopAsked = [&] { return (outerCancel && outerCancel->load()) || (stop && stop()); };
    endpoint.setIdleHook([&] {
        if (outerIdle)
            outerIdle();
        if (stopAsked())
            stopNow = true;
    });
    // The outer flag can only be read here, so the endpoint watches a local one, which the hook
    // sets when either the outer flag or stop asks for it.
    endpoint.setCancelFlag(&stopNow);
    const std::int32_t deadline = monotonicMs() + limits.deadlineMs;
    for (std::size_t packets = 0;;) {
        if (stopNow.load() || stopAsked()) {
            reply.stopped = true;
            break;
        }
        const std::int32_t left = deadline - monotonicMs();
        if (left <= 0 || packets >= limits.maxPackets) {
            reply.cut = true;
            break;
        }
        // waitMs limits one silence, the deadline the whole reply: with 3000 to wait and 800 left,
        // the wait is 800.
        const std::string packet = endpoint.receiveFromDestination(std::min(waitMs, static_cast<int>(left)));
        if (packet.empty()) {
            // Silence ends the reading; a stop or the deadline is told apart at the top.
            if (stopNow.load() || deadline - monotonicMs() <= 0)
                continue;
            break;
        }
        ++packets;
        reply.answered = true;
        bool last = false;
        auto servers = parseMasterPacket(packet, &last);
        // Cannot wrap, as the loop is left once the list is full. With a limit of 100, 90 held and
        // 20 new, 10 are kept and cut is set.
        const std::size_t room = limits.maxServers - reply.servers.size();
        if (servers.size() > room) {
            servers.resize(room);
            reply.cut = true;
        }
        reply.servers.insert(reply.servers.end(), std::make_move_iterator(servers.begin()),
                             std::make_move_iterator(servers.end()));
        if (last || reply.cut)
            break;
        // Full without EOF: more servers may follow, so this counts as cut. A list that fills up
        // exactly with the EOF packet has already left above.
        if (reply.servers.size() >= limits.maxServers) {
            reply.cut = true;
            break;
        }
    }
    // The hook and the flag refer to locals of this call, so both must be restored before it
    // returns. The earlier returns come before they are installed.
    endpoint.setCancelFlag(outerCancel);
    endpoint.setIdleHook(outerIdle);
    return reply;
}

std::vector<FoundServer> foundServersFrom(const std::vector<ServerAddress>& servers, std::string_view protocol,
                                          const IpRanges* ranges)
{
    std::vector<FoundServer> records;
    records.reserve(servers.size());
    for (const auto& address : servers) {
        FoundServer record;
        record.ip = address.ip;
        record.port = address.port;
        record.protocol = std::string(protocol);
        if (ranges && !ranges->empty()) {
            const IpRangeRecord range = (*ranges)[static_cast<std::size_t>(ranges->GetRangesIndexFromIP(address.ip))];
            record.country = range.countryName;
            record.countryCode = range.countryCode;
            // tolower is undefined for negative values other than EOF, hence the unsigned char
            // parameter.
            std::transform(record.countryCode.begin(), record.countryCode.end(), record.countryCode.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace korvix
