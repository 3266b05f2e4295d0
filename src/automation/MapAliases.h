#pragma once

#include "storage/GuardedFile.h"
#include "storage/ObjectRecord.h"
#include "storage/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// A short name the admin types after the map-change hotkey, for the map it stands for.
struct MapAlias
{
    std::string alias;   // trimmed, lower case, unique in the list
    std::string doubled; // every character of the alias twice, as a hook that reports keys twice types it
    std::string map;     // sent to the server as entered

    bool operator==(const MapAlias&) const = default;
};

inline constexpr std::string_view kMapAliasFile = "mapaliases.dat";

// "dm" gives "ddmm".
std::string doubledText(std::string_view text);

// The aliases in the order they were added.
class MapAliases
{
public:
    enum class AddResult { Added, Double };

    const std::vector<MapAlias>& items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }

    // The alias field's text is trimmed and lowered; an alias that is already there is refused.
    AddResult add(std::string_view map, std::string_view aliasText);
    // Removes the alias at `index`; false when there is none.
    bool removeAt(std::size_t index);

    // mapaliases.dat: object records of the class "Tshortmapitem" (Pmapalias, Pmapalias2, Pmap). A
    // damaged file gives what was read before the damage, with the reason; it is first kept aside.
    // A file that could not be read, or was damaged and could not be copied, is not saved over.
    files::FileLoad load(const std::filesystem::path& file);
    Result<void> save(const std::filesystem::path& file) const;

    static const objrec::ObjectClass& objectClass();

private:
    std::vector<MapAlias> m_items;
    files::SaveGuard m_guard;
};

} // namespace korvix
