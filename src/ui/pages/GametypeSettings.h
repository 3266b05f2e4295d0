#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvix {

// The nine stock gametypes of the gametype page, in tab order, and the limits an admin changes for
// each. The box and label names are the design's component names: language files find them by name.
struct GametypeVariable
{
    int tab;                 // 0 DM … 8 RE
    const char* variable;    // e.g. "scr_dm_scorelimit"
    const char* box;         // design name of the value box, e.g. "Edit2"
    const char* description; // German description beside the box
    const char* secondLine;  // a second description line below, or null
    bool quoteFollowsName;   // the set line has no blank between the name and the quote
};

struct GametypeTab
{
    const char* caption;     // with two blanks each side, e.g. "  DM  "
    const char* gametype;    // the server's g_gametype that selects the tab, e.g. "dm"
    const char* sheet;       // design name of the tab, e.g. "TabSheet8"
    const char* queryButton; // design name of the tab's query button, e.g. "SpeedButton5"
};

std::span<const GametypeTab> gametypeTabs();
// Every variable, grouped by tab, each tab's in the order its query reads them.
std::span<const GametypeVariable> gametypeVariables();

// The index of the tab for a server's g_gametype, or -1 for any other text (exact match only).
int gametypeTabIndex(std::string_view gametype);
// The line that sets a variable to the text of its box, sent unchanged in double quotes.
std::string gametypeSetLine(const GametypeVariable& variable, std::string_view value);
// The line that switches the server to a tab's gametype: the caption in lower case, blanks kept.
std::string gametypeChangeLine(std::string_view caption);

} // namespace korvix
