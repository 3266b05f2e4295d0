#pragma once

#include <QString>

namespace korvix::WebLinks {

// The program's pages on the web, in one place for the menu and the about box.
inline QString helpPage()
{
    return QStringLiteral("https://github.com/korvix2/korvix2/wiki");
}

inline QString supportForum()
{
    return QStringLiteral("https://github.com/korvix2/korvix2/discussions");
}

inline QString downloadPage()
{
    return QStringLiteral("https://github.com/korvix2/korvix2/releases");
}

// The IP-to-country table is DB-IP's under CC BY 4.0, which asks for this link wherever it is used.
inline QString dbIpPage()
{
    return QStringLiteral("https://db-ip.com");
}

// Pages about the add-ons the server pages control.
inline QString punkbusterHome()
{
    return QStringLiteral("https://www.evenbalance.com/");
}

inline QString punkbusterServerGuide()
{
    return QStringLiteral("https://en.wikipedia.org/wiki/PunkBuster");
}

inline QString pamMod()
{
    return QStringLiteral("https://www.moddb.com/search?q=PAM+mod");
}

} // namespace korvix::WebLinks
