#pragma once

#include <string>

namespace korvix {

// The game paths an installation registered; each empty when the game is not installed.
struct RegistryDefaults
{
    std::string cod1;   // Call of Duty multiplayer executable
    std::string cod1uo; // United Offensive multiplayer executable
    std::string cod2;   // Call of Duty 2 multiplayer executable
};

} // namespace korvix
