#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvix {

// The host name a reverse lookup of the dotted IPv4 address gives, or "?" when there is none or the
// name service does not answer within the timeout (a lookup that hangs finishes in the background).
std::string IPAddrToName(std::string_view address, std::chrono::milliseconds timeout = std::chrono::seconds(4));

} // namespace korvix
