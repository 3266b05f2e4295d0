/*
 * Decides from a file's last load whether it may be overwritten: readGuarded() sorts it into
 * missing, unreadable or loaded, markDamaged() lowers that when the bytes turn out bad, and
 * afterLoad() turns the outcome into the path that allowSave() refuses.
 */
#include "GuardedFile.h"

#include "storage/AtomicFile.h"

#include <system_error>

namespace korvix::files {
namespace fs = std::filesystem;

std::optional<std::string> readGuarded(const fs::path& file, FileLoad& load)
{
    load = {};
    std::error_code ec;
    // An error from exists() goes on to the read, since Missing would let a later save overwrite a
    // file that may be there.
    if (!fs::exists(file, ec) && !ec)
        return std::nullopt;
    auto bytes = readAll(file);
    if (!bytes) {
        load.state = FileLoad::State::Unreadable;
        load.error = bytes.error().empty() ? "cannot read " + file.string() + ": " + ec.message() : bytes.error();
        return std::nullopt;
    }
    load.state = FileLoad::State::Loaded;
    return std::move(bytes.value());
}

void markDamaged(const fs::path& file, std::string error, FileLoad& load)
{
    load.state = FileLoad::State::Damaged;
    load.error = std::move(error);
    load.damagedCopy.reset();
    if (auto copy = keepDamagedCopy(file))
        load.damagedCopy = *copy;
    else
        load.error += "; no copy could be kept (" + copy.error() + ")";
}

void SaveGuard::afterLoad(const fs::path& file, const FileLoad& load)
{
    m_protected = load.keepFile() ? file : fs::path();
}

bool SaveGuard::protects(const fs::path& file) const
{
    std::error_code ec;
    // equivalent() catches a link or another spelling of the path; on an error it gives false.
    return !m_protected.empty() && (m_protected == file || fs::equivalent(m_protected, file, ec));
}

Result<void> SaveGuard::allowSave(const fs::path& file) const
{
    if (protects(file))
        return Result<void>::failure("not saved: " + file.string() + " could not be read and has no copy yet");
    return {};
}

} // namespace korvix::files
