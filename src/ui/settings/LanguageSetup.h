#pragma once

#include "settings/LanguageTable.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QTranslator;
class QLineEdit;
class QMenu;
class QMenuBar;
class QWidget;

namespace korvix {

// Puts the texts of the chosen language file on every menu, window and run-time text, and keeps the
// file's table for the run; what the program looked up and the file lacked is written back at exit.
class LanguageSetup
{
public:
    struct Targets
    {
        QMenuBar* mainMenu = nullptr;
        // The main window's player and server grid menus, then the browser's (top-level items only).
        std::vector<QMenu*> popupMenus;
        // The windows by their number in the language files, in number order.
        std::vector<std::pair<int, QWidget*>> windows;
        QLineEdit* addressBox = nullptr;
        // After the run-time texts changed: headings and labels that show them are redrawn.
        std::function<void()> runtimeTextsChanged;
        // After the language prefix was read: the option lists of the prefix are loaded.
        std::function<void(const std::string& prefix)> prefixChanged;
    };

    // While it lives, it answers the run-time lookups of texts with keys of their own.
    LanguageSetup(std::filesystem::path folder, Targets targets);
    ~LanguageSetup();
    LanguageSetup(const LanguageSetup&) = delete;
    LanguageSetup& operator=(const LanguageSetup&) = delete;

    // Start-up, once every window exists: the box lists the folder's language files and selects the
    // one at `index` (none when outside the list); then the language is applied. Choosing another
    // entry in the box applies it at once.
    void buildLanguageList(QComboBox& box, int index);
    // Loads the file (when it exists) and applies its texts everywhere.
    void apply(const QString& fileName);
    // Exit: the table into the selected file; nothing without a selection.
    Result<void> save() const;

    const LanguageTable& table() const { return m_table; }
    QString selectedFile() const { return m_selected; }
    // Translates one window's controls with the current table.
    void applyToWindow(QWidget& window, int number);

private:
    QString lookup(const QString& key, const QString& shown);
    void useQtTranslation(const std::string& prefix);

    std::filesystem::path m_folder;
    Targets m_targets;
    LanguageTable m_table;
    QString m_selected;
    std::unique_ptr<QTranslator> m_qtTranslation;
};

} // namespace korvix
