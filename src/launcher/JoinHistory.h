#pragma once

#include "storage/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// The launcher's name and password histories, oldest first: names.txt holds one name per line;
// passes.txt one password per line, each protected for the current user. A plain line of an older
// passes.txt is read as it stands, and the file is protected at once.
class JoinHistory
{
public:
    static constexpr std::string_view kNamesFile = "names.txt";
    static constexpr std::string_view kPasswordsFile = "passes.txt";

    // Missing files leave a history empty. A protected password this user's key cannot open is left
    // out, and so is not written back. A file that exists but cannot be read is never written over.
    static JoinHistory load(const std::filesystem::path& folder);

    const std::vector<std::string>& names() const { return m_names; }
    const std::vector<std::string>& passwords() const { return m_passwords; }

    // The trimmed text moves to the end of its history (every equal entry removed first, letter case
    // counting); gives the trimmed text.
    std::string rememberName(std::string_view name);
    std::string rememberPassword(std::string_view password);

    // Writes both files, each replaced as a whole. passes.txt is written only when every password could
    // be protected; it is never written in the clear.
    Result<void> save(const std::filesystem::path& folder) const;

    // One entry moved to the end of `list` as described above.
    static std::string remember(std::vector<std::string>& list, std::string_view text);

    // Whether names.txt or passes.txt existed but could not be read (and so is kept as it is).
    bool namesUnreadable() const { return m_namesUnreadable; }
    bool passwordsUnreadable() const { return m_passwordsUnreadable; }

private:
    std::vector<std::string> m_names;
    std::vector<std::string> m_passwords;
    bool m_namesUnreadable = false;
    bool m_passwordsUnreadable = false;
};

} // namespace korvix
