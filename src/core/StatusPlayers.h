#pragma once

#include <string>
#include <vector>

namespace korvix {

// One player line of the status reply.
struct StatusPlayer
{
    std::string name; // colour codes kept
    int ping = 0;     // 999 when the reply's field is not a number
    int score = 0;
};

using StatusPlayers = std::vector<StatusPlayer>;

} // namespace korvix
