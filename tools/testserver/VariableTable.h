#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::testserver {

// Case-insensitive byte order, as the games compare variable names (Q_stricmp): "_" sorts before
// letters, so "g_gametype" comes before "gamename" and "sv_maxclients" before "sv_maxPing".
struct NoCaseLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool equalsNoCase(std::string_view a, std::string_view b);

enum VariableFlag : unsigned {
    ServerInfo = 1u << 0, // part of the getstatus info string
    Latched = 1u << 1,    // a new value waits for the next map
    ReadOnly = 1u << 2,
};

struct Variable
{
    std::string name; // as registered; queries print this spelling
    std::string value;
    std::string resetValue; // the "default" of a query
    std::string latchedValue;
    bool latchPending = false;
    unsigned flags = 0;
    std::string domain; // CoD2 prints it under a query; empty: "Domain is any text"
};

// The server's variables, looked up without regard to letter case.
class VariableTable
{
public:
    enum class SetResult { Changed, Unchanged, ReadOnly, LatchPending };

    // Registers a variable with its default, or changes the flags and default of an existing one.
    Variable& define(std::string_view name, std::string_view value, unsigned flags = 0, std::string_view domain = {});

    Variable* find(std::string_view name);
    const Variable* find(std::string_view name) const;
    std::string value(std::string_view name) const; // empty when absent
    int integer(std::string_view name) const;       // 0 when absent or not a number

    // The console's set: creates an unknown variable (with `createFlags`), honours read-only and
    // latched variables. `force` sets read-only and latched ones at once, as the engine does for itself.
    SetResult set(std::string_view name, std::string_view value, unsigned createFlags = 0, bool force = false);
    void applyLatched();

    // All variables in case-insensitive name order.
    std::vector<const Variable*> sorted() const;

private:
    std::map<std::string, Variable, NoCaseLess> m_vars;
};

} // namespace korvix::testserver
