// Arbitrary bytes as ipranges.dat, and lookups in whatever table they make: no crash, and every answer
// is a valid record index.
#include "identity/IpRanges.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvix::IpRanges ranges;
    ranges.loadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ranges.size() != size / korvix::IpRangeRecord::kSize)
        std::abort();
    for (const char* address : {"0.0.0.0", "1.2.3.4", "128.0.0.0", "255.255.255.255", "999.1.1.1", "1.2.3"}) {
        const int index = ranges.GetRangesIndexFromIP(address);
        if (index < 0 || (index > 0 && static_cast<std::size_t>(index) >= ranges.size()))
            std::abort();
        // The fast path for sorted tables must answer exactly as the block scan.
        if (const auto number = korvix::IpRanges::addressNumber(address); number && index != ranges.scanIndex(*number))
            std::abort();
    }
    return 0;
}
