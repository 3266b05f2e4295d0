/*
 * Holds what differs between the three editions as plain functions without shared state. The names
 * that editionName gives are read back by editionFromName, which also takes two aliases and is
 * case-sensitive.
 */
#include "Edition.h"

namespace korvix::testserver {

std::string_view editionName(Edition edition)
{
    switch (edition) {
    case Edition::Cod1:
        return "cod1";
    case Edition::UnitedOffensive:
        return "uo";
    case Edition::Cod2:
        return "cod2";
    }
    // Reached only by a value outside the enumerators, which is treated as Cod2 here and in the
    // other switches over the edition.
    return "cod2";
}

std::optional<Edition> editionFromName(std::string_view name)
{
    if (name == "cod1" || name == "cod")
        return Edition::Cod1;
    if (name == "uo" || name == "coduo")
        return Edition::UnitedOffensive;
    if (name == "cod2")
        return Edition::Cod2;
    return std::nullopt;
}

int defaultProtocol(Edition edition)
{
    switch (edition) {
    case Edition::Cod1:
        return 6;
    case Edition::UnitedOffensive:
        return 22;
    case Edition::Cod2:
        return 118;
    }
    return 118;
}

std::string_view shortVersion(Edition edition, int protocol)
{
    switch (protocol) {
    case 5:
        return "1.4";
    case 6:
        return "1.5";
    case 21:
        return "1.41";
    case 22:
        return "1.51";
    case 115:
        return "1.0";
    case 117:
        return "1.2";
    case 118:
        return "1.3";
    default:
        // An unknown protocol falls back to the edition's default; 6, 22 and 118 each have a case
        // above, so this recurses only once. Protocol 7 with Cod1 gives 1.5.
        return shortVersion(edition, defaultProtocol(edition));
    }
}

std::string_view gameName(Edition edition)
{
    switch (edition) {
    case Edition::Cod1:
        return "Call of Duty";
    case Edition::UnitedOffensive:
        return "CoD:United Offensive";
    case Edition::Cod2:
        return "Call of Duty 2";
    }
    return "Call of Duty 2";
}

std::size_t defaultPrintChunkSize(Edition edition)
{
    // 1008 for Cod2 and 16368 for the other two.
    return edition == Edition::Cod2 ? 1024 - 16 : 16384 - 16;
}

std::string_view mapExtension(Edition edition)
{
    return edition == Edition::Cod2 ? ".d3dbsp" : ".bsp";
}

std::string_view rconPasswordVariable(Edition edition)
{
    return edition == Edition::Cod2 ? "rcon_password" : "rconpassword";
}

} // namespace korvix::testserver
