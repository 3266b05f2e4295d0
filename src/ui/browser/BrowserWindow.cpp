#include "BrowserWindow.h"

#include "browser/BrowserRefresh.h"
#include "browser/FoundServerFile.h"
#include "core/GameVersions.h"
#include "core/ServerList.h"
#include "settings/IniFile.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/browser/BrowserGrid.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// The delegate paints the flag 16 pixels wide from the second pixel on, so this width leaves a
// little room on both sides.
constexpr int kFlagColumnWidth = 19;

QLabel* namedLabel(const QString& name, const QString& design, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    nameControl(label, name, design);
    return label;
}

QString searchHint()
{
    return own::text("msg.browser.searchhint");
}

} // namespace

BrowserWindow::BrowserWindow(AppServices& services, QWidget* parent)
    : QDialog(parent)
    , m_services(services)
    , m_hostInfo(services.data.flags)
    , m_exchanges({[this](bool blocked) {
    // Painting goes on while the master answers; input waits for the end.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(!blocked);
                   },
                   [this] { setCursor(Qt::BusyCursor); }, [this] { unsetCursor(); }})
{
    nameControl(this, u"BrowserWindow"_s, u"TForm12"_s);
    setWindowTitle(u"Masterserverliste"_s);
    setModal(true);
    setMinimumSize(765, 550);
    resize(765, 550);

    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    nameControl(m_pages, u"browserTabs"_s, u"PageControl1"_s);
    auto* serverPage = new QWidget(m_pages);
    nameControl(serverPage, u"serverPage"_s, u"TabSheet1"_s);
    auto* filterPage = new QWidget(m_pages);
    nameControl(filterPage, u"filterPage"_s, u"TabSheet2"_s);
    m_pages->addTab(serverPage, u"Serverliste"_s);
    m_pages->addTab(filterPage, u"Filter"_s);
    buildServerPage(serverPage);
    buildFilterPage(filterPage);
    layout->addWidget(m_pages, 1);

    auto* bottom = new QHBoxLayout;
    auto* query = new QGroupBox(u"Serverliste abfragen"_s, this);
    nameControl(query, u"queryGroup"_s, u"GroupBox1"_s);
    auto* queryRow = new QHBoxLayout(query);
    m_refreshButton = new QPushButton(u"&Refresh"_s, query);
    nameControl(m_refreshButton, u"refreshButton"_s, u"Button1"_s);
    m_version = new QComboBox(query);
    nameControl(m_version, u"versionBox"_s, u"ComboBox2"_s);
    for (int protocol : kBrowserProtocols) {
        const std::string_view caption = gameVersion(protocol)->browserCaption;
        m_version->addItem(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
    }
    m_version->setCurrentIndex(0);
    queryRow->addWidget(m_refreshButton);
    queryRow->addWidget(namedLabel(u"versionLabel"_s, u"Label1"_s, u"COD Version:"_s, query));
    queryRow->addWidget(m_version);
    bottom->addWidget(query);

    auto* search = new QGroupBox(u"Serversuche"_s, this);
    nameControl(search, u"searchGroup"_s, u"GroupBox2"_s);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->addWidget(namedLabel(u"searchLabel"_s, u"Label2"_s, u"Servername"_s, search));
    m_searchText = new QLineEdit(search);
    nameControl(m_searchText, u"searchTextEdit"_s, u"Edit1"_s);
    auto* searchButton = new QPushButton(u"&Suche"_s, search);
    nameControl(searchButton, u"searchButton"_s, u"Button3"_s);
    searchRow->addWidget(m_searchText, 1);
    searchRow->addWidget(searchButton);
    bottom->addWidget(search, 1);

    auto* counts = new QGridLayout;
    counts->addWidget(namedLabel(u"foundCaptionLabel"_s, u"Label3"_s, u"Server:"_s, this), 0, 0);
    m_foundCount = namedLabel(u"foundCountLabel"_s, u"Label4"_s, u"0"_s, this);
    counts->addWidget(m_foundCount, 0, 1);
    counts->addWidget(namedLabel(u"shownCaptionLabel"_s, u"Label5"_s, u"Angezeigt:"_s, this), 1, 0);
    m_shownCount = namedLabel(u"shownCountLabel"_s, u"Label7"_s, u"0"_s, this);
    counts->addWidget(m_shownCount, 1, 1);
    bottom->addLayout(counts);
    auto* close = new QPushButton(u"Schl&ießen"_s, this);
    nameControl(close, u"closeButton"_s, u"Button2"_s);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // What the last adoption into the server list did.
    m_adoptStatus = new QLabel(this);
    m_adoptStatus->setObjectName(u"adoptStatusLabel"_s);
    m_adoptStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_adoptStatus);

    m_progress.setInterval(3000);
    m_repaint.setInterval(1500);
    m_repaint.setSingleShot(true);
    connect(&m_progress, &QTimer::timeout, this, &BrowserWindow::progressTick);
    connect(&m_repaint, &QTimer::timeout, this, &BrowserWindow::showRows);
    connect(m_refreshButton, &QPushButton::clicked, this, &BrowserWindow::refresh);
    connect(searchButton, &QPushButton::clicked, this, &BrowserWindow::searchName);
    connect(m_searchText, &QLineEdit::returnPressed, this, &BrowserWindow::searchName);
    connect(m_searchText, &QLineEdit::textChanged, this, [this] { m_search.reset(); });
    connect(close, &QPushButton::clicked, this, &BrowserWindow::closeAndStop);
    FadeInEffect::fadeOnEveryShow(*this, [this] { return m_services.settings.fadeIn; });

    loadFiles();
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::buildServerPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* sortRow = new QHBoxLayout;
    sortRow->addStretch(1);
    m_sort = new QComboBox(page);
    nameControl(m_sort, u"sortBox"_s, u"ComboBox3"_s);
    for (const auto& choice : kSortChoices)
        m_sort->addItem(QString::fromLatin1(choice.data(), static_cast<qsizetype>(choice.size())));
    sortRow->addWidget(m_sort);
    layout->addLayout(sortRow);

    m_grid = new QTableView(page);
    // The layout file finds the grid's column widths by this name.
    m_grid->setObjectName(u"masterserver"_s);
    m_model = new BrowserGridModel(this);
    m_grid->setModel(m_model);
    m_delegate = new BrowserGridDelegate(m_hostInfo, this);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->setMouseTracking(true);
    m_grid->viewport()->installEventFilter(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    styleSmallGrid(m_grid);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setMinimumSectionSize(kFlagColumnWidth);
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_grid->setColumnWidth(column, 100);
    setFlagColumnWidth();
    layout->addWidget(m_grid, 1);

    m_menu = new QMenu(m_grid);
    nameControl(m_menu, u"serverMenu"_s, u"PopupMenu1"_s);
    QAction* adopt = m_menu->addAction(u"Server in &Serverliste übernehmen"_s);
    nameControl(adopt, u"adoptServerAction"_s, u"ServerinServerlistebernehmen1"_s);
    QAction* join = m_menu->addAction(u"Server &betreten"_s);
    nameControl(join, u"joinServerAction"_s, u"Serverbetreten1"_s);
    connect(adopt, &QAction::triggered, this, &BrowserWindow::adoptHoveredServer);
    connect(join, &QAction::triggered, this, &BrowserWindow::joinHoveredServer);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &BrowserWindow::joinHoveredServer);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_grid->viewport()->mapToGlobal(pos)); });
    // Every way a row becomes the selected one pings it once: the mouse, the keys, "Suche".
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { rowSelected(current.row()); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, &BrowserWindow::applySort);
}

void BrowserWindow::buildFilterPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    const QString captions[15] = {u"Mapname"_s,
                                  u"Gametype"_s,
                                  u"Pure"_s,
                                  u"Aktiv"_s,
                                  u"Passwort"_s,
                                  u"Aktiv"_s,
                                  u"Mod"_s,
                                  u"Aktiv"_s,
                                  u"Voice"_s,
                                  u"Aktiv"_s,
                                  u"MaxPing"_s,
                                  u"MaxClients"_s,
                                  u"Clients"_s,
                                  u"Server nicht leer und nicht voll"_s,
                                  u"Standort des Servers (z.B. DE):"_s};
    // In the order of the filter's keys in mservconfig.cfg (checkbox1..15, edit2..7).
    static const QString checkNames[] = {u"mapCheck"_s,         u"gametypeCheck"_s,        u"pureCheck"_s,
                                         u"pureActiveCheck"_s,  u"passwordCheck"_s,        u"passwordActiveCheck"_s,
                                         u"modCheck"_s,         u"modActiveCheck"_s,       u"voiceCheck"_s,
                                         u"voiceActiveCheck"_s, u"maxPingCheck"_s,         u"maxClientsCheck"_s,
                                         u"clientsCheck"_s,     u"notEmptyNotFullCheck"_s, u"countryCheck"_s};
    static const QString editNames[] = {u"mapEdit"_s,        u"gametypeEdit"_s, u"maxPingEdit"_s,
                                        u"maxClientsEdit"_s, u"clientsEdit"_s,  u"countryEdit"_s};
    for (int i = 0; i < 15; ++i) {
        m_checks[i] = new QCheckBox(captions[i], page);
        nameControl(m_checks[i], checkNames[i], u"CheckBox"_s + QString::number(i + 1));
    }
    for (int i = 0; i < 6; ++i) {
        m_edits[i] = new QLineEdit(page);
        nameControl(m_edits[i], editNames[i], u"Edit"_s + QString::number(i + 2));
    }
    int row = 0;
    grid->addWidget(m_checks[0], row, 0);
    grid->addWidget(m_edits[0], row++, 1);
    grid->addWidget(m_checks[1], row, 0);
    grid->addWidget(m_edits[1], row++, 1);
    for (int pair = 0; pair < 4; ++pair) {
        grid->addWidget(m_checks[2 + 2 * pair], row, 0);
        grid->addWidget(m_checks[3 + 2 * pair], row++, 1);
    }
    for (int limit = 0; limit < 3; ++limit) {
        auto* condition = new QGroupBox(page);
        own::bind(condition, own::Role::Title, "f12.condition.caption");
        static const QString conditionNames[] = {u"maxPingCondition"_s, u"maxClientsCondition"_s,
                                                 u"clientsCondition"_s};
        nameControl(condition, conditionNames[limit], u"RadioGroup"_s + QString::number(limit + 1));
        auto* buttons = new QHBoxLayout(condition);
        m_less[limit] = new QRadioButton(u"<"_s, condition);
        m_greater[limit] = new QRadioButton(u">"_s, condition);
        m_less[limit]->setChecked(true);
        buttons->addWidget(m_less[limit]);
        buttons->addWidget(m_greater[limit]);
        grid->addWidget(m_checks[10 + limit], row, 0);
        grid->addWidget(m_edits[2 + limit], row, 1);
        grid->addWidget(condition, row++, 2);
    }
    grid->addWidget(m_checks[13], row++, 0, 1, 2);
    grid->addWidget(m_checks[14], row, 0);
    grid->addWidget(m_edits[5], row++, 1);
    auto* apply = new QPushButton(u"&Filtereinstellungen übernehmen"_s, page);
    nameControl(apply, u"applyButton"_s, u"Button4"_s);
    grid->addWidget(apply, row++, 0, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
    connect(apply, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(0);
        applyFilter();
    });
}

BrowserFilter BrowserWindow::currentFilter() const
{
    BrowserFilter f;
    // Pointers to the fields in checkbox order, so that one loop can fill them all. showFilter()
    // lists the same fields in the same order; if the two differ, a filter comes back from the
    // controls changed.
    bool* checks[15] = {&f.mapname,        &f.gametype,   &f.pure,      &f.pureActive,      &f.password,
                        &f.passwordActive, &f.mod,        &f.modActive, &f.voice,           &f.voiceActive,
                        &f.maxPing,        &f.maxClients, &f.clients,   &f.notEmptyNotFull, &f.country};
    for (int i = 0; i < 15; ++i)
        *checks[i] = m_checks[i]->isChecked();
    std::string* texts[6] = {&f.mapText,         &f.gametypeText, &f.maxPingValue,
                             &f.maxClientsValue, &f.clientsValue, &f.countryText};
    for (int i = 0; i < 6; ++i)
        *texts[i] = toGameText(m_edits[i]->text());
    int* conditions[3] = {&f.maxPingCondition, &f.maxClientsCondition, &f.clientsCondition};
    for (int i = 0; i < 3; ++i)
        *conditions[i] = m_greater[i]->isChecked() ? BrowserFilter::Greater : BrowserFilter::Less;
    // The box reports -1 when nothing is chosen; that counts as the first sort order.
    f.sortChoice = std::max(0, m_sort->currentIndex());
    return f;
}

void BrowserWindow::showFilter(const BrowserFilter& f)
{
    const bool checks[15] = {f.mapname,        f.gametype,   f.pure,      f.pureActive,      f.password,
                             f.passwordActive, f.mod,        f.modActive, f.voice,           f.voiceActive,
                             f.maxPing,        f.maxClients, f.clients,   f.notEmptyNotFull, f.country};
    for (int i = 0; i < 15; ++i)
        m_checks[i]->setChecked(checks[i]);
    const std::string* texts[6] = {&f.mapText,         &f.gametypeText, &f.maxPingValue,
                                   &f.maxClientsValue, &f.clientsValue, &f.countryText};
    for (int i = 0; i < 6; ++i)
        m_edits[i]->setText(fromGameText(*texts[i]));
    const int conditions[3] = {f.maxPingCondition, f.maxClientsCondition, f.clientsCondition};
    // Checking one button of the group unchecks the other, so the unwanted one needs no call.
    for (int i = 0; i < 3; ++i)
        (conditions[i] == BrowserFilter::Greater ? m_greater[i] : m_less[i])->setChecked(true);
    // Changing the index would otherwise run applySort(), which during loadFiles() would come
    // before the saved servers are in the list.
    const QSignalBlocker quiet(m_sort);
    m_sort->setCurrentIndex(f.sortChoice);
}

void BrowserWindow::setFlagColumnWidth()
{
    m_grid->setColumnWidth(0, kFlagColumnWidth);
}

// Reads the filter first and the saved servers second, because the closing applyFilter() takes its
// conditions from the controls that showFilter() has set.
void BrowserWindow::loadFiles()
{
    IniFile config;
    const auto configFile = m_services.data.folder().file(std::string(kBrowserConfigFile));
    const auto read = config.load(configFile);
    // Only these two states are traced here; any other goes on without a trace line. The filter is
    // built from config in every case.
    if (read.state == IniFile::LoadState::Damaged || read.state == IniFile::LoadState::Unreadable)
        trace::failure(trace::words::kStart, std::string(kBrowserConfigFile) + ": " + read.error);
    m_services.browserConfigGuard.afterLoad(configFile, read);
    if (std::string notice = loadNotice(read, kBrowserConfigFile); !notice.empty())
        m_notices.push_back(std::move(notice));
    m_services.browserFilter =
        browserFilterFrom([&config](std::string_view key) { return config.value(kBrowserConfigSection, key); });
    showFilter(m_services.browserFilter);

    const auto foundFile = m_services.data.folder().file(std::string(kFoundServerFile));
    const auto loaded = loadFoundServers(foundFile);
    m_services.foundServers.replace(loaded.records);
    m_services.foundServersGuard.afterLoad(foundFile, loaded.file);
    if (!loaded.file.ok()) {
        // What was read stays; the rest of the window's set-up waits for the user's first filter.
        trace::failure(trace::words::kStart, loaded.file.error);
        return;
    }
    applyFilter();
}

void BrowserWindow::applyFilter()
{
    try {
        // Filtering and sorting share one snapshot. The shown list holds indices into the records,
        // and these would not fit a second copy taken after the probes had changed the list.
        const auto records = m_services.foundServers.snapshot();
        // The conditions are read from the controls at each call. progressTick() calls this as
        // well, so edits on the filter page also count at the next tick, without the button.
        const BrowserFilter filter = currentFilter();
        auto shown = filterFoundServers(records, filter);
        sortShownServers(shown, records, filter.sortChoice);
        // Comes last, so an exception in the steps above leaves the previous shown list in place;
        // showRows() then displays that one.
        m_services.foundServers.setShown(std::move(shown));
    } catch (const std::exception& e) {
        trace::failure("ApplyBrowserFilter", e.what());
    }
    showRows();
}

// Reorders the list already shown and does not filter again, so the same servers stay in view when
// the user picks another order.
void BrowserWindow::applySort()
{
    const auto records = m_services.foundServers.snapshot();
    auto shown = m_services.foundServers.shown();
    sortShownServers(shown, records, std::max(0, m_sort->currentIndex()));
    m_services.foundServers.setShown(std::move(shown));
    showRows();
}

void BrowserWindow::showRows()
{
    m_model->refresh(m_services.foundServers);
    // The first count is that of the live list, the second that of the model's copy, so
    // "Angezeigt" agrees with the rows in the grid.
    m_foundCount->setText(QString::number(m_services.foundServers.size()));
    m_shownCount->setText(QString::number(m_model->rowCount()));
    m_grid->viewport()->update();
}

void BrowserWindow::progressTick()
{
    // The probes are checked before the rows are rebuilt. Once they have ended, the timer stops
    // but this tick still filters once more, which brings in the last answers. Had the check come
    // second, answers arriving in between could stay unseen.
    if (!m_services.probes.running())
        m_progress.stop();
    applyFilter();
}

void BrowserWindow::refresh()
{
    if (m_exchanges.isRunning())
        return;
    m_refreshButton->setEnabled(false);
    m_progress.stop();
    const int choice = std::clamp(m_version->currentIndex(), 0, static_cast<int>(kBrowserProtocols.size()) - 1);
    const std::string protocol = std::to_string(kBrowserProtocols[static_cast<std::size_t>(choice)]);
    // The lists are emptied first; the grid shows that at once.
    m_services.probes.stopAndWait();
    m_services.foundServers.clear();
    showRows();
    const ExchangeControl& control = m_services.engine->control();
    const auto stop = [this, &control] { return m_closeAfterRefresh || control.shutdown.load(); };
    RefreshResult result;
    m_exchanges.run(
        [&](UdpEndpoint& endpoint) {
        result = refreshFoundServers(m_services.foundServers, m_services.probes, endpoint, m_services.masters, protocol,
                                     &m_services.data.ranges, true, 3000, MasterLimits{}, stop);
        return ExchangeReply{};
        },
        DirectExchangeRunner::BusyIndicator::Shown);
    m_refreshButton->setEnabled(true);
    if (result.cut)
        trace::line("Masterserver list cut at " + std::to_string(result.servers));
    switch (result.outcome) {
    case RefreshOutcome::NoMaster:
    case RefreshOutcome::Stopped:
        showRows();
        break;
    case RefreshOutcome::NoAnswer:
        showRows();
        MessageBox::information(this, windowTitle(), own::text("msg.browser.masternoanswer"));
        break;
    case RefreshOutcome::Started:
        m_foundCount->setText(QString::number(result.servers));
        m_progress.start();
        break;
    }
    if (m_closeAfterRefresh) {
        m_closeAfterRefresh = false;
        closeAndStop();
    }
}

void BrowserWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list lives outside the window and may have changed while it was hidden, so the copy is
    // renewed at each show.
    showRows();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    // refresh() is still waiting further up the call stack and goes on to use the window, so the
    // request is noted and the event refused.
    if (m_exchanges.isRunning()) {
        m_closeAfterRefresh = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The Esc key comes straight here without a close event, so the same check is needed again.
void BrowserWindow::reject()
{
    if (m_exchanges.isRunning()) {
        m_closeAfterRefresh = true;
        return;
    }
    QDialog::reject();
}

void BrowserWindow::searchName()
{
    const auto shown = m_services.foundServers.shown();
    if (shown.empty()) {
        MessageBox::information(this, windowTitle(), searchHint());
        return;
    }
    // The result is a position in the shown list, not an index into the records, and so serves
    // directly as the grid row.
    const auto found = m_search.next(m_services.foundServers.snapshot(), shown, toGameText(m_searchText->text()));
    if (!found)
        return;
    const QModelIndex row = m_model->index(static_cast<int>(*found), 1);
    // Making the row current also triggers rowSelected(), so a server found by name is pinged like
    // one that was clicked.
    m_grid->setCurrentIndex(row);
    m_grid->scrollTo(row);
}

void BrowserWindow::rowSelected(int row)
{
    // The current row turns to -1 when the grid loses it, for example when the list is emptied.
    if (row < 0)
        return;
    m_services.probes.ping(static_cast<std::size_t>(row));
    // Starting a running timer begins its wait anew, so moving quickly through several rows gives
    // one repaint after the last of them. It calls showRows() and does not filter, so the order
    // stays as it is.
    m_repaint.start();
}

void BrowserWindow::adoptHoveredServer()
{
    const int row = m_delegate->hoveredRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FoundServer record = m_model->rows()[static_cast<std::size_t>(row)];
    const QString address = fromGameText(record.ip + ":" + record.port);
    const QString name = fromGameText(visibleName(record.hostname)).trimmed();
    const QString shown = name.isEmpty() ? address : u"\"%1\" (%2)"_s.arg(name, address);
    // A second row for one server would poll it twice and split its settings.
    if (inServerList(record)) {
        m_adoptStatus->setText(own::text("f12.adopt.present").arg(shown));
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Q_EMIT adoptServerRequested(address);
    QGuiApplication::restoreOverrideCursor();
    m_adoptStatus->setText(inServerList(record) ? own::text("f12.adopt.added").arg(shown)
                                                : own::text("f12.adopt.failed").arg(shown));
}

bool BrowserWindow::inServerList(const FoundServer& record) const
{
    const int port = decimalInt(record.port).value_or(-1);
    const ServerList& servers = m_services.data.servers;
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const ServerSettings settings = servers.at(i)->settings();
        if (settings.ip == record.ip && settings.port == port)
            return true;
    }
    return false;
}

void BrowserWindow::joinHoveredServer()
{
    const int row = m_delegate->hoveredRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Hands over the record from the model's copy, the one the user sees, even if the live list
    // has moved on since.
    Q_EMIT joinServerRequested(m_model->rows()[static_cast<std::size_t>(row)]);
}

void BrowserWindow::closeAndStop()
{
    m_progress.stop();
    // This only asks the probes to stop and does not wait as refresh() does, so the window closes
    // without delay.
    m_services.probes.requestStop();
    accept();
}

void BrowserWindow::setHoveredRow(int row)
{
    // Move events come for each small step of the pointer; the grid is repainted only when the row
    // changes.
    if (row == m_delegate->hoveredRow())
        return;
    m_delegate->setHoveredRow(row);
    m_grid->viewport()->update();
}

bool BrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    // rowAt() expects viewport coordinates, which is what events of this widget carry. Below the
    // last row it returns -1, and that ends the highlight.
    if (watched == m_grid->viewport()) {
        // The hovered row stays when the pointer leaves: the context menu acts on it.
        if (event->type() == QEvent::MouseMove)
            setHoveredRow(m_grid->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y()));
    }
    // The move is passed on, so the grid still handles it itself.
    return QDialog::eventFilter(watched, event);
}

} // namespace korvix
