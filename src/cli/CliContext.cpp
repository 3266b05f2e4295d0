/*
 * Gives the commands their common input and output handling: finding the data folder, printing
 * JSON on stdout, reading text arguments and converting between UTF-8 and the games' Windows-1252.
 * Bad input is reported by throwing CliExit with a code and a message, so a caller that gets a
 * value back need not check it again. The addDecimalOption functions put decimal() behind a CLI11
 * option and turn its CliExit into that library's own error.
 */
#include "CliContext.h"

#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>

namespace korvix::cli {

DataFolder CliContext::readingFolder() const
{
    const DataFolder folder = dataFolder();
    std::error_code ec;
    // Only a folder named by the user is checked. The error_code overload makes a path that cannot
    // be examined count as no folder instead of throwing.
    if (dataDirOption && !std::filesystem::is_directory(folder.dir(), ec))
        throw CliExit{ExitUsage, "--data-dir " + folder.dir().string() + " is no folder"};
    return folder;
}

void CliContext::printJson(const nlohmann::json& document)
{
    // A file name need not be UTF-8; such bytes are shown replaced rather than ending the command.
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void CliContext::printJsonLine(const nlohmann::json& document)
{
    // Flushed after each document, so that a program reading from a pipe sees it as soon as it is
    // written.
    std::cout << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

std::string CliContext::readPasswordFile(const std::string& path)
{
    const auto content = files::readAll(path);
    if (!content)
        throw CliExit{ExitFailure, "cannot read the password file: " + content.error()};
    // Without a line feed, find gives npos and the whole file is the line. "abc\r\n" gives "abc";
    // blanks are kept as part of the password.
    std::string password = content->substr(0, content->find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw CliExit{ExitUsage, "the password file " + path + " has no password on its first line"};
    return password;
}

std::string CliContext::utf8(std::string_view text)
{
    return cp1252::toUtf8(text);
}

std::string CliContext::gameText(std::string_view utf8, std::string_view what)
{
    char32_t refused = 0;
    auto text = cp1252::fromUtf8Exact(utf8, &refused);
    if (text)
        return std::move(*text);
    if (refused == 0xFFFD)
        throw CliExit{ExitUsage, std::string(what) + " is not UTF-8 text"};
    char code[16];
    // At least four digits are written, so 0x3A9 reads U+03A9 and 0x1F600 reads U+1F600.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refused));
    throw CliExit{ExitUsage, std::string(what) + " holds " + code +
                                 ", which the games' text (Windows-1252) cannot hold; nothing was sent"};
}

std::string CliContext::argumentText(const std::string& argument)
{
    if (argument != "-")
        return argument;
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The order matters: "a\r\n" loses both characters, while "a\n\n" loses only the last one.
    if (text.ends_with('\n'))
        text.pop_back();
    if (text.ends_with('\r'))
        text.pop_back();
    return text;
}

long long CliContext::decimal(std::string_view text, std::string_view what, long long min, long long max)
{
    long long value = 0;
    // Text of more than 18 characters is refused even when leading zeros keep its value small.
    bool ok = !text.empty() && text.size() <= 18;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!ok || value < min || value > max)
        throw CliExit{ExitUsage, std::string(what) + " must be a decimal number from " + std::to_string(min) + " to " +
                                     std::to_string(max) + ", got \"" + std::string(text) + "\""};
    return value;
}

CLI::Option* addDecimalOption(CLI::App* cmd, const std::string& name, std::function<void(long long)> take,
                              long long min, long long max, const std::string& description)
{
    return cmd
        ->add_option_function<std::string>(
            name,
            [take = std::move(take), name, min, max](const std::string& text) {
        try {
            // This runs while CLI11 is parsing, so the failure is rethrown as a parse error of
            // that library. A CliExit thrown by `take` is converted too.
            take(CliContext::decimal(text, name, min, max));
        } catch (const CliExit& e) {
            throw CLI::ValidationError(e.message);
        }
            },
            description)
        ->type_name("N");
}

CLI::Option* addDecimalOption(CLI::App* cmd, const std::string& name, int& target, long long min, long long max,
                              const std::string& description)
{
    // The target must outlive the parsing, and min and max must lie within int, since the value is
    // narrowed without a further check.
    return addDecimalOption(
        cmd, name, [&target](long long value) { target = static_cast<int>(value); }, min, max, description);
}

} // namespace korvix::cli
