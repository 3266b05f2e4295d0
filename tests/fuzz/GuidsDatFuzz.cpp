// Arbitrary bytes as guids.dat: whole records load, a torn tail is ignored, names stay within 40 bytes.
#include "identity/GuidDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvix::GuidDatabase db;
    db.loadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (db.count() != size / korvix::GuidRecord::kSize)
        std::abort();
    for (const auto& r : db.records()) {
        if (r.name.size() > korvix::GuidRecord::kNameCapacity)
            std::abort();
        db.nameForGuid(r.guid, r.name);
    }
    if (db.encode().size() != db.count() * korvix::GuidRecord::kSize)
        std::abort();
    return 0;
}
