#pragma once

#include <string>
#include <vector>

namespace korvix {

// One player line of the status reply.
struct Tplayerinfoitem
{
    std::string name; // colour codes kept
    int ping = 0;     // 999 when the reply's field is not a number
    int score = 0;
};

using Tplayerinfo = std::vector<Tplayerinfoitem>;

} // namespace korvix
