#include "ProgramWindows.h"

#include "browser/BrowserFilter.h"
#include "core/Server.h"
#include "core/ServerList.h"
#include "ui/automation/AutoMessageWindow.h"
#include "ui/automation/QuickCommandWindow.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/history/PlayerHistoryWindow.h"
#include "ui/history/ServerGraphWindow.h"
#include "ui/history/WatchEntryDialog.h"
#include "ui/history/WatchListPanel.h"
#include "history/WatchList.h"
#include "ui/widgets/MessageBox.h"
#include "ui/identity/GuidDatabaseWindow.h"
#include "ui/launcher/JoinDialog.h"
#include "ui/main/AddServerDialog.h"
#include "ui/main/AppServices.h"
#include "ui/main/EditServerDialog.h"
#include "ui/main/ReasonDialog.h"
#include "ui/main/ServerPasswordDialog.h"
#include "ui/main/ColourCodesDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PlayerListPage.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/main/ServerListCommands.h"
#include "ui/pages/RotationEditorDialog.h"
#include "ui/pages/AddOnPages.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/VariableGrid.h"
#include "ui/settings/AboutDialog.h"
#include "ui/settings/LanguageSetup.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/ScreenFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// The callbacks keep a reference to the main window, so it must outlive the join dialog. They ask
// it for the selected server's actions at the moment of the call, so a later change of selection
// is followed.
JoinDialog::Hooks joinHooks(MainWindow& main)
{
    JoinDialog::Hooks hooks;
    hooks.kickHighPinger = [&main](int serverIndex) { main.playerList().kickHighPingerOf(serverIndex); };
    hooks.readJoinPassword = [&main] { return main.selectedServerActions().read("g_password"); };
    hooks.minimiseProgram = [&main] { main.showMinimized(); };
    // Closing the main window, rather than quitting the application directly, gives it its normal
    // close event; the program then ends because no other window here counts for quitting.
    hooks.quitProgram = [&main] { main.close(); };
    return hooks;
}

// A server as the admin knows it: its name without colour codes, else its address.
QString serverTitle(const Server& server)
{
    return server.read([](const ServerState& state) {
        const QString name = fromGameText(visibleName(state.settings.name)).trimmed();
        return name.isEmpty() ? QString::fromStdString(state.settings.ip + ":" + std::to_string(state.settings.port))
                              : name;
    });
}

QuickCommandHandler::Hooks quickCommandHooks(MainWindow& main)
{
    QuickCommandHandler::Hooks hooks;
    hooks.send = [&main](const std::string& line) {
        using Result = QuickCommandHandler::SendResult;
        if (main.exchanges().isRunning())
            return Result::Busy;
        const auto reply = main.selectedServerActions().send(line);
        const bool sent =
            reply && (reply->outcome == ExchangeOutcome::Answer || reply->outcome == ExchangeOutcome::Timeout);
        return sent ? Result::Sent : Result::NotSent;
    };
    // The hotkeys act from anywhere on the desktop: say which server got which commands, as nothing
    // else shows it while the game has the screen.
    hooks.sent = [&main](const std::vector<std::string>& lines) {
        const auto server = main.selectedServer();
        if (!server)
            return;
        QStringList shown;
        for (const std::string& line : lines)
            shown << fromGameText(line);
        main.notify(serverTitle(*server), own::text("msg.quick.sent").arg(shown.join(u"; "_s)));
    };
    hooks.lacking = [&main](ServerFeature feature) {
        const auto server = main.selectedServer();
        return lackingReason(server.get(), feature,
                             feature == ServerFeature::GametypeVariables ? "msg.quick.lacks.gametype"
                                                                         : "server.lacks.command");
    };
    hooks.refused = [&main](const QString& reason) {
        if (const auto server = main.selectedServer())
            main.notify(serverTitle(*server), reason);
    };
    hooks.mapList = [&main] {
        const auto server = main.selectedServer();
        return server ? server->read([](const ServerState& state) { return state.status.mapList; })
                      : std::vector<std::string>{};
    };
    return hooks;
}

} // namespace

ProgramWindows::ProgramWindows(AppServices& services)
    : m_main(std::make_unique<MainWindow>(services))
    , m_settings(std::make_unique<SettingsDialog>(services.settings))
    , m_join(std::make_unique<JoinDialog>(services, joinHooks(*m_main)))
    , m_about(std::make_unique<AboutDialog>(services.settings))
    , m_guids(std::make_unique<GuidDatabaseWindow>(services.data.guids, services.settings))
    , m_colourCodes(std::make_unique<ColourCodesDialog>())
    , m_rotationEditor(std::make_unique<RotationEditorDialog>(m_main->selectedServerActions()))
    , m_browser(std::make_unique<BrowserWindow>(services))
    , m_quickCommands(std::make_unique<QuickCommandWindow>(services.data.folder().dir(), quickCommandHooks(*m_main)))
    , m_autoMessages(std::make_unique<AutoMessageWindow>(services.data.servers))
    , m_history(
          std::make_unique<PlayerHistoryWindow>([&services] { return services.windowHistory(); }, services.data.flags,
                                                [&services] { return history::liveServers(services.data.servers); }))
    , m_graph(std::make_unique<ServerGraphWindow>([&services] { return services.windowHistory(); }))
    , m_watchEntry(std::make_unique<WatchEntryDialog>())
    , m_services(services)
{
    // The program ends with its main window, even while a window opened beside it is still shown.
    for (QWidget* window : std::initializer_list<QWidget*>{m_settings.get(), m_join.get(), m_about.get(), m_guids.get(),
                                                           m_colourCodes.get(), m_rotationEditor.get(), m_browser.get(),
                                                           m_quickCommands.get(), m_autoMessages.get(), m_history.get(),
                                                           m_graph.get(), m_watchEntry.get()})
        window->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(m_main.get(), &MainWindow::settingsRequested, m_main.get(), [this] { showModal(*m_settings); });
    QObject::connect(m_settings.get(), &SettingsDialog::historyDaysChanged, m_main.get(),
                     [this](int days) { m_services.historyDaysChanged(days); });
    QObject::connect(m_main.get(), &MainWindow::aboutRequested, m_main.get(), [this] { showModal(*m_about); });
    QObject::connect(m_main.get(), &MainWindow::guidDatabaseRequested, m_main.get(), [this] {
        m_guids->showRecords();
        showWindow(*m_guids);
    });
    QObject::connect(m_main.get(), &MainWindow::playerHistoryRequested, m_main.get(),
                     [this] { openPlayerHistory(QString()); });
    QObject::connect(&m_main->playerList(), &PlayerListPage::historyRequested, m_main.get(),
                     [this](const QString& query) { openPlayerHistory(query); });
    QObject::connect(m_guids.get(), &GuidDatabaseWindow::historyRequested, m_main.get(),
                     [this](const QString& guid) { openPlayerHistory(guid); });
    QObject::connect(&m_main->playerList(), &PlayerListPage::watchRequested, m_main.get(),
                     [this](const history::WatchEntry& prefilled) { addWatchEntry(prefilled); });
    QObject::connect(m_history.get(), &PlayerHistoryWindow::watchRequested, m_main.get(),
                     [this](const history::WatchEntry& prefilled) { addWatchEntry(prefilled); });
    QObject::connect(m_guids.get(), &GuidDatabaseWindow::watchRequested, m_main.get(), [this](const QString& guid) {
        history::WatchEntry prefilled;
        prefilled.value = toGameText(guid);
        addWatchEntry(prefilled);
    });
    QObject::connect(m_history.get(), &PlayerHistoryWindow::watchListChanged, m_main.get(), [this] {
        if (m_services.watch)
            m_services.watch->reload();
    });
    QObject::connect(m_history.get(), &PlayerHistoryWindow::livePlayerChosen, m_main.get(),
                     [this](const QString& server, const MergedPlayer& player) { showLivePlayer(server, player); });
    QObject::connect(&m_main->serverList(), &ServerListCommands::serverGraphRequested, m_main.get(),
                     [this](const QString& address, const QString& title) { openServerGraph(address, title); });
    QObject::connect(m_main.get(), &MainWindow::rotationEditorRequested, m_main.get(),
                     [this] { openRotationEditor(); });
    QObject::connect(m_main.get(), &MainWindow::browserRequested, m_main.get(), [this] { showModal(*m_browser); });
    QObject::connect(m_main.get(), &MainWindow::joinRequested, m_main.get(), [this](int serverIndex) {
        if (m_join->prepareForServer(serverIndex))
            showModal(*m_join);
    });
    QObject::connect(m_browser.get(), &BrowserWindow::joinServerRequested, m_main.get(),
                     [this](const FoundServer& record) {
        m_join->prepareForFoundServer(record);
        showModal(*m_join);
    });
    QObject::connect(m_main.get(), &MainWindow::quickCommandsRequested, m_main.get(),
                     [this] { showModal(*m_quickCommands); });
    QObject::connect(m_main.get(), &MainWindow::autoMessagesRequested, m_main.get(), [this] {
        if (m_autoMessages->prepare())
            showWindow(*m_autoMessages);
    });
    QObject::connect(m_browser.get(), &BrowserWindow::adoptServerRequested, m_main.get(),
                     [this](const QString& address) { m_main->serverList().addServer(address, QString()); });
    // The last window exists: every window takes the chosen language, and every grid's last column
    // takes the room the others leave.
    buildLanguageList();
    for (QWidget* window : QApplication::topLevelWidgets())
        stretchLastColumns(*window);
}

// Defined here because the header only declares the window classes, and unique_ptr needs the
// complete types to delete them.
ProgramWindows::~ProgramWindows() = default;

std::vector<std::pair<int, QWidget*>> ProgramWindows::numberedWindows()
{
    MainWindow& main = *m_main;
    return {
        {MainWindow::kLanguageNumber, m_main.get()},
        {AddServerDialog::kLanguageNumber, main.serverList().addDialog()},
        {EditServerDialog::kLanguageNumber, main.serverList().editDialog()},
        {ReasonDialog::kLanguageNumber, &main.playerList().reasonDialog()},
        {SettingsDialog::kLanguageNumber, m_settings.get()},
        {JoinDialog::kLanguageNumber, m_join.get()},
        {ColourCodesDialog::kLanguageNumber, m_colourCodes.get()},
        {AboutDialog::kLanguageNumber, m_about.get()},
        {ServerPasswordDialog::kLanguageNumber, &main.serverPasswordDialog()},
        {GuidDatabaseWindow::kLanguageNumber, m_guids.get()},
        {RotationEditorDialog::kLanguageNumber, m_rotationEditor.get()},
        {BrowserWindow::kLanguageNumber, m_browser.get()},
        {QuickCommandWindow::kLanguageNumber, m_quickCommands.get()},
        {MapAliasDialog::kLanguageNumber, &m_quickCommands->aliasDialog()},
        {AutoMessageWindow::kLanguageNumber, m_autoMessages.get()},
    };
}

void ProgramWindows::bindOwnTexts()
{
    struct Binding
    {
        int window;
        const char16_t* design; // empty: the window itself
        own::Role role;
        std::string_view key;
    };
    using enum own::Role;
    static constexpr Binding kBindings[] = {
        {2, u"", Title, "f2.caption"},
        {3, u"", Title, "f3.caption"},
        {4, u"", Title, "f4.caption"},
        {5, u"", Title, "f5.caption"},
        {6, u"", Title, "f6.caption"},
        {7, u"", Title, "f7.caption"},
        {8, u"", Title, "f8.caption"},
        {9, u"", Title, "f9.caption"},
        {10, u"", Title, "f10.caption"},
        {11, u"", Title, "f11.caption"},
        {12, u"", Title, "f12.caption"},
        {13, u"", Title, "f13.caption"},
        {14, u"", Title, "f14.caption"},
        {15, u"", Title, "f15.caption"},
        {2, u"Edit2", Hint, "hint.passwordunknown"},
        {2, u"Edit2", Tip, "hint.passwordunknown"},
        {3, u"Edit2", Hint, "hint.passwordunknown"},
        {3, u"Edit2", Tip, "hint.passwordunknown"},
        {5, u"Edit3", Tip, "f5.edit3.hint"},
        {5, u"RadioGroup1", Title, "f5.radiogroup1.caption"},
        {5, u"RadioGroup2", Title, "f5.radiogroup2.caption"},
        {5, u"StringGrid1", Headings, "f5.stringgrid1"},
        {12, u"ComboBox3", Items, "f12.combobox3"},
    };
    const auto windows = numberedWindows();
    for (const Binding& binding : kBindings) {
        const auto window = std::find_if(windows.begin(), windows.end(),
                                         [&binding](const auto& entry) { return entry.first == binding.window; });
        if (window == windows.end() || !window->second)
            continue;
        const QString design = QString::fromUtf16(binding.design);
        QObject* control = design.isEmpty() ? window->second : findDesigned<QObject>(*window->second, design);
        if (control)
            own::bind(control, binding.role, binding.key);
    }
}

void ProgramWindows::buildLanguageList()
{
    bindOwnTexts();
    LanguageSetup::Targets targets;
    targets.mainMenu = findDesigned<QMenuBar>(*m_main, u"MainMenu1"_s);
    targets.popupMenus = {findDesigned<QMenu>(*m_main, u"PopupMenu2"_s), findDesigned<QMenu>(*m_main, u"PopupMenu1"_s),
                          findDesigned<QMenu>(*m_browser, u"PopupMenu1"_s)};
    targets.windows = numberedWindows();
    targets.addressBox = findDesigned<QLineEdit>(*m_main, u"Edit9"_s);
    targets.runtimeTextsChanged = [this] {
        m_main->runtimeTextsChanged();
        for (QWidget* window : std::initializer_list<QWidget*>{m_main.get(), m_browser.get(), m_guids.get()})
            refreshGridHeadings(*window);
        // A window beyond the design's numbered ones takes its own texts here.
        own::refreshBound(*m_history);
        refreshGridHeadings(*m_history);
        m_graph->textsChanged();
        own::refreshBound(*m_watchEntry);
    };
    targets.prefixChanged = [this](const std::string& prefix) {
        m_services.options.languagePrefix = prefix;
        m_services.options.loadLanguageLists(m_services.data.folder());
        for (const char* name : {"sonstiges", "modvars", "modexec"}) {
            if (auto* grid = findDesigned<QTableView>(*m_main, QString::fromLatin1(name)))
                grid->setColumnWidth(0, 16);
        }
        m_main->modsPage().fillFileBoxes();
    };
    m_language = std::make_unique<LanguageSetup>(m_services.data.folder().dir(), std::move(targets));
    if (auto* box = findDesigned<QComboBox>(*m_settings, u"ComboBox1"_s))
        m_language->buildLanguageList(*box, m_services.settings.languageIndex);
}

// An empty string means there is nothing to report: either the table was saved or no language
// setup exists.
std::string ProgramWindows::saveLanguage() const
{
    if (!m_language)
        return {};
    const auto saved = m_language->save();
    return saved ? std::string() : saved.error();
}

void ProgramWindows::startQuickCommands(HookLibrary* hook)
{
    // The hook is set before the hotkeys are registered, so a hotkey pressed straight afterwards
    // already finds it.
    m_quickCommands->handler().useHookLibrary(hook);
    m_quickCommands->registerHotkeys();
}

void ProgramWindows::showModal(QDialog& dialog)
{
    if (m_main->isVisible())
        dialog.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialog.size(), m_main->geometry()));
    // Centred on a main window near the screen's edge, or larger than the screen, the dialog would
    // reach beyond it.
    fitOnScreen(dialog);
    dialog.exec();
}

void ProgramWindows::openRotationEditor()
{
    if (m_rotationEditor->load())
        showModal(*m_rotationEditor);
}

void ProgramWindows::openPlayerHistory(const QString& query)
{
    showWindow(*m_history);
    if (!query.isEmpty())
        m_history->searchFor(query);
}

void ProgramWindows::openServerGraph(const QString& address, const QString& title)
{
    m_graph->showServer(address.toStdString(), title);
    showWindow(*m_graph);
}

void ProgramWindows::addWatchEntry(const history::WatchEntry& prefilled)
{
    history::PlayerHistory* store = m_services.windowHistory();
    history::WatchList* list = store ? store->watchList() : nullptr;
    if (!list) {
        MessageBox::warning(m_main.get(), own::text("watch.dialog.caption"), own::text("msg.watch.nostore"));
        return;
    }
    m_watchEntry->prefill(prefilled);
    showModal(*m_watchEntry);
    if (m_watchEntry->result() != QDialog::Accepted)
        return;
    const auto entry = m_watchEntry->filledIn();
    if (!entry)
        return;
    if (auto added = list->addEntry(*entry); !added) {
        MessageBox::critical(m_main.get(), own::text("watch.dialog.caption"),
                             own::text("msg.watch.failed").arg(fromGameText(added.error())));
        return;
    }
    if (m_services.watch)
        m_services.watch->reload();
    if (m_history->isVisible())
        m_history->watchPanel().refresh();
}

void ProgramWindows::showLivePlayer(const QString& server, const MergedPlayer& player)
{
    const ServerList& servers = m_services.data.servers;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const std::string address = servers.at(i)->read(
            [](const ServerState& state) { return state.settings.ip + ":" + std::to_string(state.settings.port); });
        if (QString::fromStdString(address) != server)
            continue;
        m_main->selectServer(static_cast<int>(i));
        m_main->playerList().markPlayer(player);
        m_main->bringToFront();
        return;
    }
}

void ProgramWindows::showWindow(QWidget& window)
{
    if (!window.isVisible() && m_main->isVisible())
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), m_main->geometry()));
    fitOnScreen(window);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace korvix
