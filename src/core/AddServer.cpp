/*
 * Turns free text into a new entry at the head of the server list. The address mask yields IP and
 * port, the lookups in the context fill in provider and country, and the finished server is
 * appended, moved to the front and saved if a file is set. Exceptions are traced and not passed
 * on, so the caller learns the outcome from the returned result alone.
 */
#include "AddServer.h"

#include "identity/IpRanges.h"
#include "mask/MaskMatch.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"

namespace korvix {

std::optional<RecognisedAddress> recogniseAddress(std::string_view text)
{
    MaskCaptures captures;
    if (!MaskMatch(text, kAddressMask, 1, captures))
        return std::nullopt;
    // A port capture that does not convert to a number becomes -1.
    return RecognisedAddress{captures.texts[1], decimalInt(captures.texts[2]).value_or(-1)};
}

AddServerResult addServerFromText(ServerList& servers, std::string_view text, std::string_view rconPassword,
                                  const AddServerContext& context)
{
    AddServerResult result;
    std::optional<RecognisedAddress> address;
    try {
        address = recogniseAddress(text);
    } catch (const std::exception& e) {
        trace::failure(trace::words::kAddServer, e.what());
    }
    if (!address)
        return result;
    result.added = true;
    result.address = *address;
    ServerSettings settings;
    // A separate try block: when the provider lookup throws, the server is still added, just
    // without a provider.
    try {
        if (context.provider)
            settings.provider = context.provider(address->ip);
    } catch (const std::exception& e) {
        trace::failure(trace::words::kAddServer, e.what());
    }
    try {
        // The index found is used directly as a subscript, so an empty table is skipped and the
        // country stays unset.
        if (context.ranges && !context.ranges->empty()) {
            const IpRangeRecord& rec = (*context.ranges)[context.ranges->GetRangesIndexFromIP(address->ip)];
            settings.countryCode = rec.countryCode;
            settings.country = rec.countryName;
        }
        settings.ip = address->ip;
        settings.port = address->port;
        settings.rconPassword = std::string(rconPassword);
        auto server = std::make_shared<Server>(std::move(settings));
        servers.append(server);
        // The appended server sits at count() - 1; with five servers before, index 5 moves to 0.
        servers.move(servers.count() - 1, 0);
        if (!context.serversFile.empty()) {
            result.saved = servers.save(context.serversFile);
            if (!result.saved.ok)
                trace::failure(trace::words::kAddServer, result.saved.error);
        }
    } catch (const std::exception& e) {
        trace::failure(trace::words::kAddServer, e.what());
    }
    return result;
}

} // namespace korvix
