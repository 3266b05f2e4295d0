#pragma once

#include "core/ServerList.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvix {

class IpRanges;

// "IP:Port" anywhere in free text: any text, four groups of one to three digits (0-255) joined by
// ".", ":", one to five digits (0-65535), any text. Capture 1 is the address, capture 2 the port.
inline constexpr std::string_view kAddressMask =
    "*@{[(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09]}[?\\:]@{[(n;0;65535);1-5:09]}*";

struct RecognisedAddress
{
    std::string ip;
    std::int32_t port = -1;
};

// The first "IP:Port" the address mask finds in the text.
std::optional<RecognisedAddress> recogniseAddress(std::string_view text);

struct AddServerContext
{
    const IpRanges* ranges = nullptr;                           // country of the new server
    std::function<std::string(const std::string& ip)> provider; // host name, "?" when none
    std::filesystem::path serversFile;                          // saved at once when set
};

struct AddServerResult
{
    bool added = false; // an address was recognised and the server is at the top of the list
    RecognisedAddress address;
    SaveResult saved;
};

// Recognises an address in the text and puts a new server with it at the top of the list, with
// country and provider looked up, and saves the list. Nothing changes when no address is found.
// A server already in the list is added again, as typed.
AddServerResult addServerFromText(ServerList& servers, std::string_view text, std::string_view rconPassword,
                                  const AddServerContext& context);

} // namespace korvix
