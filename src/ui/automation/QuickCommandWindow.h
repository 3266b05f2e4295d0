#pragma once

#include "automation/MapAliases.h"
#include "automation/QuickCommands.h"
#include "ui/automation/QuickCommandHandler.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace korvix {

// "New Mapalias": the map name and the alias typed after the map-change hotkey.
class MapAliasDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f14.Button1".
    static constexpr int kLanguageNumber = 14;

    MapAliasDialog(MapAliases& aliases, QWidget* parent = nullptr);
    // Empties both fields for the next alias.
    void clearFields();

private:
    void accept() override;

    MapAliases& m_aliases;
    QLineEdit* m_map;
    QLineEdit* m_alias;
};

// "Quick-Commando": the four hotkeys, the switch for all but the gametype hotkey, and the map aliases.
// Both files are written whenever the window closes; the hotkeys change with "OK" and the switch.
class QuickCommandWindow : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f13.Button1".
    static constexpr int kLanguageNumber = 13;

    QuickCommandWindow(const std::filesystem::path& dataDir, QuickCommandHandler::Hooks hooks,
                       QWidget* parent = nullptr);
    // What the user is to be told about shortcutctrl.cfg when it did not load.
    std::vector<std::string> takeNotices() { return std::exchange(m_notices, {}); }
    ~QuickCommandWindow() override;

    QuickCommandHandler& handler() { return *m_handler; }
    MapAliases& aliases() { return m_aliases; }
    MapAliasDialog& aliasDialog() { return *m_aliasDialog; }
    // The hotkeys as the controls show them.
    QuickCommandSettings settingsShown() const;
    // Grabs the hotkeys of the controls and shows a message for each one refused.
    void registerHotkeys();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSettings(const QuickCommandSettings& settings);
    // Keeps a key field's stored text and shows the key's name.
    void showKey(std::size_t row, const std::string& keyText);
    void fillAliasGrid();
    void addAlias();
    void removeAlias();
    void saveFiles();

    std::filesystem::path m_settingsFile;
    std::filesystem::path m_aliasFile;
    files::SaveGuard m_settingsGuard; // shortcutctrl.cfg that could not be read is not saved over
    std::vector<std::string> m_notices;
    MapAliases m_aliases;
    QuickCommandHandler* m_handler;
    std::array<QComboBox*, kQuickHotkeyCount> m_modifiers{};
    std::array<QLineEdit*, kQuickHotkeyCount> m_keys{};
    std::array<std::string, kQuickHotkeyCount> m_keyTexts; // as shortcutctrl.cfg keeps them
    QCheckBox* m_enabled;
    QTableWidget* m_grid;
    MapAliasDialog* m_aliasDialog;
};

} // namespace korvix
