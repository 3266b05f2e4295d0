/*
 * Converts record texts to typed JSON values: guid shares number and so accepts just what
 * decimalInt does, while flag compares exactly, so "01" is false.
 */
#include "JsonFields.h"

#include "storage/Numbers.h"
#include "storage/TextCase.h"

namespace korvix::cli::json {

nlohmann::json number(std::string_view text)
{
    const auto value = decimalInt(text);
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json guid(std::string_view text)
{
    return number(text);
}

bool flag(std::string_view text)
{
    return text == "1";
}

std::string countryCode(std::string_view code)
{
    return asciiUpper(std::string(code));
}

} // namespace korvix::cli::json
