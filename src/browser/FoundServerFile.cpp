/*
 * Loads and saves found servers as object records, moving thirteen text fields of each one. kProps
 * names the properties and keptFields gives the matching members; loading and saving pair the two
 * by index, so a change to one needs the same change at the same place in the other. A loaded
 * record starts out default, so the fields that are not kept, such as protocol, mod and ping, come
 * back empty.
 */
#include "FoundServerFile.h"

#include "storage/AtomicFile.h"

#include <array>
#include <system_error>

namespace korvix {

namespace {

using objrec::PropDef;
using objrec::PropKind;

constexpr std::array<PropDef, 13> kProps{{
    {"Pip", PropKind::Text},
    {"Pport", PropKind::Text},
    {"Phostname", PropKind::Text},
    {"Pmapname", PropKind::Text},
    {"Pclients", PropKind::Text},
    {"Pmaxclients", PropKind::Text},
    {"Pgametype", PropKind::Text},
    {"Ppure", PropKind::Text},
    {"Pmaxping", PropKind::Text},
    {"Pvoice", PropKind::Text},
    {"Ppswrd", PropKind::Text},
    {"Pland", PropKind::Text},
    {"Plandkurz", PropKind::Text},
}};

// The kept fields of a record, in the file's order.
std::array<std::string*, 13> keptFields(FoundServer& r)
{
    return {&r.ip,   &r.port,    &r.hostname, &r.mapname, &r.clients, &r.maxclients, &r.gametype,
            &r.pure, &r.maxping, &r.voice,    &r.pswrd,   &r.country, &r.countryCode};
}

} // namespace

const objrec::ObjectClass& foundServerClass()
{
    static const objrec::ObjectClass cls{"Tmserver", kProps};
    return cls;
}

FoundServersLoad loadFoundServers(const std::filesystem::path& file)
{
    FoundServersLoad result;
    const auto bytes = files::readGuarded(file, result.file);
    if (!bytes)
        return result;
    const objrec::ReadResult read = objrec::readFile(*bytes, foundServerClass());
    for (const auto& values : read.objects) {
        FoundServer record;
        const auto fields = keptFields(record);
        // A property the file lacks leaves its field empty. The second bound covers a value row
        // shorter than the field list.
        for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
            if (values[i] && std::holds_alternative<std::string>(*values[i]))
                *fields[i] = std::get<std::string>(*values[i]);
        }
        result.records.push_back(std::move(record));
    }
    // Checked after the loop, so the records read from a damaged file are still returned.
    if (!read.ok)
        files::markDamaged(file, file.filename().string() + ": " + read.error, result.file);
    return result;
}

Result<void> saveFoundServers(const std::filesystem::path& file, const std::vector<FoundServer>& records)
{
    std::vector<std::vector<objrec::PropValue>> objects;
    objects.reserve(records.size());
    // Copied, because keptFields hands out pointers to non-const members and the caller's records
    // are const.
    for (FoundServer record : records) {
        std::vector<objrec::PropValue> values;
        for (const std::string* field : keptFields(record))
            values.emplace_back(*field);
        objects.push_back(std::move(values));
    }
    return files::writeAtomically(file, objrec::writeFile(foundServerClass(), objects));
}

} // namespace korvix
