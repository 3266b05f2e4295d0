#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvix::files {
namespace fs = std::filesystem;

namespace {

void setError(std::string* error, const std::string& what)
{
    if (error)
        *error = what;
}

bool writeFully(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Hands the file to `piece` in reads of up to 64 KB, in order; false with a reason when it cannot be
// read (`missing` set when it does not exist).
bool readPieces(const fs::path& path, const std::function<void(std::string_view)>& piece, std::string* error,
                bool* missing = nullptr)
{
    if (missing)
        *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        setError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    std::string buffer(65536, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, "cannot read " + path.string() + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return true;
}

std::optional<std::string> readAllTo(const fs::path& path, std::string* error)
{
    std::string bytes;
    // Growing by doubling would copy and fault in a large file (guids.dat) about twice over.
    std::error_code ec;
    if (const auto size = fs::file_size(path, ec); !ec)
        bytes.reserve(static_cast<std::size_t>(size));
    if (!readPieces(path, [&bytes](std::string_view piece) { bytes += piece; }, error))
        return std::nullopt;
    return bytes;
}

bool writeAtomicallyTo(const fs::path& path, std::string_view bytes, std::string* error, unsigned mode)
{
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        setError(error, "cannot create a file in " + dir.string() + ": " + std::strerror(errno));
        return false;
    }
    const auto fail = [&](const std::string& what) {
        const std::string reason = what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmpl.c_str());
        setError(error, reason);
        return false;
    };
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the mode of " + tmpl);
    if (!writeFully(fd, bytes))
        return fail("cannot write " + path.string());
    if (::fsync(fd) != 0)
        return fail("cannot flush " + path.string());
    if (::close(fd) != 0) {
        const std::string reason = "cannot close " + path.string() + ": " + std::strerror(errno);
        ::unlink(tmpl.c_str());
        setError(error, reason);
        return false;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const std::string reason = "cannot replace " + path.string() + ": " + std::strerror(errno);
        ::unlink(tmpl.c_str());
        setError(error, reason);
        return false;
    }
    // The rename itself must reach the disk too.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<fs::path> keepDamagedCopyTo(const fs::path& path, std::string* error)
{
    auto bytes = readAllTo(path, error);
    if (!bytes)
        return std::nullopt;
    const std::string base = path.string() + ".damaged";
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate = n == 0 ? fs::path(base) : fs::path(base + "." + std::to_string(n));
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            auto existing = readAllTo(candidate, nullptr);
            if (existing && *existing == *bytes)
                return candidate;
            continue;
        }
        if (!writeAtomicallyTo(candidate, *bytes, error, 0600))
            return std::nullopt;
        return candidate;
    }
    setError(error, "too many damaged copies beside " + path.string());
    return std::nullopt;
}

std::optional<std::uint64_t> readRecordsTo(const fs::path& path, std::size_t recordSize,
                                           const std::function<void(std::string_view record)>& record, std::string* error,
                                           bool* missing)
{
    std::string carry; // the start of a record that the next read completes
    std::uint64_t total = 0;
    const bool read = readPieces(path, [&](std::string_view piece) {
        total += piece.size();
        carry += piece;
        std::size_t pos = 0;
        for (; recordSize > 0 && pos + recordSize <= carry.size(); pos += recordSize)
            record(std::string_view(carry).substr(pos, recordSize));
        carry.erase(0, pos);
    }, error, missing);
    if (!read)
        return std::nullopt;
    return total;
}

} // namespace

Result<std::string> readAll(const fs::path& path)
{
    std::string error;
    auto bytes = readAllTo(path, &error);
    return bytes ? Result<std::string>(std::move(*bytes)) : Result<std::string>::failure(std::move(error));
}

Result<void> writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode)
{
    std::string error;
    return writeAtomicallyTo(path, bytes, &error, mode) ? Result<void>::success() : Result<void>::failure(std::move(error));
}

Result<fs::path> keepDamagedCopy(const fs::path& path)
{
    std::string error;
    auto copy = keepDamagedCopyTo(path, &error);
    return copy ? Result<fs::path>(std::move(*copy)) : Result<fs::path>::failure(std::move(error));
}

Result<std::uint64_t> readRecords(const fs::path& path, std::size_t recordSize,
                                  const std::function<void(std::string_view record)>& record, bool* missing)
{
    std::string error;
    const auto size = readRecordsTo(path, recordSize, record, &error, missing);
    return size ? Result<std::uint64_t>(*size) : Result<std::uint64_t>::failure(std::move(error));
}

} // namespace korvix::files
