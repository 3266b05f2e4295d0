/*
 * Searches the variables from the back, so the first hit is the last of any duplicates.
 */
#include "ServerVariables.h"
#include "storage/TextCase.h"

namespace korvix {

std::string serverVariable(const ServerVariables& list, std::string_view name)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (equalsNoCase(it->key, name))
            return it->value;
    }
    return {};
}

} // namespace korvix
