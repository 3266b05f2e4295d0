/*
 * Forks the test process, points the child's stdout and stderr at two temporary files and replaces
 * the child with the CLI binary. The parent waits for it to end, then reads the files into a
 * CliRun and deletes them. Files instead of pipes let the parent wait first and read later, as no
 * full pipe can block the child.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvix::test {

struct CliRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs korvix2-cli as a separate process, as a script would, with extra environment entries.
inline CliRun runCli(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    // Both names are built before the fork so that parent and child agree on them; calls in one
    // process share them and must not overlap.
    const std::filesystem::path outFile =
        std::filesystem::temp_directory_path() / ("kx2cli-out-" + std::to_string(::getpid()));
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("kx2cli-err-" + std::to_string(::getpid()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::freopen(outFile.c_str(), "w", stdout);
        std::freopen(errFile.c_str(), "w", stderr);
        std::vector<char*> argv;
        std::string exe = KORVIX2_CLI;
        argv.push_back(exe.data());
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    CliRun run;
    // A child killed by signal 11 gives 128 + 11 = 139, while a failed execv gives 127.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return run;
}

} // namespace korvix::test
