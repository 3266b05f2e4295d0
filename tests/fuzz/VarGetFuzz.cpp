// Arbitrary bytes as a variable name (up to the first zero byte) and the server's reply: a value is
// a part of the reply, and only found when the reply quotes the asked name.
#include "core/RconReplies.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = bytes.find('\0');
    const std::string_view name = bytes.substr(0, zero);
    const std::string_view reply = zero == std::string_view::npos ? std::string_view() : bytes.substr(zero + 1);

    const std::string value = korvix::parseVarGetReply(reply, name);
    if (value.empty())
        return 0;
    if (reply.find(value) == std::string_view::npos)
        std::abort();
    if (lower(reply).find('"' + lower(name) + '"') == std::string::npos)
        std::abort();
    return 0;
}
