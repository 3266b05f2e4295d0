/*
 * Keeps the list of map aliases and moves it to and from its object record file. Adding an alias
 * normalises it and stores the doubled form beside it, so later lookups can compare either form
 * directly. Loading and saving share a guard: load() records the outcome in it, and save() asks it
 * before writing.
 */
#include "MapAliases.h"

#include "storage/AtomicFile.h"
#include "storage/TextCase.h"
#include "storage/TextSplit.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace korvix {

namespace {

using objrec::PropDef;
using objrec::PropKind;

// The order is part of the format: load() reads the values by position and save() writes alias,
// doubled form and map in this same order.
constexpr std::array<PropDef, 3> kProps{{
    {"Pmapalias", PropKind::Text},
    {"Pmapalias2", PropKind::Text},
    {"Pmap", PropKind::Text},
}};

// A value that is absent or not text becomes an empty string, so an incomplete record still gives
// an entry.
std::string textOf(const std::optional<objrec::PropValue>& value)
{
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : std::string();
}

} // namespace

std::string doubledText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text)
        out.append(2, c);
    return out;
}

const objrec::ObjectClass& MapAliases::objectClass()
{
    static const objrec::ObjectClass cls{"Tshortmapitem", kProps};
    return cls;
}

MapAliases::AddResult MapAliases::add(std::string_view map, std::string_view aliasText)
{
    // Normalised before the comparison, so " DM " is stored as "dm" and a later "dm" is refused.
    // Only aliases are compared; one map may have several.
    const std::string alias = asciiLower(std::string(trimBlanks(aliasText)));
    if (std::any_of(m_items.begin(), m_items.end(), [&](const MapAlias& a) { return a.alias == alias; }))
        return AddResult::Double;
    m_items.push_back({alias, doubledText(alias), std::string(map)});
    return AddResult::Added;
}

bool MapAliases::removeAt(std::size_t index)
{
    if (index >= m_items.size())
        return false;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

files::FileLoad MapAliases::load(const std::filesystem::path& file)
{
    files::FileLoad result;
    // Cleared before the read, so a file that cannot be read leaves an empty list rather than the
    // previous one.
    m_items.clear();
    const auto bytes = files::readGuarded(file, result);
    if (bytes) {
        const objrec::ReadResult read = objrec::readFile(*bytes, objectClass());
        // Entries are taken as stored, without the trimming, lowering and duplicate check of
        // add().
        for (const auto& values : read.objects)
            m_items.push_back({textOf(values[0]), textOf(values[1]), textOf(values[2])});
        if (!read.ok)
            files::markDamaged(file, file.filename().string() + ": " + read.error, result);
    }
    // Runs after every outcome, because save() relies on what the guard learned here.
    m_guard.afterLoad(file, result);
    return result;
}

Result<void> MapAliases::save(const std::filesystem::path& file) const
{
    std::vector<std::vector<objrec::PropValue>> objects;
    if (auto allowed = m_guard.allowSave(file); !allowed)
        return allowed;
    for (const auto& item : m_items)
        objects.push_back({item.alias, item.doubled, item.map});
    return files::writeAtomically(file, objrec::writeFile(objectClass(), objects));
}

} // namespace korvix
