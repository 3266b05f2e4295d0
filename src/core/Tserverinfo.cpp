/*
 * Finds a variable's value by a caseless name comparison, scanning backwards so the last of
 * several equal names wins.
 */
#include "Tserverinfo.h"

#include <cctype>

namespace korvix {

std::string GetServerInfoValueFromName(const Tserverinfo& list, std::string_view name)
{
    const auto sameName = [name](const std::string& key) {
        if (key.size() != name.size())
            return false;
        for (std::size_t i = 0; i < key.size(); ++i) {
            // tolower needs a value in the unsigned char range, and a byte above 127 may be
            // negative as char.
            if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        }
        return true;
    };
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (sameName(it->key))
            return it->value;
    }
    return {};
}

} // namespace korvix
