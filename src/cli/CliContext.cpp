#include "CliContext.h"

#include "storage/AtomicFile.h"
#include "storage/Cp1252.h"

#include <iostream>

namespace korvix::cli {

void CliContext::printJson(const nlohmann::json& document)
{
    // A file name need not be UTF-8; such bytes are shown replaced rather than ending the command.
    std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::string CliContext::readPasswordFile(const std::string& path)
{
    const auto content = files::readAll(path);
    if (!content)
        throw CliExit{ExitFailure, "cannot read the password file: " + content.error()};
    std::string password = content->substr(0, content->find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

std::string CliContext::utf8(std::string_view text)
{
    return cp1252::toUtf8(text);
}

} // namespace korvix::cli
