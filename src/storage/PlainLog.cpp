/*
 * Builds a stamped log line and appends it, opening and closing the file for each entry.
 */
#include "PlainLog.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace korvix::plainlog {

std::string timeStamp(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    // The stamp has 14 characters, such as "05.03 14:07:09".
    std::strftime(stamp, sizeof stamp, "%d.%m %H:%M:%S", &local);
    return stamp;
}

std::string line(std::time_t when, std::string_view entry)
{
    std::string text = timeStamp(when);
    text += ' ';
    text += entry;
    return text;
}

Result<void> append(const std::filesystem::path& file, std::string_view entry, std::time_t when)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
        return Result<void>::failure(file.filename().string() + ": " + std::strerror(errno));
    out << line(when, entry) << "\r\n";
    // The flush pushes buffered bytes out now, so a full disk shows in the check below and not in
    // the destructor, where it would go unnoticed.
    out.flush();
    if (!out)
        return Result<void>::failure(file.filename().string() + ": cannot write");
    return Result<void>::success();
}

} // namespace korvix::plainlog
