#include "RuntimeTexts.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvix::runtime {

namespace {

const std::array<QString, kCount>& builtInTexts()
{
    static const std::array<QString, kCount> texts{
        u"Info"_s,          // strarr0: server grid heading, column 0
        u"Servername"_s,    // strarr1: server grid heading, column 1
        u"Ping"_s,          // strarr2: server grid heading, column 2
        u"Karte/Modus"_s,   // strarr3: server grid heading, column 3
        u"Spieler"_s,       // strarr4: server grid heading, column 4
        u"Host:Port"_s,     // strarr5: server grid heading, column 5
        u"Hostinfo"_s,      // strarr6: server grid heading, column 6
        u"Variable"_s,      // strarr7: info grid heading, column 0
        u"Inhalt"_s,        // strarr8: info grid heading, column 1
        u"Name"_s,          // strarr9: player grid heading, column 0
        u"Ping"_s,          // strarr10: player grid heading, column 1
        u"Punkte"_s,        // strarr11: player grid heading, column 2
        u"GUID"_s,          // strarr12: player grid heading, column 3
        u"AliasName"_s,     // strarr13: player grid heading, column 4
        u"IP"_s,            // strarr14: player grid heading, column 5
        u"Hostinfo"_s,      // strarr15: player grid heading, column 6
        u"Variable"_s,      // strarr16: variables grids heading, name column
        u"Wert"_s,          // strarr17: variables grids heading, value column
        u"Beschreibung"_s,  // strarr18: variables and commands grids heading, description column
        u"Serveradresse"_s, // strarr19: browser grid heading
        u"Servername"_s,    // strarr20: browser grid heading
        u"Map/Typ"_s,       // strarr21: browser grid heading
        u"Spieler"_s,       // strarr22: browser grid heading
        u"Maxping"_s,       // strarr23: browser grid heading
        u"MOD"_s,           // strarr24: browser grid heading
        u"Pure"_s,          // strarr25: browser grid heading
        u"Passwd"_s,        // strarr26: browser grid heading
        u"Voice"_s,         // strarr27: browser grid heading
        u"Befehl"_s,        // strarr28: commands grid heading, command column
        u"Ping"_s,          // strarr29: browser grid heading
        u"Hier IP:PORT eingeben, um einen Server hinzuzufügen"_s, // strarr30: hint text of the main window's address box
        u"Fehler: Der Server konnte nicht hinzugefügt werden!"_s, // strarr31: message when a server cannot be added, first line
        u"Server muss im Format \"IP:Port\" angegeben werden."_s,             // strarr32: same message, second line
        u"Beispiel: 53.223.12.80:28961 oder bla43.23.55.100:23445blablubb"_s, // strarr33: same message, third line
        u"Die IP:Port Kombination wird selbstständig herausgefiltert."_s,     // strarr34: same message, fourth line
        u"Spieler kicken (Grund)"_s,                                          // strarr35: reason dialog for kicking
        u"Dieser Text geht direkt an den Spieler "_s, // strarr36: prompt of the reason and message dialogs for one player
        u"Nach 6 Sekunden wird er dann gekickt!"_s,   // strarr37: note in the kick reason dialog
        u"Nach 6 Sekunden wird er dann gebannt!"_s,   // strarr38: note in the ban reason dialog
        u"Spieler bannen (Grund)"_s,                  // strarr39: reason dialog for banning
        u"Spieler temporär bannen (Grund)"_s,         // strarr40: reason dialog for a temporary ban
        u"Nach 6 Sekunden wird er dann temporär gebannt!"_s,       // strarr41: note in the temporary ban reason dialog
        u"Text an Spieler senden"_s,                               // strarr42: dialog for a message to one player
        u"Text an alle Spieler senden"_s,                          // strarr43: dialog for a message to all players
        u"Dieser Text geht an alle Spieler"_s,                     // strarr44: prompt of that dialog
        u"Willst du wirklich alle Server in der Liste löschen?"_s, // strarr45: question before deleting all servers
        u"Server löschen"_s,                                       // strarr46: caption of that question
        u"Willst du wirklich alle Spieler auf diesem Server kicken?:"_s, // strarr47: question before kicking all players
        u"Alle Spieler kicken?"_s,                                       // strarr48: caption of that question
        u"Alle Spieler kicken (Grund)"_s,              // strarr49: dialog for kicking all players with a reason
        u"Dieser Text geht an alle Spieler."_s,        // strarr50: prompt of that dialog
        u"Nach 6 Sekunden werden sie dann gekickt!"_s, // strarr51: note in that dialog
        u"Datenübertragung aktiv"_s,                   // strarr52: text of the transfer indicator `ShowTransferActive`
        u"Spieltyp ändern?"_s,                         // strarr53: question before changing the gametype
        u"Spieltyp"_s,                                 // strarr54: caption of that question
        u"Rate"_s,                                     // strarr55: player grid heading, column 7
    };
    return texts;
}

std::array<QString, kCount>& current()
{
    static std::array<QString, kCount> texts = builtInTexts();
    return texts;
}

Lookup& installedLookup()
{
    static Lookup lookup;
    return lookup;
}

std::size_t indexOf(Text key)
{
    return static_cast<std::size_t>(key);
}

} // namespace

QString text(Text key)
{
    return current().at(indexOf(key));
}

QString builtIn(Text key)
{
    return builtInTexts().at(indexOf(key));
}

QString keyOf(Text key)
{
    return u"strarr"_s + QString::number(static_cast<int>(key));
}

void set(Text key, const QString& text)
{
    current().at(indexOf(key)) = text;
}

void reset()
{
    current() = builtInTexts();
}

QString lookup(const QString& key, const QString& builtIn)
{
    const Lookup& installed = installedLookup();
    return installed ? installed(key, builtIn) : builtIn;
}

void setLookup(Lookup lookup)
{
    installedLookup() = std::move(lookup);
}

} // namespace korvix::runtime
