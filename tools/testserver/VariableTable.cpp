/*
 * Keeps named text variables in a map whose ordering ignores ASCII letter case, so lookup,
 * uniqueness and sorted listing all follow one rule. An unforced set obeys the flags: it refuses
 * read-only variables and parks new values of latched ones until applyLatched moves them in.
 * define bypasses the flags and overwrites the whole entry.
 */
#include "VariableTable.h"

#include <algorithm>
#include <charconv>

namespace korvix::testserver {
namespace {

// Folds ASCII letters only, whatever the locale. Working on unsigned bytes puts values above 127
// after ASCII.
unsigned char lower(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// On an existing variable the current value is replaced too, and a pending latched one is dropped.
// The returned reference survives later insertions, since map nodes do not move.
Variable& VariableTable::define(std::string_view name, std::string_view value, unsigned flags, std::string_view domain)
{
    auto it = m_vars.find(name);
    if (it == m_vars.end())
        it = m_vars.emplace(std::string(name), Variable{}).first;
    Variable& v = it->second;
    v.name = std::string(name);
    v.value = std::string(value);
    v.resetValue = std::string(value);
    v.latchPending = false;
    v.latchedValue.clear();
    v.flags = flags;
    v.domain = std::string(domain);
    return v;
}

Variable* VariableTable::find(std::string_view name)
{
    const auto it = m_vars.find(name);
    return it == m_vars.end() ? nullptr : &it->second;
}

const Variable* VariableTable::find(std::string_view name) const
{
    const auto it = m_vars.find(name);
    return it == m_vars.end() ? nullptr : &it->second;
}

std::string VariableTable::value(std::string_view name) const
{
    const Variable* v = find(name);
    return v ? v->value : std::string();
}

// Skips leading spaces and stops at the first character that is no digit, so "20abc" gives 20. A
// number beyond the int range leaves result at 0.
int VariableTable::integer(std::string_view name) const
{
    const std::string text = value(name);
    int result = 0;
    const char* begin = text.data();
    while (begin != text.data() + text.size() && *begin == ' ')
        ++begin;
    std::from_chars(begin, text.data() + text.size(), result);
    return result;
}

VariableTable::SetResult VariableTable::set(std::string_view name, std::string_view value, unsigned createFlags,
                                            bool force)
{
    Variable* v = find(name);
    if (!v) {
        define(name, value, createFlags);
        return SetResult::Changed;
    }
    if (force) {
        v->value = std::string(value);
        v->latchPending = false;
        v->latchedValue.clear();
        return SetResult::Changed;
    }
    if (v->flags & ReadOnly)
        return SetResult::ReadOnly;
    if (v->flags & Latched) {
        // Compares with the pending value if there is one. With g_gametype at dm, setting sd is
        // latched, sd again is unchanged, and dm is latched in its place, so the next applyLatched
        // keeps dm.
        if (v->latchPending ? v->latchedValue == value : v->value == value)
            return SetResult::Unchanged;
        v->latchedValue = std::string(value);
        v->latchPending = true;
        return SetResult::LatchPending;
    }
    if (v->value == value)
        return SetResult::Unchanged;
    v->value = std::string(value);
    return SetResult::Changed;
}

void VariableTable::applyLatched()
{
    for (auto& [key, v] : m_vars) {
        if (v.latchPending) {
            v.value = v.latchedValue;
            v.latchedValue.clear();
            v.latchPending = false;
        }
    }
}

// The pointers refer into the table and must not outlive it.
std::vector<const Variable*> VariableTable::sorted() const
{
    std::vector<const Variable*> out;
    out.reserve(m_vars.size());
    for (const auto& [key, v] : m_vars)
        out.push_back(&v);
    return out;
}

} // namespace korvix::testserver
