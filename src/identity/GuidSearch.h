#pragma once

#include "identity/GuidDatabase.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// The search of the GUID database window. A record matches when its name's plain form contains the
// search text's plain form, letter case aside, or else when its GUID's decimal text contains the search
// text as typed. The plain form drops every "^" and every digit, so colour codes and the digits in
// names play no part. An empty text, in either form, matches nothing that way.
class GuidSearch
{
public:
    explicit GuidSearch(std::string_view text);

    bool matches(const GuidRecord& record) const;
    // The matching records, in order.
    std::vector<GuidRecord> filter(const std::vector<GuidRecord>& records) const;

    // Without "^" and digits, upper case (Windows-1252).
    static std::string plainUpper(std::string_view text);

private:
    std::string m_text;
    std::string m_plainUpper;
};

} // namespace korvix
