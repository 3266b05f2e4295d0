// Arbitrary bytes as servers.cfg: the reader must end with a result, never crash, hang or allocate
// for a size the bytes do not back.
#include "core/Server.h"
#include "storage/ObjectRecord.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = korvix::objrec::readFile(bytes, korvix::Server::objectClass());
    for (const auto& values : result.objects) {
        korvix::Server server;
        server.fromRecord(values);
    }
    return 0;
}
