// Arbitrary bytes as a line on the data folder's socket: refused with a reason, or a request that
// encodes to one line and decodes to the same request; the same for the answers the CLI reads.
#include "core/FolderRequests.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto request = korvix::decodeRequest(line)) {
        const std::string again = korvix::encodeRequest(*request);
        if (again.find('\n') != std::string::npos)
            std::abort();
        const auto back = korvix::decodeRequest(again);
        if (!back || back->command != request->command || back->text != request->text || back->name != request->name ||
            back->secret != request->secret || back->index != request->index || back->lookup != request->lookup)
            std::abort();
    } else if (request.error().empty()) {
        std::abort();
    }
    if (const auto answer = korvix::decodeAnswer(line)) {
        if (korvix::encodeAnswer(*answer).find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
