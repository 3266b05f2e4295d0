#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/wait.h>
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

// Runs `scenario` in a child process that, when the tests run as root, becomes the user "nobody" first:
// only then do file permissions hold as they do for a desktop user. Returns the scenario's failure
// text, empty when it passed.
inline std::string runWithoutPrivileges(const std::function<std::string()>& scenario)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            result = "cannot become nobody";
        else
            result = scenario();
        [[maybe_unused]] const auto n = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the scenario's process ended abnormally: " + result;
    return result;
}

} // namespace korvix::test
