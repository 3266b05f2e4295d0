// Arbitrary bytes as a variable or mod list ("name;description" lines): every entry comes from one
// non-empty line, names and descriptions hold no separator or line break and no outer blanks.
#include "core/ServerOptionLists.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool clean(std::string_view text, bool allowSemicolon)
{
    if (text.find('\n') != std::string_view::npos || (!allowSemicolon && text.find(';') != std::string_view::npos))
        return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = korvix::parseVariableList(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (entries.size() > lines)
        std::abort();
    for (const auto& entry : entries) {
        if (!clean(entry.name, false) || !clean(entry.description, false) || !entry.value.empty())
            std::abort();
    }
    return 0;
}
