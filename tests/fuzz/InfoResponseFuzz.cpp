// Arbitrary bytes as a getinfo answer: only an "infoResponse" marks the record answered; a value read
// from the 99-byte window is never longer than the window, and the host name is part of the reply.
#include "browser/ServerProbes.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    korvix::FoundServer record;
    record.ip = "192.0.2.1";
    record.port = "28960";
    const bool answered = korvix::applyInfoResponse(reply, record);
    if (answered != reply.starts_with("\xFF\xFF\xFF\xFFinfoResponse") || record.answered != answered)
        std::abort();
    for (const std::string* value : {&record.mapname, &record.clients, &record.maxclients, &record.gametype,
                                     &record.pure, &record.pswrd, &record.mod, &record.voice, &record.maxping}) {
        if (value->size() > 99)
            std::abort();
    }
    if (!record.hostname.empty() && reply.find(record.hostname) == std::string_view::npos)
        std::abort();
    if (record.ip != "192.0.2.1" || record.port != "28960")
        std::abort();
    return 0;
}
