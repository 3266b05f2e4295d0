#include "OwnTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <array>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace korvix::own {

namespace {

// Keys are lower case; the language files compare them without case anyway.
constexpr std::array kEntries{
    // Window titles.
    Entry{"f2.caption", "Neuen Server hinzufügen"},
    Entry{"f3.caption", "Server ändern"},
    Entry{"f4.caption", "Grund"},
    Entry{"f5.caption", "Einstellungen"},
    Entry{"f6.caption", "Server betreten"},
    Entry{"f7.caption", "Farbcodes"},
    Entry{"f8.caption", "Information"},
    Entry{"f9.caption", "Serverpasswort ändern"},
    Entry{"f10.caption", "GUID-Datenbank"},
    Entry{"f11.caption", "Maprotation-Editor"},
    Entry{"f12.caption", "Masterserverliste"},
    Entry{"f13.caption", "Quick-Commando"},
    Entry{"f14.caption", "New Mapalias"},
    Entry{"f15.caption", "Automsg"},
    // Group captions, box items, grid headings, hints.
    Entry{"f5.radiogroup1.caption", "Bei Serverbeitritt"},
    Entry{"f5.radiogroup2.caption", "Serveraktualisierung"},
    Entry{"f5.stringgrid1.0", "VER/PROTOCOL"},
    Entry{"f5.stringgrid1.1", "VER2"},
    Entry{"f5.stringgrid1.2", "Pfad zur COD-EXE"},
    Entry{"f5.edit3.hint", "Das Programm, das die Windows-Version des Spiels startet, z.B. wine"},
    Entry{"f10.guidgrid.1", "gespeicherter Spielername"},
    Entry{"f12.condition.caption", "Bedingung"},
    Entry{"f12.combobox3.0", "Servername up"},
    Entry{"f12.combobox3.1", "Servername down"},
    Entry{"f12.combobox3.2", "Map up"},
    Entry{"f12.combobox3.3", "Map down"},
    Entry{"f12.combobox3.4", "Gametype up"},
    Entry{"f12.combobox3.5", "Gametype down"},
    Entry{"f12.combobox3.6", "Clients up"},
    Entry{"f12.combobox3.7", "Clients down"},
    Entry{"f12.combobox3.8", "MaxClients up"},
    Entry{"f12.combobox3.9", "MaxClients down"},
    Entry{"f12.combobox3.10", "Country up"},
    Entry{"f12.combobox3.11", "Country down"},
    Entry{"f13.modifier.0", "ALT"},
    Entry{"f13.modifier.1", "CTRL"},
    Entry{"f13.modifier.2", "SHIFT"},
    Entry{"f13.modifier.3", "WIN"},
    Entry{"f13.modifier.4", "NONE"},
    Entry{"f13.keyfield.hint", "Taste drücken"},
    Entry{"f13.maplist.0", "Mapname"},
    Entry{"f13.maplist.1", "Alias-Commando"},
    Entry{"f15.drawgrid1.0", "Servername"},
    Entry{"hint.passwordunknown", "leer lassen, falls nicht bekannt!"},
    Entry{"hint.readfromserver", "Vom Server abfragen"},
    Entry{"hint.readvaluesfromserver", "Werte vom Server abfragen"},
    Entry{"link.punkbusterforservers", "PunkBuster für Server"},
    Entry{"link.supportforum", "Supportforum"},
    Entry{"about.credits",
          "Fernverwaltung für Call-of-Duty-Server.<br><br>IP-Geolokalisierung von <a href=\"https://db-ip.com\" "
          "style=\"color:#7fbfff\">DB-IP</a>, lizenziert unter CC BY 4.0.<br>Flaggensymbole von Mark James "
          "(famfamfam.com), gemeinfrei."},
    // Messages.
    Entry{"msg.guids.deletecaption", "Guids löschen"},
    Entry{"msg.guids.deleteall", "Willst du wirklich alle Guid-Datensätze löschen?"},
    Entry{"msg.guids.exportcaption", "Guidliste exportieren"},
    Entry{"msg.guids.importcaption", "Guidliste importieren"},
    Entry{"msg.guids.exportfailed", "Die Guidliste konnte nicht gespeichert werden: %1"},
    Entry{"msg.guids.importfailed", "Die Guidliste konnte nicht gelesen werden: %1"},
    Entry{"msg.guids.filter", "Guidliste (*.gid)"},
    Entry{"msg.players.notthere", "Der Spieler ist nicht mehr auf seinem Platz; nichts wurde gesendet."},
    Entry{"msg.players.leftduringpause", "Der Spieler hat den Server während der Pause verlassen"},
    Entry{"msg.players.slottaken", "Der Platz %1 gehört jetzt %2"},
    Entry{"msg.players.listunreadable", "Die Spielerliste des Servers war nach der Pause nicht zu lesen"},
    Entry{"msg.players.notsent", "%1; \"%2\" wurde nicht gesendet."},
    Entry{"msg.rotation.toolong", "Die Maprotation ist als eine Zeile %1 Bytes lang; der Server behält höchstens %2 "
                                  "und würde die letzten Maps abschneiden. Bitte Einträge entfernen."},
    Entry{"msg.browser.searchhint", "Bitte erst ein Serverlisten-Refresh durchführen und warten bis (alle) Server "
                                    "erschienen sind!\nErst dann kann eine sinnvolle Servernamen-Suche durchgeführt "
                                    "werden."},
    Entry{"msg.quick.doublealias", "Double Alias not allowed"},
    Entry{"msg.quick.sent", "Quick-Commando gesendet: %1"},
    Entry{"msg.browser.masternoanswer", "Masterserver antwortet nicht!"},
    Entry{"msg.join.noname", "Bitte einen Spielernamen angeben!"},
    Entry{"f12.adopt.present", "%1 steht schon in der Serverliste."},
    Entry{"f12.adopt.added", "%1 wurde in die Serverliste übernommen."},
    Entry{"f12.adopt.failed", "%1 konnte nicht übernommen werden."},
    Entry{"msg.join.notstarted", "Das Spiel wurde nicht gestartet."},
    Entry{
        "msg.join.unsafename",
        "Der Spielername enthält ein Anführungszeichen oder ein Steuerzeichen, das die Startparameter des Spiels verändern würde."},
    Entry{
        "msg.join.unsafepassword",
        "Das Passwort enthält ein Anführungszeichen oder ein Steuerzeichen, das die Startparameter des Spiels verändern würde."},
    Entry{"msg.join.badaddress", "Die Adresse muss eine IPv4-Adresse oder ein Hostname mit Port sein."},
    Entry{"msg.join.noexe", "Konnte %1 EXE nicht finden"},
    Entry{
        "msg.join.noexe.where",
        "Der Pfad zur EXE jeder Spielversion wird unter \"Datei\", \"Einstellungen\" festgelegt (\"Pfad zur COD-EXE\"), das Startprogramm (Wine) dort unter \"Starten mit\" (config.cfg, [Start])."},
    Entry{"msg.join.startfailed", "Das Spiel konnte nicht gestartet werden: %1"},
    Entry{
        "msg.join.startfailed.where",
        "Das Startprogramm (z.B. wine) wird unter \"Datei\", \"Einstellungen\" unter \"Starten mit\" festgelegt (config.cfg, [Start])."},
    Entry{"main.norconpassword", "Kein rcon-Passwort für diesen Server – einzutragen unter \"Server ändern\""},
    Entry{
        "msg.rcon.nopassword",
        "Für diesen Server ist kein rcon-Passwort eingetragen: der Befehl wurde nicht gesendet. Ohne eingetragenes Passwort gehen nur die Abfragen getstatus, getinfo und getchallenge oder eine Zeile \"rcon Passwort Befehl\" hinaus. Das Passwort wird unter \"Serverliste\", \"Server ändern\" eingetragen."},
    Entry{"msg.join.wait", "Bitte warten"},
    Entry{"msg.join.kickhighpinger", "Highpinger kicken"},
    Entry{"msg.settings.exefilter", "Programme (*.exe)"},
    Entry{"msg.end.notsaved", "Beim Beenden konnte nicht alles gespeichert werden; die Änderungen dieser Dateien "
                              "gehen verloren:\n\n%1"},
    Entry{"history.caption", "Spielerhistorie"},
    Entry{"history.search", "&Suchen"},
    Entry{"history.search.hint", "Name, GUID, Adresse oder Adressanfang (81.2. oder 81.2.0.0/16)"},
    Entry{"history.findnow", "&Jetzt online suchen"},
    Entry{"history.copy", "Als &Text kopieren"},
    Entry{"history.delete", "Historie &löschen"},
    Entry{"history.results.title", "Gefundene Spieler"},
    Entry{"history.results.0", "Name"},
    Entry{"history.results.1", "GUID"},
    Entry{"history.results.2", "Adresse"},
    Entry{"history.results.3", "Server"},
    Entry{"history.results.4", "Zuletzt gesehen"},
    Entry{"history.live.title", "Jetzt online"},
    Entry{"history.live.0", "Server"},
    Entry{"history.live.1", "Name"},
    Entry{"history.live.2", "GUID"},
    Entry{"history.live.3", "Adresse"},
    Entry{"history.live.4", "Platz"},
    Entry{"history.names.title", "Namen"},
    Entry{"history.names.0", "Name"},
    Entry{"history.names.1", "Erstmals"},
    Entry{"history.names.2", "Zuletzt"},
    Entry{"history.names.3", "Anzahl"},
    Entry{"history.addresses.title", "Adressen"},
    Entry{"history.addresses.0", "Adresse"},
    Entry{"history.addresses.1", "Land"},
    Entry{"history.addresses.2", "Anbieter"},
    Entry{"history.addresses.3", "Erstmals"},
    Entry{"history.addresses.4", "Zuletzt"},
    Entry{"history.sessions.title", "Sitzungen"},
    Entry{"history.session.open", "noch online"},
    Entry{"history.actions.title", "Aktionen"},
    Entry{"history.actions.0", "Zeit"},
    Entry{"history.actions.1", "Server"},
    Entry{"history.actions.2", "Spieler"},
    Entry{"history.actions.3", "Befehle"},
    Entry{"msg.history.nostore", "Die Spielerhistorie konnte nicht geöffnet werden."},
    Entry{"msg.history.failed", "Die Spielerhistorie meldet einen Fehler: %1"},
    Entry{"msg.history.found", "%1 Spieler gefunden"},
    Entry{"msg.history.online", "%1 Spieler jetzt online"},
    Entry{"msg.history.deletequestion", "Die ganze Historie von %1 löschen (Namen, Adressen, Sitzungen, Aktionen)?"},
    Entry{"menu.history", "Spieler&historie"},
    Entry{"menu.player.history", "Spielerhist&orie"},
    Entry{"guids.history", "Spieler&historie"},
    Entry{"f5.history", "Spieler&historie aufbewahren, Tage:"},
    Entry{
        "f5.historydays.tip",
        "So viele Tage bewahrt die Spielerhistorie Namen, Adressen, Sitzungen und Aktionen auf; ältere werden täglich gelöscht."},
    Entry{
        "msg.history.stopped",
        "Die Spielerhistorie kann nicht mehr geschrieben werden: %1\nBis zum nächsten Start wird nichts mehr aufgezeichnet; die Server werden weiter abgefragt."},
    Entry{"msg.history.unavailable",
          "Die Spielerhistorie kann nicht geöffnet werden: %1\nIn diesem Lauf wird nichts aufgezeichnet."},
    Entry{"msg.history.damaged",
          "Die Spielerhistorie war beschädigt und wurde beiseitegelegt; eine neue wurde begonnen.\n%1"},
    Entry{"graph.caption", "Serververlauf"},
    Entry{"graph.range", "&Zeitraum:"},
    Entry{"graph.range.0", "24 Stunden"},
    Entry{"graph.range.1", "7 Tage"},
    Entry{"graph.range.2", "30 Tage"},
    Entry{"graph.players", "Spieler"},
    Entry{"graph.maxclients", "Plätze"},
    Entry{"graph.ping", "Ping"},
    Entry{"graph.mapchange", "Kartenwechsel"},
    Entry{"graph.tip", "%1\nSpieler: %2/%3\nPing: %4\nKarte: %5 (%6)"},
    Entry{"graph.tip.mapchange", "Karte gewechselt von %2 zu %1"},
    Entry{"graph.tip.offline", "%1\nkeine Antwort"},
    Entry{"graph.empty", "Für diesen Zeitraum sind keine Werte aufgezeichnet."},
    Entry{"menu.server.graph", "Server&verlauf"},
    Entry{"servers.tip.sparkline", "Spieler der letzten 24 Stunden:"},
    Entry{"watch.tab.0", "Spieler"},
    Entry{"watch.tab.1", "Beobachtungsliste"},
    Entry{"watch.entries.title", "Beobachtete Spieler"},
    Entry{"watch.entries.0", "Art"},
    Entry{"watch.entries.1", "Wert"},
    Entry{"watch.entries.2", "Notiz"},
    Entry{"watch.entries.3", "Hinzugefügt von"},
    Entry{"watch.entries.4", "Hinzugefügt am"},
    Entry{"watch.alerts.title", "Meldungen"},
    Entry{"watch.alerts.0", "Zeit"},
    Entry{"watch.alerts.1", "Spieler"},
    Entry{"watch.alerts.2", "GUID"},
    Entry{"watch.alerts.3", "Adresse"},
    Entry{"watch.alerts.4", "Server"},
    Entry{"watch.alerts.5", "Notiz"},
    Entry{"watch.add", "&Hinzufügen..."},
    Entry{"watch.remove", "&Entfernen"},
    Entry{"watch.kind.0", "GUID"},
    Entry{"watch.kind.1", "Namensmuster"},
    Entry{"watch.kind.2", "Adresse oder Bereich"},
    Entry{"watch.dialog.caption", "Spieler beobachten"},
    Entry{"watch.dialog.kind", "Art:"},
    Entry{"watch.dialog.value", "Wert:"},
    Entry{"watch.dialog.note", "Notiz:"},
    Entry{
        "watch.dialog.hint",
        "Ein Namensmuster übergeht Farbcodes und Groß-/Kleinschreibung; * steht für beliebige Zeichen (*bot*). Eine Adresse ist eine IPv4-Adresse oder ein Bereich wie 81.2.0.0/16."},
    Entry{"watch.dialog.invalid.guid", "Eine GUID besteht nur aus Ziffern."},
    Entry{"watch.dialog.invalid.name", "Das Muster braucht mindestens ein Zeichen außer Farbcodes und *."},
    Entry{"watch.dialog.invalid.address", "Bitte eine IPv4-Adresse oder einen Bereich wie 81.2.0.0/16 eingeben."},
    Entry{"watch.marked.tip", "Auf der Beobachtungsliste: %1"},
    Entry{"menu.player.watch", "Spieler beoba&chten..."},
    Entry{"history.watch", "&Beobachten..."},
    Entry{"guids.watch", "&Beobachten..."},
    Entry{"msg.watch.title", "Beobachteter Spieler auf %1"},
    Entry{"msg.watch.alert", "%1 ist auf dem Server.\nNotiz: %2"},
    Entry{"msg.watch.alert.nonote", "%1 ist auf dem Server."},
    Entry{"msg.watch.count", "%1 Einträge"},
    Entry{"msg.watch.failed", "Die Beobachtungsliste konnte nicht geändert oder gelesen werden:\n%1"},
    Entry{"msg.watch.nostore", "Die Beobachtungsliste liegt in der Spielerhistorie, die nicht geöffnet werden konnte."},
    Entry{"msg.autoupdate.package",
          "Korvix2 wurde als Paket installiert: diese Installation aktualisiert die Paketverwaltung des "
          "Systems, nicht Autoupdate."},
    Entry{"servers.tip.game", "Spiel: %1"},
    Entry{"info.game", "Spiel"},
    Entry{"server.lacks.command", "Dieser Server (%1) kennt keinen Befehl %2."},
    Entry{"server.lacks.page", "Dieser Server (%1) kennt %2 nicht: diese Seite gilt nur für Call of Duty."},
    Entry{"server.lacks.codlists", "Dieser Server (%1) kennt die Waffen und Variablen von Call of Duty (%2) nicht."},
    Entry{"menu.player.noguid", "Dieser Spieler hat keine GUID, sein Name kann nicht in die Guidliste."},
    Entry{
        "msg.join.otherengine",
        "Korvix2 startet nur die Call-of-Duty-Spiele. Dieser Server ist ein %1-Server: verbinde dich aus dem Spiel heraus mit\n/connect %2"},
    Entry{"msg.quick.lacks.gametype", "Dieser Server (%1) kennt die Spieltypen von Call of Duty (%2) nicht."},
};

std::map<std::string, QString, std::less<>>& current()
{
    static std::map<std::string, QString, std::less<>> texts;
    return texts;
}

const Entry* find(std::string_view key)
{
    const auto found =
        std::find_if(kEntries.begin(), kEntries.end(), [key](const Entry& entry) { return entry.key == key; });
    return found == kEntries.end() ? nullptr : &*found;
}

constexpr char kBoundProperty[] = "ownTextKeys";

// The keys bound to one control, by role, as "role=key" lines in one property.
QStringList boundKeys(const QObject& control)
{
    return control.property(kBoundProperty).toStringList();
}

void show(QObject& control, Role role, const QString& key)
{
    const std::string base = key.toStdString();
    switch (role) {
    case Role::Title:
        if (auto* box = qobject_cast<QGroupBox*>(&control))
            box->setTitle(text(base));
        else if (auto* menu = qobject_cast<QMenu*>(&control))
            menu->setTitle(text(base));
        else if (auto* window = qobject_cast<QWidget*>(&control))
            window->setWindowTitle(text(base));
        break;
    case Role::Text:
        if (auto* label = qobject_cast<QLabel*>(&control)) {
            const QString link = label->property("ownTextLink").toString();
            const QString style = label->property("ownTextLinkStyle").toString();
            label->setText(link.isEmpty() ? text(base)
                                          : u"<a href=\"%1\"%2>%3</a>"_s.arg(
                                                link, style.isEmpty() ? QString() : u" style=\""_s + style + u"\""_s,
                                                text(base).toHtmlEscaped()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
            button->setText(text(base));
        } else if (auto* action = qobject_cast<QAction*>(&control)) {
            action->setText(text(base));
        }
        break;
    case Role::Tip:
        if (auto* widget = qobject_cast<QWidget*>(&control))
            widget->setToolTip(text(base));
        break;
    case Role::Hint:
        if (auto* edit = qobject_cast<QLineEdit*>(&control))
            edit->setPlaceholderText(text(base));
        break;
    case Role::Items:
        if (auto* box = qobject_cast<QComboBox*>(&control)) {
            for (int i = 0; i < box->count(); ++i)
                box->setItemText(i, text(base + "." + std::to_string(i)));
        }
        // A tab widget's tabs, in the same way.
        if (auto* tabs = qobject_cast<QTabWidget*>(&control)) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, text(base + "." + std::to_string(i)));
        }
        break;
    case Role::Headings:
        if (auto* view = qobject_cast<QTableView*>(&control); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const std::string columnKey = base + "." + std::to_string(column);
                if (find(columnKey))
                    view->model()->setHeaderData(column, Qt::Horizontal, text(columnKey));
            }
        }
        break;
    }
}

} // namespace

const Entry* begin()
{
    return kEntries.data();
}

const Entry* end()
{
    return kEntries.data() + kEntries.size();
}

QString text(std::string_view key)
{
    if (const auto shown = current().find(key); shown != current().end())
        return shown->second;
    return builtIn(key);
}

QString builtIn(std::string_view key)
{
    const Entry* entry = find(key);
    const std::string_view german = entry ? entry->german : key;
    return QString::fromUtf8(german.data(), qsizetype(german.size()));
}

void set(std::string_view key, const QString& text)
{
    current().insert_or_assign(std::string(key), text);
}

void reset()
{
    current().clear();
}

void bind(QObject* control, Role role, std::string_view key)
{
    QStringList keys = boundKeys(*control);
    const QString prefix = QString::number(int(role)) + u"="_s;
    keys.removeIf([&prefix](const QString& line) { return line.startsWith(prefix); });
    keys.append(prefix + QString::fromLatin1(key.data(), qsizetype(key.size())));
    control->setProperty(kBoundProperty, keys);
    show(*control, role, QString::fromLatin1(key.data(), qsizetype(key.size())));
}

void refreshBound(QObject& root)
{
    QList<QObject*> controls = root.findChildren<QObject*>();
    controls.prepend(&root);
    for (QObject* control : controls) {
        for (const QString& line : boundKeys(*control)) {
            const qsizetype equals = line.indexOf(u'=');
            show(*control, Role(line.left(equals).toInt()), line.mid(equals + 1));
        }
    }
}

} // namespace korvix::own
