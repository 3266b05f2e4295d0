#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unistd.h>

namespace korvix::test {

// A fresh folder per test, removed afterwards. The user's secret key is kept inside it too, so
// tests never touch the real configuration.
class TempDir
{
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvix2-test-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
        ::setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Bytes written as numbers, for exact file and datagram layouts.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// A length-prefixed name as in object records.
inline std::string shortString(std::string_view s)
{
    return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

} // namespace korvix::test
