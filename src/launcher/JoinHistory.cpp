#include "JoinHistory.h"

#include "storage/AtomicFile.h"
#include "storage/SecretBox.h"
#include "storage/TextSplit.h"
#include "storage/Trace.h"

#include <algorithm>

namespace korvix {

namespace {

// The lines of a text file: LF or CR LF, a last line break ending the last line rather than
// starting an empty one. `unreadable` is set for a file that is there but cannot be read.
std::vector<std::string> readLines(const std::filesystem::path& path, bool& unreadable)
{
    const auto bytes = files::readAll(path);
    std::error_code ec;
    unreadable = !bytes && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (unreadable)
        trace::failure("JoinHistory", bytes.error() + "; the file is kept as it is");
    if (!bytes || bytes->empty())
        return {};
    std::vector<std::string> lines;
    for (std::string_view line : textLines(*bytes))
        lines.emplace_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace

JoinHistory JoinHistory::load(const std::filesystem::path& folder)
{
    JoinHistory history;
    history.m_names = readLines(folder / kNamesFile, history.m_namesUnreadable);
    const auto lines = readLines(folder / kPasswordsFile, history.m_passwordsUnreadable);
    // An older file in the clear is protected at once, each line in its place; lines under another
    // key stay as they are. Without a key the file stays until a save can protect it.
    std::vector<std::string> rewritten;
    bool plain = false;
    bool sealable = true;
    for (const auto& line : lines) {
        auto password = secret::unprotect(line);
        std::string kept = line;
        if (password.ok && !line.empty() && !secret::isProtected(line)) {
            plain = true;
            if (auto sealed = sealable ? secret::protect(password.value) : std::nullopt)
                kept = std::move(*sealed);
            else
                sealable = false;
        }
        rewritten.push_back(std::move(kept));
        if (password.ok)
            history.m_passwords.push_back(std::move(password.value));
    }
    if (plain && sealable) {
        if (auto saved = files::writeAtomically(folder / kPasswordsFile, joinLines(rewritten), 0600); !saved)
            trace::failure("JoinHistory", saved.error());
    }
    return history;
}

std::string JoinHistory::remember(std::vector<std::string>& list, std::string_view text)
{
    std::string entry(trimBlanks(text));
    std::erase(list, entry);
    list.push_back(entry);
    return entry;
}

std::string JoinHistory::rememberName(std::string_view name)
{
    return remember(m_names, name);
}

std::string JoinHistory::rememberPassword(std::string_view password)
{
    return remember(m_passwords, password);
}

Result<void> JoinHistory::save(const std::filesystem::path& folder) const
{
    std::vector<std::string> protectedLines;
    std::string failure;
    for (const auto& password : m_passwords) {
        std::string error;
        auto line = secret::protect(password, &error);
        if (!line) {
            failure = std::string(kPasswordsFile) + ": " + error;
            break;
        }
        protectedLines.push_back(std::move(*line));
    }
    if (failure.empty() && !m_passwordsUnreadable) {
        if (auto saved = files::writeAtomically(folder / kPasswordsFile, joinLines(protectedLines), 0600); !saved)
            failure = saved.error();
    }
    auto names =
        m_namesUnreadable ? Result<void>::success() : files::writeAtomically(folder / kNamesFile, joinLines(m_names));
    if (!failure.empty())
        return Result<void>::failure(failure);
    return names;
}

} // namespace korvix
