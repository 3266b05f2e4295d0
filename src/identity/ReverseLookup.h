#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace korvix {

inline constexpr std::chrono::milliseconds kReverseLookupTimeout{4000};

// Asks the name service for the host name of a dotted IPv4 address; "?" when it has none.
using NameResolver = std::function<std::string(const std::string& address)>;

// The host name a reverse lookup of the dotted IPv4 address gives, or "?" when there is none, the
// name service does not answer within the timeout, or `cancel` is set meanwhile (the program ends).
// A lookup that hangs finishes in the background. `resolver` replaces the system's name service.
std::string reverseLookup(std::string_view address, std::chrono::milliseconds timeout = kReverseLookupTimeout,
                         const std::atomic<bool>* cancel = nullptr, NameResolver resolver = {});

} // namespace korvix
