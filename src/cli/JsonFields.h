#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// One field, one JSON type in every command: numbers as numbers, flags as booleans, country codes in
// upper case. A text that holds no value of the field's type becomes null, never a string.
namespace korvix::cli::json {

// A decimal number, or null for an empty or other text.
nlohmann::json number(std::string_view text);
// A GUID as a number; null where there is none.
nlohmann::json guid(std::string_view text);
// "1" is true; any other text false.
bool flag(std::string_view text);
// "DE" for "de" or "De".
std::string countryCode(std::string_view code);

} // namespace korvix::cli::json
