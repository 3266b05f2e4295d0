/*
 * Reads files whole or in fixed-size records, and saves files so that the old content stays in
 * place until the new one is complete. A save calls open, write and commit on an AtomicWriter, in
 * that order: the bytes go to a temporary file beside the target, which commit flushes and renames
 * over it. Devices, pipes and open streams are written directly, without that guarantee. discard
 * closes and unlinks what a save left over, and also runs from the destructor. The local functions
 * report errors through a string pointer, which the public ones turn into a Result.
 */
#include "AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace korvix::files {
namespace fs = std::filesystem;

namespace {

// A null pointer means that the caller does not want the reason.
void setError(std::string* error, const std::string& what)
{
    if (error)
        *error = what;
}

// write may take fewer bytes than offered, so the loop goes on behind those already taken, and a
// call interrupted by a signal is repeated. On false, errno still holds the cause for the caller's
// message.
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
    // Reused for each read, so the view given to piece is valid only during that call.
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
    // The size is just a hint for the reservation. When it cannot be had, or the file changes
    // meanwhile, the reads up to the end of the file still decide the content.
    if (const auto size = fs::file_size(path, ec); !ec)
        bytes.reserve(static_cast<std::size_t>(size));
    if (!readPieces(
            path, [&bytes](std::string_view piece) { bytes += piece; }, error))
        return std::nullopt;
    return bytes;
}

// Each step runs only if the one before succeeded, and step keeps the first failure. The writer's
// destructor then removes the temporary file.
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

// Copies the file to "name.damaged", then "name.damaged.1" and so on up to ".999", and leaves the
// original where it is. An existing copy with the same bytes is returned as it stands, so repeated
// calls for the same damage do not pile up files.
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
            // A copy that cannot be read counts as different, and the next number is tried.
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

// Returns the size in bytes, not the number of records. An incomplete record at the end is counted
// but not delivered, so the caller can notice it from the remainder. With records of 100 bytes, a
// first read of 65536 delivers 655 and carries 36 bytes over.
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
        // A recordSize of 0 would never advance pos, so it delivers nothing.
        for (; recordSize > 0 && pos + recordSize <= carry.size(); pos += recordSize)
            record(std::string_view(carry).substr(pos, recordSize));
        carry.erase(0, pos);
        },
        error, missing);
    // Records from earlier reads have already reached the callback by now.
    if (!read)
        return std::nullopt;
    return total;
}

} // namespace

AtomicWriter::AtomicWriter(fs::path target) : m_target(std::move(target))
{
}

// A save that was not committed is dropped here and its target keeps the old content; bytes
// written directly to a device or stream are already out.
AtomicWriter::~AtomicWriter()
{
    discard();
}

namespace {

// open builds names with this mark and isSaveTemporary recognises them by it, so both depend on
// the same spelling.
constexpr std::string_view kTemporaryMark = ".korvix2-save.";

// The outcome of resolving a save's path, with symlinks followed for ordinary files so that the
// rename replaces the file and not the link.
struct SaveTarget
{
    fs::path real;
    bool direct = false;
    // Mode and owner for commit to carry over; empty when the save creates the file.
    std::optional<struct stat> existing;
};

// Where a save of `path` really goes. A symlink whose target is missing is followed link by link, so
// that the save creates the target and the link stays.
Result<SaveTarget> resolveSaveTarget(const fs::path& path)
{
    struct stat st
    { };
    // stat follows links, so a link to a folder or device is judged by what it leads to.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Result<SaveTarget>::failure("cannot replace " + path.string() + ": it is a folder");
        // /dev/stdout and its kin lead to an open stream, which may be a file opened for appending.
        const std::string lexical = path.lexically_normal().string();
        const bool stream = lexical.starts_with("/dev/") || lexical.starts_with("/proc/");
        if (!S_ISREG(st.st_mode) || stream)
            return SaveTarget{path, true, st};
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (!real)
            return Result<SaveTarget>::failure("cannot resolve " + path.string() + ": " + std::strerror(errno));
        return SaveTarget{fs::path(real.get()), false, st};
    }
    // ENOENT covers a new file as well as a link whose target is missing; other errors end the
    // save.
    if (errno != ENOENT)
        return Result<SaveTarget>::failure("cannot replace " + path.string() + ": " + std::strerror(errno));
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link
        { };
        // The first name that is not a link is where the file will be created.
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return SaveTarget{at, false, std::nullopt};
        std::error_code ec;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec)
            return Result<SaveTarget>::failure("cannot follow " + at.string() + ": " + ec.message());
        // A relative link counts from the folder that holds it: /home/u/a pointing to ../b leads
        // to /home/u/../b.
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return Result<SaveTarget>::failure("cannot replace " + path.string() + ": too many symbolic links");
}

// The program's own output stream that a name like /dev/stdout stands for: written through the open
// descriptor itself, so that the bytes go where the stream stands (after what was printed, at the end
// of a file opened with ">>") instead of over it.
std::optional<int> standardStream(const fs::path& path)
{
    const std::string text = path.lexically_normal().string();
    for (const int fd : {1, 2}) {
        const std::string number = std::to_string(fd);
        if (text == (fd == 1 ? "/dev/stdout" : "/dev/stderr") || text == "/dev/fd/" + number ||
            text == "/proc/self/fd/" + number)
            return fd;
    }
    return std::nullopt;
}

} // namespace

// An existing file keeps its own permission bits, except that a request without group and other
// bits cuts them to the owner's. Existing 0644 with requested 0600 gives 0600; existing 0640 with
// requested 0644 stays 0640.
unsigned keptMode(unsigned existing, unsigned requested)
{
    const unsigned bits = existing & 0777;
    return (requested & 077) == 0 ? (bits & 0700) : bits;
}

bool isSaveTemporary(std::string_view name)
{
    // Searched from the end, because the target's own name may contain the mark. A position below
    // 2 would leave no name between the leading dot and the mark.
    const auto mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2)
        return false;
    const std::string_view tail = name.substr(mark + kTemporaryMark.size());
    return tail.size() == 6 &&
           std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Call it while no save into the folder is under way: the temporary file of a running save has the
// same kind of name and would be removed too.
std::size_t removeStaleTemporaries(const fs::path& folder)
{
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Has its own error code because ec controls the loop, and a problem with one entry must
        // not end it.
        std::error_code typeError;
        if (!isSaveTemporary(it->path().filename().string()) || !it->is_regular_file(typeError) ||
            it->is_symlink(typeError))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

Result<void> AtomicWriter::open()
{
    // Opening again abandons an unfinished save.
    discard();
    auto target = resolveSaveTarget(m_target);
    if (!target)
        return Result<void>::failure(target.error());
    m_real = target->real;
    m_direct = target->direct;
    m_existing = target->existing;
    if (m_direct) {
        // Never created and never replaced: a FIFO or a device is what the user named, not a file to swap.
        if (const auto stream = standardStream(m_real)) {
            // Text still in stdio buffers must go out first, or it would appear after the bytes
            // written through the descriptor.
            std::fflush(nullptr);
            // A duplicate, so that closing it in commit leaves the program's own stream open.
            // Numbers start at 3 to keep clear of the standard descriptors.
            m_fd = ::fcntl(*stream, F_DUPFD_CLOEXEC, 3);
        } else {
            // Without O_CREAT, a name that has vanished meanwhile is an error. O_NOCTTY keeps a
            // terminal from becoming the controlling one.
            m_fd = ::open(m_real.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        }
        if (m_fd < 0)
            return Result<void>::failure("cannot open " + m_target.string() + ": " + std::strerror(errno));
        return Result<void>::success();
    }
    // The temporary file shares the target's folder because rename cannot cross file systems.
    const fs::path dir = m_real.has_parent_path() ? m_real.parent_path() : fs::path(".");
    m_temporary = (dir / ("." + m_real.filename().string() + std::string(kTemporaryMark) + "XXXXXX")).string();
    // mkstemp replaces the six X in the string itself, so m_temporary holds the real name
    // afterwards.
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0) {
        // No file was created, so discard must not find a name to unlink.
        m_temporary.clear();
        return Result<void>::failure("cannot save " + m_target.string() + ": no new file in " + dir.string() + ": " +
                                     std::strerror(errno));
    }
    return Result<void>::success();
}

Result<void> AtomicWriter::write(std::string_view bytes)
{
    if (m_fd < 0)
        return Result<void>::failure("cannot write " + m_target.string() + ": not open");
    if (!writeFully(m_fd, bytes)) {
        // Built before discard, whose system calls may change errno. The writer is closed
        // afterwards, so a later write or commit reports "not open".
        const std::string reason = "cannot write " + m_target.string() + ": " + std::strerror(errno);
        discard();
        return Result<void>::failure(reason);
    }
    return Result<void>::success();
}

// Owner and mode are set and the data flushed before the rename, so the new file appears under its
// final name complete. Up to the rename, a failure leaves the target as it was.
Result<void> AtomicWriter::commit(unsigned mode)
{
    if (m_fd < 0)
        return Result<void>::failure("cannot replace " + m_target.string() + ": not open");
    const auto fail = [this](const std::string& what) {
        const std::string reason = what + ": " + std::strerror(errno);
        discard();
        return Result<void>::failure(reason);
    };
    if (m_direct) {
        if (::close(std::exchange(m_fd, -1)) != 0)
            return Result<void>::failure("cannot close " + m_target.string() + ": " + std::strerror(errno));
        return Result<void>::success();
    }
    // Saved by root on the user's behalf, the file stays the user's.
    if (m_existing && ::geteuid() == 0 && (m_existing->st_uid != 0 || m_existing->st_gid != 0))
        (void)::fchown(m_fd, m_existing->st_uid, m_existing->st_gid);
    if (::fchmod(m_fd, m_existing ? keptMode(m_existing->st_mode, mode) : mode) != 0)
        return fail("cannot set the mode of " + m_temporary);
    // Without this flush, a crash after the rename could leave the final name with incomplete
    // content.
    if (::fsync(m_fd) != 0)
        return fail("cannot flush " + m_target.string());
    // The member is cleared before close, so that discard in the failure path does not close the
    // same number twice.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return fail("cannot close " + m_target.string());
    if (::rename(m_temporary.c_str(), m_real.c_str()) != 0)
        return fail("cannot replace " + m_target.string());
    // The temporary name no longer exists, so the destructor must not try to unlink it.
    m_temporary.clear();
    // The rename itself must reach the disk too.
    const fs::path dir = m_real.has_parent_path() ? m_real.parent_path() : fs::path(".");
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is no failure, since the target has already been replaced.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Result<void>::success();
}

// Can be called repeatedly: the descriptor and the name are reset, so a second call does nothing.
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
