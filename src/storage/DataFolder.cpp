/*
 * Chooses the data folder and the share folder from options, environment and the executable's
 * place, then builds paths from the two. The choosing functions only compute paths; ensureExists()
 * is what makes the data folder, and it has to succeed before seedLanguageFiles() can copy
 * anything into it.
 */
#include "DataFolder.h"

#include "AtomicFile.h"
#include "Trace.h"
#include "TraceWords.h"

#include <cstdlib>

namespace korvix {
namespace fs = std::filesystem;

DataFolder::DataFolder(fs::path dataDir, fs::path shareDir) : m_dir(std::move(dataDir)), m_share(std::move(shareDir))
{
}

// The first source that is set and not empty wins. An empty option or variable counts as unset,
// and without HOME the path starts at the current folder.
fs::path DataFolder::resolveDataDir(const std::optional<std::string>& option)
{
    if (option && !option->empty())
        return fs::absolute(*option);
    if (const char* env = std::getenv("KORVIX2_DATA_DIR"); env && *env)
        return fs::absolute(env);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "Korvix2";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "Korvix2";
}

fs::path DataFolder::defaultShareDir()
{
    if (const char* env = std::getenv("KORVIX2_SHARE_DIR"); env && *env)
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // The link read from /proc/self/exe has its symlinks resolved, so the build folder is resolved
    // too; otherwise the comparison by text below could miss.
    const fs::path buildDir = fs::weakly_canonical(KORVIX2_BUILD_DIR, ec);
    if (!exe.empty() && !buildDir.empty()) {
        const auto rel = exe.lexically_relative(buildDir);
        // A first part of ".." means the executable lies outside: for a build folder /b,
        // /b/bin/app gives bin/app, while /usr/app gives ../usr/app.
        if (!rel.empty() && *rel.begin() != "..")
            return KORVIX2_SOURCE_DATA_DIR;
    }
    if (!exe.empty()) {
        // Looking relative to the executable finds the share folder of an installation that was
        // moved as a whole; the fixed install path is the last resort.
        if (const fs::path beside = (exe.parent_path() / KORVIX2_SHARE_RELATIVE).lexically_normal();
            fs::is_directory(beside, ec))
            return beside;
    }
    return KORVIX2_INSTALL_DATA_DIR;
}

DataFolder DataFolder::fromOption(const std::optional<std::string>& option)
{
    return DataFolder(resolveDataDir(option), defaultShareDir());
}

fs::path DataFolder::shipped(std::string_view name) const
{
    std::error_code ec;
    const fs::path own = m_dir / name;
    if (fs::exists(own, ec))
        return own;
    // Returned without a check, so the caller must expect that nothing exists there.
    return m_share / name;
}

bool DataFolder::ensureExists(std::string* error) const
{
    std::error_code ec;
    fs::create_directories(m_dir, ec);
    if (ec || !fs::is_directory(m_dir)) {
        if (error)
            *error = "cannot create the data folder " + m_dir.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

void DataFolder::seedLanguageFiles() const
{
    std::error_code ec;
    // With the error code given, a share folder that cannot be opened yields an empty loop instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator(m_share, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".ml")
            continue;
        const fs::path target = m_dir / entry.path().filename();
        if (fs::exists(target, ec))
            continue;
        auto bytes = files::readAll(entry.path());
        const auto written = bytes ? files::writeAtomically(target, *bytes) : Result<void>::failure(bytes.error());
        // A failed copy is only traced, and the loop goes on with the next file.
        if (!written)
            trace::failure(trace::words::kStart, written.error());
    }
}

} // namespace korvix
