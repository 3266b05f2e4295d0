/*
 * Prepares the search text once in two forms, as typed for GUIDs and reduced for names, and
 * reduces each record's name in the same way when comparing.
 */
#include "GuidSearch.h"

#include "storage/Cp1252.h"

namespace korvix {

GuidSearch::GuidSearch(std::string_view text) : m_text(text), m_plainUpper(plainUpper(text))
{
}

std::string GuidSearch::plainUpper(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (c != '^' && !(c >= '0' && c <= '9'))
            plain += c;
    }
    return cp1252::toUpper(plain);
}

bool GuidSearch::matches(const GuidRecord& record) const
{
    // The emptiness test is needed because an empty text is found in every string. Searching "123"
    // leaves no plain form, so only GUIDs can match.
    if (!m_plainUpper.empty() && plainUpper(record.name).find(m_plainUpper) != std::string::npos)
        return true;
    return !m_text.empty() && std::to_string(record.guid).find(m_text) != std::string::npos;
}

std::vector<GuidRecord> GuidSearch::filter(const std::vector<GuidRecord>& records) const
{
    std::vector<GuidRecord> found;
    for (const auto& r : records) {
        if (matches(r))
            found.push_back(r);
    }
    return found;
}

} // namespace korvix
