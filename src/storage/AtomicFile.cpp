#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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
    if (!readPieces(
            path, [&bytes](std::string_view piece) { bytes += piece; }, error))
        return std::nullopt;
    return bytes;
}

bool writeAtomicallyTo(const fs::path& path, std::string_view bytes, std::string* error, unsigned mode)
{
    AtomicWriter writer(path);
    Result<void> step = writer.open();
    if (step)
        step = writer.write(bytes);
    if (step)
        step = writer.commit(mode);
    if (!step)
        setError(error, step.error());
    return step.ok();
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
                                           const std::function<void(std::string_view record)>& record,
                                           std::string* error, bool* missing)
{
    std::string carry; // the start of a record that the next read completes
    std::uint64_t total = 0;
    const bool read = readPieces(
        path,
        [&](std::string_view piece) {
        total += piece.size();
        carry += piece;
        std::size_t pos = 0;
        for (; recordSize > 0 && pos + recordSize <= carry.size(); pos += recordSize)
            record(std::string_view(carry).substr(pos, recordSize));
        carry.erase(0, pos);
        },
        error, missing);
    if (!read)
        return std::nullopt;
    return total;
}

} // namespace

AtomicWriter::AtomicWriter(fs::path target) : m_target(std::move(target))
{
}

AtomicWriter::~AtomicWriter()
{
    discard();
}

Result<void> AtomicWriter::open()
{
    discard();
    const fs::path dir = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    m_temporary = (dir / ("." + m_target.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0) {
        m_temporary.clear();
        return Result<void>::failure("cannot create a file in " + dir.string() + ": " + std::strerror(errno));
    }
    return Result<void>::success();
}

Result<void> AtomicWriter::write(std::string_view bytes)
{
    if (m_fd < 0)
        return Result<void>::failure("cannot write " + m_target.string() + ": not open");
    if (!writeFully(m_fd, bytes)) {
        const std::string reason = "cannot write " + m_target.string() + ": " + std::strerror(errno);
        discard();
        return Result<void>::failure(reason);
    }
    return Result<void>::success();
}

Result<void> AtomicWriter::commit(unsigned mode)
{
    if (m_fd < 0)
        return Result<void>::failure("cannot replace " + m_target.string() + ": not open");
    const auto fail = [this](const std::string& what) {
        const std::string reason = what + ": " + std::strerror(errno);
        discard();
        return Result<void>::failure(reason);
    };
    if (::fchmod(m_fd, mode) != 0)
        return fail("cannot set the mode of " + m_temporary);
    if (::fsync(m_fd) != 0)
        return fail("cannot flush " + m_target.string());
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return fail("cannot close " + m_target.string());
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail("cannot replace " + m_target.string());
    m_temporary.clear();
    // The rename itself must reach the disk too.
    const fs::path dir = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Result<void>::success();
}

void AtomicWriter::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

Result<std::string> readAll(const fs::path& path)
{
    std::string error;
    auto bytes = readAllTo(path, &error);
    return bytes ? Result<std::string>(std::move(*bytes)) : Result<std::string>::failure(std::move(error));
}

Result<void> writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode)
{
    std::string error;
    return writeAtomicallyTo(path, bytes, &error, mode) ? Result<void>::success()
                                                        : Result<void>::failure(std::move(error));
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
