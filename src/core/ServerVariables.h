#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// One server variable of the status reply, as the server sent it.
struct ServerVariable
{
    std::string key;
    std::string value;
};

// The server's variables in reply order.
using ServerVariables = std::vector<ServerVariable>;

// The value of the variable named `name` (letter case ignored); the last match wins; empty when none.
std::string serverVariable(const ServerVariables& list, std::string_view name);

} // namespace korvix
