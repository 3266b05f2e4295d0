#pragma once

#include "Edition.h"
#include "ServerConfig.h"
#include "VariableTable.h"

#include <string>
#include <vector>

namespace korvix::testserver {

// Map names of the edition's stock archives ("mp_toujane", ...), in archive order.
const std::vector<std::string>& stockMaps(Edition edition);
// Gametypes the edition's stock scripts know ("dm", "tdm", "sd", ...).
const std::vector<std::string>& stockGametypes(Edition edition);

// The game folder as a dir listing sees it: map files (and their companions) in maps/mp, config
// files in the base folder with the commands exec runs.
std::vector<GameFile> stockFiles(Edition edition);

// The variables a freshly started dedicated server of the edition has, with their defaults, flags
// and (CoD2) domains. `protocol` fills protocol and shortversion.
void defineStockVariables(VariableTable& table, Edition edition, int protocol);

// "gametype tdm map mp_toujane map mp_carentan gametype sd map mp_dawnville ..." from stock maps.
std::string stockMapRotation(Edition edition);

} // namespace korvix::testserver
