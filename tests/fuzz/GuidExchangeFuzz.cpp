// Arbitrary bytes as a ".gid" exchange file: every entry names a six-character GUID and at most 999
// bytes without a line break; applied, the records keep names of at most 40 bytes.
#include "identity/GuidExchange.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = korvix::guidexchange::parse(text);
    for (const auto& e : entries) {
        if (std::to_string(e.guid).size() != 6 || e.name.size() > korvix::guidexchange::kMaxNameLength ||
            e.name.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    korvix::GuidDatabase db;
    if (korvix::guidexchange::importText(db, text) != entries.size() || db.count() > entries.size())
        std::abort();
    for (const auto& r : db.records()) {
        if (r.name.size() > korvix::GuidRecord::kNameCapacity)
            std::abort();
    }
    return 0;
}
