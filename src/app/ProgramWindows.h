#pragma once

#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QString;
class QWidget;

namespace korvix {

struct MergedPlayer;
namespace history {
struct WatchEntry;
}
class WatchEntryDialog;
class AboutDialog;
class AppServices;
class AutoMessageWindow;
class BrowserWindow;
class ColourCodesDialog;
class GuidDatabaseWindow;
class HookLibrary;
class JoinDialog;
class LanguageSetup;
class MainWindow;
class PlayerHistoryWindow;
class QuickCommandWindow;
class ServerGraphWindow;
class RotationEditorDialog;
class SettingsDialog;

// The program's windows, created once at start-up in the order of the start-up sequence and kept until
// the end, so that a window keeps its state between showings. A window that opens another asks for it
// here instead of knowing its class.
class ProgramWindows
{
public:
    explicit ProgramWindows(AppServices& services);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    MainWindow& mainWindow() { return *m_main; }
    SettingsDialog& settingsWindow() { return *m_settings; }
    JoinDialog& joinDialog() { return *m_join; }
    AboutDialog& aboutWindow() { return *m_about; }
    GuidDatabaseWindow& guidDatabaseWindow() { return *m_guids; }
    ColourCodesDialog& colourCodesWindow() { return *m_colourCodes; }
    RotationEditorDialog& rotationEditor() { return *m_rotationEditor; }
    BrowserWindow& browserWindow() { return *m_browser; }
    QuickCommandWindow& quickCommandWindow() { return *m_quickCommands; }
    AutoMessageWindow& autoMessageWindow() { return *m_autoMessages; }
    PlayerHistoryWindow& playerHistoryWindow() { return *m_history; }
    ServerGraphWindow& serverGraphWindow() { return *m_graph; }

    LanguageSetup& language() { return *m_language; }
    // Every window with its number in the language files, in number order (dialogs of dialogs too).
    std::vector<std::pair<int, QWidget*>> numberedWindows();
    // Start-up, once every window exists: the language box lists the language files and the chosen
    // one is applied to every window.
    // The program's own texts that a language replaces, on the controls that show them.
    void bindOwnTexts();
    void buildLanguageList();
    // Exit, after config.cfg: the language table into its file; the failure, if any, for the trace.
    std::string saveLanguage() const;

    // Hands the quick commands the keyboard hook (null: none) and grabs their hotkeys; refusals are
    // shown. Called once the main window is shown.
    void startQuickCommands(HookLibrary* hook);

    // Shows the dialog modally, centred on the main window.
    void showModal(QDialog& dialog);
    // Shows the window beside the main window's work, centred on it when it was hidden, and brings it
    // to the front.
    void showWindow(QWidget& window);
    // The rotation editor for the selected server, shown once its rotation has been read.
    void openRotationEditor();
    // The player history window, searching for `query` unless it is empty.
    void openPlayerHistory(const QString& query);
    // The history graph of the server with that address ("IP:PORT"), named `title`.
    void openServerGraph(const QString& address, const QString& title);
    // "Spieler beobachten": the entry asked for, prefilled so, and added to the watch list, which the
    // running program then reads again.
    void addWatchEntry(const history::WatchEntry& prefilled);
    WatchEntryDialog& watchEntryDialog() { return *m_watchEntry; }
    // Selects the server with that address and marks the player in the player grid.
    void showLivePlayer(const QString& server, const MergedPlayer& player);

private:
    std::unique_ptr<MainWindow> m_main;
    // Top-level windows of their own: as children of the main window their controls' names would
    // clash with the main window's in every search by name.
    std::unique_ptr<SettingsDialog> m_settings;
    std::unique_ptr<JoinDialog> m_join;
    std::unique_ptr<AboutDialog> m_about;
    std::unique_ptr<GuidDatabaseWindow> m_guids;
    // Opened by no command yet; its captions come from the language files.
    std::unique_ptr<ColourCodesDialog> m_colourCodes;
    std::unique_ptr<RotationEditorDialog> m_rotationEditor;
    std::unique_ptr<BrowserWindow> m_browser;
    std::unique_ptr<QuickCommandWindow> m_quickCommands;
    std::unique_ptr<AutoMessageWindow> m_autoMessages;
    std::unique_ptr<PlayerHistoryWindow> m_history;
    std::unique_ptr<ServerGraphWindow> m_graph;
    std::unique_ptr<WatchEntryDialog> m_watchEntry;
    std::unique_ptr<LanguageSetup> m_language;
    AppServices& m_services;
};

} // namespace korvix
