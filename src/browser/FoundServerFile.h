#pragma once

#include "browser/FoundServers.h"
#include "storage/GuardedFile.h"
#include "storage/ObjectRecord.h"
#include "storage/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvix {

inline constexpr std::string_view kFoundServerFile = "mservers.dat";

// mservers.dat: object records of the class "Tmserver" with the thirteen kept texts, each written only
// when it is not empty, in the order Pip, Pport, Phostname, Pmapname, Pclients, Pmaxclients, Pgametype,
// Ppure, Pmaxping, Pvoice, Ppswrd, Pland, Plandkurz. Reading takes them in any order and text tag.
const objrec::ObjectClass& foundServerClass();

struct FoundServersLoad
{
    std::vector<FoundServer> records; // what was read, also from a damaged file
    files::FileLoad file;
};

FoundServersLoad loadFoundServers(const std::filesystem::path& file);
// Replaces the file atomically.
Result<void> saveFoundServers(const std::filesystem::path& file, const std::vector<FoundServer>& records);

} // namespace korvix
