#include "MainWindow.h"

#include "automation/AutoMessages.h"
#include "platform/ProcessStart.h"
#include "core/Exchange.h"
#include "core/RconQueries.h"
#include "core/PlayerMerge.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/GridRows.h"
#include "ui/main/InfoGridModel.h"
#include "ui/main/PlayerListPage.h"
#include "ui/main/WatchAlerts.h"
#include "ui/main/SelectedServer.h"
#include "ui/main/ServerPasswordDialog.h"
#include "ui/pages/AddOnPages.h"
#include "ui/pages/ConsolePage.h"
#include "ui/pages/GameOptionsPage.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/pages/GametypesPage.h"
#include "ui/pages/MapsPage.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/widgets/ScreenFit.h"
#include "ui/main/ServerListCommands.h"
#include "ui/widgets/WebLinks.h"
#include "ui_MainWindow.h"
#include "updater/UpdateProcedure.h"

#include <QCloseEvent>
#include <QLabel>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QScrollArea>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The pictures sit in a static library: nothing else references them, so the linker would drop them.
static void initUiResources()
{
    Q_INIT_RESOURCE(korvix2_ui);
}

namespace korvix {

namespace {

constexpr int clientWidth = 800;
constexpr int clientHeight = 532;
constexpr int defaultInfoPanelWidth = 300;
constexpr int defaultUpperAreaHeight = 209;
constexpr int serverGridInfoColumnWidth = 36;
constexpr int defaultColumnWidth = 100;

} // namespace

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_services(services)
    , m_exchanges({[this](bool blocked) { setInputBlocked(blocked); }, [this] { showTransferActive(); },
                   [this] { hideTransferActive(); }})
    , m_selected(std::make_unique<SelectedServer>(services.data.servers, *services.engine, m_exchanges))
{
    initUiResources();
    ui->setupUi(this);

    m_serverList = new ServerListCommands(*this, *ui, m_services, *m_selected);
    connect(m_serverList, &ServerListCommands::listRedrawNeeded, this, &MainWindow::redrawServerGrid);
    connect(ui->servergrid, &ServerGridView::rowSelected, this, &MainWindow::selectServer);
    m_playerList = new PlayerListPage(m_services, *m_selected, ui->playersTab);
    m_watchAlerts = new WatchAlerts(*this);
    connect(&m_services.workerSignals, &WorkerSignals::watchAlert, m_watchAlerts, &WatchAlerts::show);
    ui->playersTabLayout->addWidget(m_playerList);
    connect(ui->messageAllPlayersAction, &QAction::triggered, m_playerList, &PlayerListPage::tellAllPlayers);
    connect(ui->kickAllPlayersAction, &QAction::triggered, m_playerList, &PlayerListPage::kickAllPlayers);
    connect(ui->kickAllPlayersWithReasonAction, &QAction::triggered, m_playerList,
            &PlayerListPage::kickAllPlayersWithReason);
    connect(m_playerList, &PlayerListPage::actionsEnabled, this, [this](bool enabled) {
        for (QAction* action :
             {ui->messageAllPlayersAction, ui->kickAllPlayersAction, ui->kickAllPlayersWithReasonAction})
            action->setEnabled(enabled);
    });
    m_playerList->setActionsEnabled(false); // until a server's player table is read
    createGametypesPage();
    m_mapsPage = new MapsPage(*m_selected, m_services.mapPictures, ui->mapsTab);
    ui->mapsTabLayout->addWidget(m_mapsPage);
    connect(m_mapsPage, &MapsPage::rotationEditorRequested, this, &MainWindow::rotationEditorRequested);
    createOptionPages();
    m_consolePage = new ConsolePage(*m_selected, ui->consoleTab);
    ui->consoleTabLayout->addWidget(m_consolePage);
    m_pages = {{ui->playersTab, m_playerList},        {ui->mapsTab, m_mapsPage},
               {ui->gametypesTab, m_gametypesPage},   {ui->gameOptionsTab, m_gameOptionsPage},
               {ui->punkbusterTab, m_punkbusterPage}, {ui->pamModTab, m_pamModPage},
               {ui->consoleTab, m_consolePage},       {ui->modsTab, m_modsPage}};
    pinRowHeight(ui->servergrid, 18);
    ui->servergrid->setColumnWidth(0, serverGridInfoColumnWidth);
    for (int column = 1; column < ui->servergrid->model()->columnCount(); ++column)
        ui->servergrid->setColumnWidth(column, defaultColumnWidth);
    m_infoModel = new InfoGridModel(this);
    ui->infogrid->setModel(m_infoModel);
    ui->infogrid->setColumnWidth(0, 100);
    ui->infogrid->setColumnWidth(1, 500);
    styleSmallGrid(ui->infogrid);
    ui->infogrid->setShowGrid(false);
    ui->infogrid->verticalHeader()->hide();

    // Every page but the player list stays empty without rcon password: the line says why at once.
    m_noRconNotice = new QLabel(this);
    m_noRconNotice->setObjectName(u"noRconPasswordNotice"_s);
    // One line whatever its length: a busy line that grew would resize the pages.
    m_noRconNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_noRconNotice->setStyleSheet(u"color: #a00000; font-weight: bold;"_s);
    m_noRconNotice->hide();
    ui->busyLayout->insertWidget(1, m_noRconNotice, 1);

    // The busy line keeps its height while "Abbruch" is hidden: a line that came and went with every
    // exchange would resize the pages, and their refresh would empty what the exchange just read.
    QSizePolicy abortPolicy = ui->abortButton->sizePolicy();
    abortPolicy.setRetainSizeWhenHidden(true);
    ui->abortButton->setSizePolicy(abortPolicy);

    connect(ui->infoPanelToggle, &QToolButton::clicked, this, &MainWindow::toggleInfoPanel);
    connect(ui->abortButton, &QPushButton::clicked, this, &MainWindow::abortTransfer);
    connect(ui->quitAction, &QAction::triggered, this, &MainWindow::close);
    connect(ui->settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::aboutRequested);
    connect(ui->guidDatabaseAction, &QAction::triggered, this, &MainWindow::guidDatabaseRequested);
    {
        // Beyond the design: no design key, its text is an own text.
        auto* history = new QAction(this);
        nameControl(history, u"playerHistoryAction"_s, QString());
        own::bind(history, own::Role::Text, "menu.history");
        ui->fileMenu->insertAction(ui->browserAction, history);
        connect(history, &QAction::triggered, this, &MainWindow::playerHistoryRequested);
    }
    connect(ui->browserAction, &QAction::triggered, this, &MainWindow::browserRequested);
    connect(ui->quickCommandsAction, &QAction::triggered, this, &MainWindow::quickCommandsRequested);
    connect(ui->autoupdateAction, &QAction::triggered, this, &MainWindow::startAutoupdate);
    connect(ui->autoMessagesAction, &QAction::triggered, this, [this] {
        if (m_services.data.servers.count() > 0)
            Q_EMIT autoMessagesRequested();
    });
    // Automatic messages go out only while the switch is on; each server's cycle survives switching.
    m_autoMessages.setInterval(1000);
    connect(&m_autoMessages, &QTimer::timeout, this,
            [this] { sendAutoMessages(m_services.data.servers, std::chrono::steady_clock::now()); });
    connect(ui->autoMessagesOnAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            m_autoMessages.start();
        else
            m_autoMessages.stop();
    });
    // The main menu's and the server list's "Server betreten" are one action (double click included).
    connect(ui->joinServerAction, &QAction::triggered, this, [this] {
        if (selectedServer())
            Q_EMIT joinRequested(selectedIndex());
    });
    connect(ui->helpAction, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(WebLinks::helpPage())); });
    connect(ui->supportForumAction, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(WebLinks::supportForum())); });
    connect(ui->serverPages, &QTabWidget::currentChanged, this, [this] { refreshCurrentPage(); });
    // F10 opens the first menu, as the desktops' own programs do.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(u"menuBarShortcut"_s);
    connect(menuKey, &QShortcut::activated, this, &MainWindow::openMenuBar);
    // The pages that size their contents by the page's width follow a resize of the lower panel. The
    // page stack is watched, not the tab widget: the tab widget gives its pages their new size in its
    // own resize handler, which runs only after its filters.
    if (auto* pages = ui->serverPages->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pages->installEventFilter(this);

    m_scheduler.setSingleShot(true);
    connect(&m_scheduler, &QTimer::timeout, this, &MainWindow::runSchedulerTick);

    // The player grid appears once the first polls had time to fill it.
    pinRowHeight(playergrid(), 18);
    playergrid()->hide();
    QTimer::singleShot(3000, this, [this] { playergrid()->show(); });

    connect(&m_services.workerSignals, &WorkerSignals::transferStarted, this, &MainWindow::showTransferActive);
    connect(&m_services.workerSignals, &WorkerSignals::transferFinished, this, &MainWindow::hideTransferActive);

    // Growing the window widens the server list and the pages; the info panel and the upper area
    // keep their size.
    ui->infoSplitter->setStretchFactor(0, 1);
    ui->infoSplitter->setStretchFactor(1, 0);
    ui->areaSplitter->setStretchFactor(0, 0);
    ui->areaSplitter->setStretchFactor(1, 1);

    // On a small or scaled screen the server list and the pages scroll below the menu bar instead of
    // holding the window larger than the screen.
    scrollCentralWidget(*this);

    // The client area excludes the menu bar, which Qt counts as part of the window.
    resize(clientWidth, clientHeight + menuBar()->sizeHint().height());
    setInfoPanelVisible(true);
    ui->infoSplitter->setSizes({clientWidth - defaultInfoPanelWidth, defaultInfoPanelWidth});
    ui->areaSplitter->setSizes({defaultUpperAreaHeight, clientHeight - defaultUpperAreaHeight});

    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size(), screen->availableGeometry()));
    fitOnScreen(*this);
}

MainWindow::~MainWindow()
{
    stopScheduler();
}

const DataFolder& MainWindow::dataFolder() const
{
    return m_services.data.folder();
}

ServerPageActions& MainWindow::selectedServerActions() const
{
    return *m_selected;
}

std::shared_ptr<Server> MainWindow::selectedServer() const
{
    return m_selected->server();
}

int MainWindow::selectedIndex() const
{
    return m_selected->index();
}

void MainWindow::selectServer(int index)
{
    m_selected->select(index);
    ui->servergrid->followSelectedRow(selectedIndex());
    refreshViews();
    // A click on the server already shown keeps what its page holds: the console's replies, the
    // values read into the gametype and PAM boxes. The same row may hold another server after a
    // move or delete, so the server itself is compared.
    const auto server = selectedServer();
    if (!server || server != m_pageServer.lock())
        refreshCurrentPage();
}

void MainWindow::startScheduler(int intervalMs)
{
    m_schedulerInterval = intervalMs;
    if (!m_scheduler.isActive())
        m_scheduler.start(m_schedulerInterval);
}

void MainWindow::stopScheduler()
{
    m_scheduler.stop();
}

void MainWindow::runSchedulerTick()
{
    try {
        schedulerTick();
    } catch (const std::exception& e) {
        korvix::trace::failure("TThreadTimer", e.what());
    }
    // Re-armed after the tick: a tick that took long never queues up the next ones.
    m_scheduler.start(m_schedulerInterval);
}

void MainWindow::schedulerTick()
{
    if (m_services.engine->isPaused())
        return;
    refreshViews();
    m_services.engine->fillPollSlots(m_services.settings.pollPolicy);
    autosaveAndReport(std::chrono::steady_clock::now());
}

void MainWindow::autosaveAndReport(std::chrono::steady_clock::time_point now)
{
    for (const auto& message : m_services.data.autosaveIfDue(now).messages) {
        korvix::trace::failure("autosave", message);
        // Shown after the tick: a modal box inside it would hold up the next tick.
        QTimer::singleShot(0, this, [this, text = QString::fromStdString(message)] {
            MessageBox::information(this, u"Korvix 2"_s, text);
        });
    }
}

void MainWindow::updateRconActions()
{
    bool rcon = false;
    bool players = false;
    if (const auto server = selectedServer()) {
        server->read([&](const ServerState& s) {
            rcon = !s.settings.rconPassword.empty();
            players = rcon && !s.status.rconPlayers.empty();
        });
    }
    ui->serverPasswordAction->setEnabled(rcon);
    m_playerList->setActionsEnabled(players);
    const bool told = selectedServer() && !rcon;
    if (told) {
        const QString notice = own::text("main.norconpassword");
        m_noRconNotice->setText(notice);
        // The whole text where a narrow window cuts the line.
        m_noRconNotice->setToolTip(notice);
    }
    m_noRconNotice->setVisible(told);
}

ServerPage* MainWindow::currentPage() const
{
    for (const auto& [tab, page] : m_pages) {
        if (tab == ui->serverPages->currentWidget())
            return page;
    }
    return nullptr;
}

void MainWindow::refreshViews()
{
    try {
        redrawServerGrid();
        updateRconActions();
        m_infoModel->refresh(selectedServer().get());
        if (ServerPage* page = currentPage())
            page->showServer(selectedServer().get(), ServerPage::Reason::Tick);
    } catch (const std::exception& e) {
        korvix::trace::failure("RefreshAlles0", e.what());
    }
}

void MainWindow::refreshCurrentPage()
{
    try {
        const auto server = selectedServer();
        m_pageServer = server;
        if (ServerPage* page = currentPage())
            page->showServer(server.get(), ServerPage::Reason::Shown);
    } catch (const std::exception& e) {
        korvix::trace::failure(korvix::trace::words::kRefreshPage, e.what());
    }
}

void MainWindow::redrawServerGrid()
{
    if (m_serverList)
        m_serverList->refreshRows();
    // The rows the view shows right now are the servers the workers poll.
    std::vector<int> visible;
    const int rows = ui->servergrid->model() ? ui->servergrid->model()->rowCount() : 0;
    const int first = ui->servergrid->rowAt(0);
    if (rows > 0 && first >= 0) {
        int last = ui->servergrid->rowAt(ui->servergrid->viewport()->height() - 1);
        if (last < 0)
            last = rows - 1;
        for (int row = first; row <= last; ++row)
            visible.push_back(row);
    }
    m_services.engine->visibleServers().assign(visible);
    ui->servergrid->followSelectedRow(selectedIndex());
    ui->servergrid->viewport()->update();
}

void MainWindow::createGametypesPage()
{
    m_gametypesPage = new GametypesPage(*m_selected, ui->gametypesTab);
    ui->gametypesTabLayout->addWidget(m_gametypesPage);
}

void MainWindow::createOptionPages()
{
    const auto place = [](QWidget* tab, QWidget* page) {
        // A page keeps the size its controls need and scrolls in a smaller window, without making
        // the window or the lower panel bigger than the user made them.
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scrollingView(page, tab));
    };
    m_gameOptionsPage = new GameOptionsPage(*m_selected, m_services.options, ui->gameOptionsTab);
    place(ui->gameOptionsTab, m_gameOptionsPage);
    m_punkbusterPage = new PunkbusterPage(*m_selected, ui->punkbusterTab);
    place(ui->punkbusterTab, m_punkbusterPage);
    m_pamModPage = new PamModPage(*m_selected, m_services.options, ui->pamModTab);
    place(ui->pamModTab, m_pamModPage);
    m_modsPage = new ModsPage(*m_selected, m_services.options, m_services.data.folder(), ui->modsTab);
    place(ui->modsTab, m_modsPage);
    m_passwordDialog =
        std::make_unique<ServerPasswordDialog>(*m_selected, [this] { return m_services.settings.fadeIn; });
    connect(ui->serverPasswordAction, &QAction::triggered, this, &MainWindow::changeServerPassword);
}

void MainWindow::changeServerPassword()
{
    if (selectedServer())
        m_passwordDialog->open(this);
}

void MainWindow::setInputBlocked(bool blocked)
{
    menuBar()->setEnabled(!blocked);
    ui->areaSplitter->setEnabled(!blocked);
}

void MainWindow::openMenuBar()
{
    QMenuBar* bar = menuBar();
    if (!bar->isEnabled())
        return;
    for (QAction* top : bar->actions()) {
        if (top->menu() && top->isVisible() && top->isEnabled()) {
            bar->setActiveAction(top);
            return;
        }
    }
}

void MainWindow::sendConsoleCommand()
{
    m_consolePage->sendCommand();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->parent() == ui->serverPages)
        refreshCurrentPage();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            minimised();
        else
            restored();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::minimised()
{
    m_services.engine->setPaused(true);
    for (std::size_t i = 0; i < m_services.data.servers.count(); ++i) {
        m_services.data.servers.at(i)->update([](ServerState& s) { s.status.players.clear(); });
    }
    if (!m_services.settings.trayOnMinimise || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon().show();
    m_trayForMessages = false; // the icon stays while the window waits there
    // Hiding from within the state change confuses some window managers; do it right after.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
}

QSystemTrayIcon& MainWindow::trayIcon()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(
            windowIcon().isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon(), this);
        m_tray->setToolTip(u"Korvix2"_s);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(static_cast<int>(reason)); });
        connect(m_tray, &QSystemTrayIcon::messageClicked, m_watchAlerts, &WatchAlerts::messageClicked);
    }
    return *m_tray;
}

void MainWindow::notify(const QString& title, const QString& text)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        constexpr int kShownMs = 5000;
        QSystemTrayIcon& tray = trayIcon();
        if (!tray.isVisible()) {
            tray.show();
            m_trayForMessages = true;
        }
        // Gone again after the last message, unless the window went to the notification area meanwhile.
        if (m_trayForMessages) {
            if (!m_trayMessagesEnd) {
                m_trayMessagesEnd = new QTimer(this);
                m_trayMessagesEnd->setSingleShot(true);
                connect(m_trayMessagesEnd, &QTimer::timeout, this, [this] {
                    if (m_trayForMessages && !isHidden())
                        m_tray->hide();
                    m_trayForMessages = false;
                });
            }
            m_trayMessagesEnd->start(kShownMs);
        }
        tray.showMessage(title, text, QSystemTrayIcon::Information, kShownMs);
    }
    Q_EMIT notified(title, text);
}

void MainWindow::restored()
{
    m_services.engine->setPaused(false);
}

void MainWindow::trayActivated(int reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        bringToFront();
}

void MainWindow::bringToFront()
{
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
    if (m_tray)
        m_tray->hide();
    m_services.engine->setPaused(false);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_tray)
        m_tray->hide();
    // A console or page exchange retrying a dead server ends with the window, as with "Abbruch".
    if (m_exchanges.isRunning())
        m_selected->abort();
    stopScheduler();
    QMainWindow::closeEvent(event);
}

QTableView* MainWindow::servergrid() const
{
    return ui->servergrid;
}

QTableView* MainWindow::infogrid() const
{
    return ui->infogrid;
}

QTableView* MainWindow::playergrid() const
{
    return m_playerList->grid();
}

bool MainWindow::isInfoPanelVisible() const
{
    return !ui->infoPanel->isHidden();
}

void MainWindow::setInfoPanelVisible(bool visible)
{
    // QSplitter hides the handle of a hidden panel and gives the panel its old width back when it
    // reappears, so the server list ends where it ended before.
    ui->infoPanel->setVisible(visible);
    ui->infoPanelToggle->setIcon(QIcon(visible ? u":/images/infopanel-hide.png"_s : u":/images/infopanel-show.png"_s));
}

void MainWindow::showTransferActive()
{
    ui->busyLabel->setText(runtime::text(runtime::Text::TransferActive));
    ui->abortButton->show();
}

void MainWindow::hideTransferActive()
{
    ui->busyLabel->clear();
    ui->abortButton->hide();
}

void MainWindow::toggleInfoPanel()
{
    setInfoPanelVisible(!isInfoPanelVisible());
}

void MainWindow::abortTransfer()
{
    m_selected->abort();
    Q_EMIT abortRequested();
}

void MainWindow::runtimeTextsChanged()
{
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property("tipFollowsText").toBool())
            label->setToolTip(label->text());
    }
    if (ui->abortButton->isVisible())
        ui->busyLabel->setText(runtime::text(runtime::Text::TransferActive));
}

void MainWindow::startAutoupdate()
{
    const QString programs = m_programsFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programsFolder;
    const std::filesystem::path installation =
        QFile::encodeName(QDir(programs + u"/.."_s).absolutePath()).toStdString();
    if (updater::keeperOf(installation) == updater::Keeper::PackageManager) {
        // Nothing is saved and nothing ends: the updater would only refuse and start Korvix2 again.
        MessageBox::information(this, u"Korvix 2"_s, own::text("msg.autoupdate.package"));
        return;
    }
    // The server list and GUID database are saved before the updater exists, so that no save of ours
    // can race its "end" jobs; the rest of the closing steps are left out, as for any forced end.
    for (const auto& message : m_services.data.saveAtExit().messages)
        korvix::trace::failure("Autoupdate", message);
    ProgramStart updater;
    updater.program = QFile::encodeName(programs + u"/Korvix2autoupdate"_s).toStdString();
    updater.arguments = {"autostart"};
    if (auto started = startDetached(updater); !started) {
        MessageBox::critical(this, u"Korvix 2"_s, QString::fromStdString(started.error()));
        return;
    }
    m_endingForUpdate = true;
    QCoreApplication::exit(0);
}

} // namespace korvix
