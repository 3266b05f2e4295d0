#include "CliContext.h"

#include "storage/Cp1252.h"

#include <iostream>

namespace korvix::cli {

void CliContext::printJson(const nlohmann::json& document)
{
    std::cout << document.dump(2) << '\n';
}

std::string CliContext::utf8(std::string_view text)
{
    return cp1252::toUtf8(text);
}

} // namespace korvix::cli
