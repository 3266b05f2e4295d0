/*
 * Appends time-stamped lines to one process-wide file, and writes nothing until open() succeeds.
 * g_mutex guards g_file; g_enabled mirrors whether it is set, so that line() and failure() can
 * leave early without the lock.
 */
#include "Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace korvix::trace {
namespace {

std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::atomic<bool> g_enabled{false};

} // namespace

bool open(const std::filesystem::path& file)
{
    std::lock_guard guard(g_mutex);
    if (g_file)
        std::fclose(g_file);
    // Only this user may read it, and a link planted in its place is not followed.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Once fdopen() succeeds the FILE owns the descriptor; when it fails, the descriptor is still
    // ours to close.
    g_file = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (fd >= 0 && !g_file)
        ::close(fd);
    g_enabled = g_file != nullptr;
    return g_file != nullptr;
}

void openFromEnvironment()
{
    if (const char* env = std::getenv("KORVIX2_TRACE"); env && *env)
        open(env);
}

void close()
{
    std::lock_guard guard(g_mutex);
    if (g_file)
        std::fclose(g_file);
    g_file = nullptr;
    g_enabled = false;
}

bool enabled()
{
    return g_enabled;
}

void line(std::string_view text)
{
    if (!g_enabled)
        return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m %H:%M:%S", &tm);
    std::lock_guard guard(g_mutex);
    // close() may have run between the first check and the lock.
    if (!g_file)
        return;
    // The precision bounds the output, as a string_view need not end in a 0 byte.
    std::fprintf(g_file, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
    // Flushed per line, so that a later crash of the program does not lose it in the buffer.
    std::fflush(g_file);
}

void failure(std::string_view operation, std::string_view message)
{
    if (!g_enabled)
        return;
    std::string text(operation);
    text += " MSG: ";
    text += message;
    line(text);
}

} // namespace korvix::trace
