// Arbitrary bytes as actions.log: reading ends with the readable records, never a crash, and every
// record read is written back as a line that reads as the same record.
#include "core/ActionLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using korvix::ActionLog;
    const auto records = ActionLog::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string rewritten;
    for (const auto& record : records) {
        const std::string line = ActionLog::recordLine(record);
        if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1)
            std::abort();
        if (ActionLog::parseLine(std::string_view(line).substr(0, line.size() - 1)) != record)
            std::abort();
        rewritten += line;
    }
    if (ActionLog::parse(rewritten) != records)
        std::abort();
    return 0;
}
