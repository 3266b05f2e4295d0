#include "PlayerHistoryWindow.h"

#include "HistoryRowsModel.h"
#include "SessionTimeline.h"
#include "WatchListPanel.h"
#include "browser/BrowserFilter.h"
#include "history/WatchMatcher.h"
#include "storage/Trace.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/HostInfoPainter.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// Enough for any name fragment an admin types; a search that finds more asks for a longer one.
constexpr std::size_t kResultLimit = 500;

QString when(history::Seconds time)
{
    return time == 0 ? QString() : QDateTime::fromSecsSinceEpoch(time).toString(u"yyyy-MM-dd HH:mm"_s);
}

QString shownName(const std::string& name)
{
    return fromGameText(visibleName(name));
}

QString text(const std::string& game)
{
    return fromGameText(game);
}

} // namespace

PlayerHistoryWindow::PlayerHistoryWindow(Store store, const FlagTable& flags, LiveTables liveTables, QWidget* parent)
    : QDialog(parent)
    , m_store(std::move(store))
    , m_flags(flags)
    , m_liveTables(std::move(liveTables))
    , m_results(new HistoryRowsModel("history.results", 5, this))
    , m_names(new HistoryRowsModel("history.names", 4, this))
    , m_addresses(new HistoryRowsModel("history.addresses", 5, this))
    , m_actions(new HistoryRowsModel("history.actions", 4, this))
    , m_live(new HistoryRowsModel("history.live", 5, this))
{
    setObjectName(u"playerHistoryWindow"_s);
    own::bind(this, own::Role::Title, "history.caption");
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(u"historySearchEdit"_s);
    own::bind(m_searchEdit, own::Role::Hint, "history.search.hint");
    own::bind(m_searchEdit, own::Role::Tip, "history.search.hint");
    auto* searchButton = new QPushButton(this);
    searchButton->setObjectName(u"historySearchButton"_s);
    own::bind(searchButton, own::Role::Text, "history.search");
    auto* findNowButton = new QPushButton(this);
    findNowButton->setObjectName(u"findOnlineNowButton"_s);
    own::bind(findNowButton, own::Role::Text, "history.findnow");
    m_status = new QLabel(this);
    m_status->setObjectName(u"historyStatusLabel"_s);

    m_resultsView = makeHistoryGrid(this, u"historyResultsGrid"_s, m_results);
    m_liveView = makeHistoryGrid(this, u"onlinePlayersGrid"_s, m_live);

    m_playerTitle = new QLabel(this);
    m_playerTitle->setObjectName(u"historyPlayerLabel"_s);
    m_playerTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyButton = new QPushButton(this);
    m_copyButton->setObjectName(u"copyProfileButton"_s);
    own::bind(m_copyButton, own::Role::Text, "history.copy");
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(u"deletePlayerHistoryButton"_s);
    own::bind(m_deleteButton, own::Role::Text, "history.delete");
    m_watchButton = new QPushButton(this);
    m_watchButton->setObjectName(u"watchPlayerButton"_s);
    own::bind(m_watchButton, own::Role::Text, "history.watch");

    m_timeline = new SessionTimeline(this);
    m_timeline->setObjectName(u"sessionTimeline"_s);
    auto* timelineScroll = new QScrollArea(this);
    timelineScroll->setWidgetResizable(true);
    timelineScroll->setWidget(m_timeline);

    auto* search = new QHBoxLayout;
    search->addWidget(m_searchEdit, 1);
    search->addWidget(searchButton);
    search->addWidget(findNowButton);

    auto* resultsSide = new QSplitter(Qt::Vertical, this);
    resultsSide->addWidget(makeTitledGroup(this, u"historyResultsGroup"_s, "history.results.title", m_resultsView));
    resultsSide->addWidget(makeTitledGroup(this, u"onlinePlayersGroup"_s, "history.live.title", m_liveView));

    auto* playerSide = new QWidget(this);
    auto* player = new QVBoxLayout(playerSide);
    player->setContentsMargins(0, 0, 0, 0);
    auto* playerHead = new QHBoxLayout;
    playerHead->addWidget(m_playerTitle, 1);
    playerHead->addWidget(m_copyButton);
    playerHead->addWidget(m_watchButton);
    playerHead->addWidget(m_deleteButton);
    player->addLayout(playerHead);
    auto* details = new QSplitter(Qt::Vertical, playerSide);
    m_namesView = makeHistoryGrid(this, u"historyNamesGrid"_s, m_names);
    m_addressesView = makeHistoryGrid(this, u"historyAddressesGrid"_s, m_addresses);
    m_actionsView = makeHistoryGrid(this, u"historyActionsGrid"_s, m_actions);
    details->addWidget(makeTitledGroup(this, u"historyNamesGroup"_s, "history.names.title", m_namesView));
    details->addWidget(makeTitledGroup(this, u"historyAddressesGroup"_s, "history.addresses.title", m_addressesView));
    details->addWidget(makeTitledGroup(this, u"historySessionsGroup"_s, "history.sessions.title", timelineScroll));
    details->addWidget(makeTitledGroup(this, u"historyActionsGroup"_s, "history.actions.title", m_actionsView));
    player->addWidget(details, 1);

    auto* sides = new QSplitter(Qt::Horizontal, this);
    sides->addWidget(resultsSide);
    sides->addWidget(playerSide);
    sides->setStretchFactor(1, 1);
    sides->setSizes({380, 620});

    m_watchPanel = new WatchListPanel(
        [this]() -> history::WatchList* {
            history::PlayerHistory* store = m_store ? m_store() : nullptr;
            return store ? store->watchList() : nullptr;
        },
        this);
    auto* playersTab = new QWidget(this);
    auto* players = new QVBoxLayout(playersTab);
    players->addLayout(search);
    players->addWidget(m_status);
    players->addWidget(sides, 1);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"historyTabs"_s);
    m_tabs->addTab(playersTab, QString());
    m_tabs->addTab(m_watchPanel, QString());
    own::bind(m_tabs, own::Role::Items, "watch.tab");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    resize(900, 600);

    connect(m_searchEdit, &QLineEdit::returnPressed, this, &PlayerHistoryWindow::search);
    connect(searchButton, &QPushButton::clicked, this, &PlayerHistoryWindow::search);
    connect(findNowButton, &QPushButton::clicked, this, &PlayerHistoryWindow::findOnlineNow);
    connect(m_copyButton, &QPushButton::clicked, this, &PlayerHistoryWindow::copyProfile);
    connect(m_deleteButton, &QPushButton::clicked, this, &PlayerHistoryWindow::deleteShownPlayer);
    connect(m_watchButton, &QPushButton::clicked, this, &PlayerHistoryWindow::watchShownPlayer);
    connect(m_watchPanel, &WatchListPanel::addRequested, this, [this] {
        history::WatchEntry empty;
        empty.kind = history::WatchEntry::Kind::Name;
        Q_EMIT watchRequested(empty);
    });
    connect(m_watchPanel, &WatchListPanel::changed, this, &PlayerHistoryWindow::watchListChanged);
    // The arrows move through the results, and the player follows the current row.
    connect(m_resultsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showPlayerAt(current.isValid() ? current.row() : -1); });
    connect(m_liveView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto row = static_cast<std::size_t>(index.row());
        if (index.isValid() && row < m_liveMatches.size())
            Q_EMIT livePlayerChosen(QString::fromStdString(m_liveMatches[row].server), m_liveMatches[row].player);
    });
    // The Enter of the search field searches; it must not close the dialog.
    searchButton->setAutoDefault(false);
    findNowButton->setAutoDefault(false);
    m_copyButton->setAutoDefault(false);
    m_deleteButton->setAutoDefault(false);
    m_watchButton->setAutoDefault(false);
    showProfile(std::nullopt);
}

PlayerHistoryWindow::~PlayerHistoryWindow() = default;

void PlayerHistoryWindow::showStatus(const QString& text)
{
    m_status->setText(text);
}

std::optional<history::Query> PlayerHistoryWindow::typedQuery()
{
    return history::parseQuery(toGameText(m_searchEdit->text()));
}

void PlayerHistoryWindow::searchFor(const QString& text)
{
    m_searchEdit->setText(text);
    search();
}

void PlayerHistoryWindow::search()
{
    const auto query = typedQuery();
    std::vector<HistoryRowsModel::Row> rows;
    history::PlayerHistory* store = query && m_store ? m_store() : nullptr;
    if (!query) {
        showStatus(QString());
    } else if (!store) {
        showStatus(own::text("msg.history.nostore"));
    } else if (auto found = store->search(*query, kResultLimit); !found) {
        trace::failure("historySearch", found.error());
        showStatus(own::text("msg.history.failed").arg(text(found.error())));
    } else {
        for (const history::PlayerSummary& player : *found) {
            rows.push_back({{shownName(player.lastName), text(player.guid), text(player.lastIp),
                             text(player.lastServer), when(player.lastSeen)},
                            {},
                            player.id});
        }
        showStatus(own::text("msg.history.found").arg(rows.size()));
    }
    m_results->setRows(std::move(rows));
    m_resultsView->resizeColumnsToContents();
    showProfile(std::nullopt);
    if (m_results->rowCount() > 0) {
        m_resultsView->setCurrentIndex(m_results->index(0, 0));
        m_resultsView->setFocus();
    }
}

void PlayerHistoryWindow::showPlayerAt(int row)
{
    const history::PlayerId id = m_results->idAt(row);
    history::PlayerHistory* store = id != 0 && m_store ? m_store() : nullptr;
    if (!store) {
        showProfile(std::nullopt);
        return;
    }
    auto profile = store->profile(id);
    if (!profile) {
        trace::failure("historyProfile", profile.error());
        showStatus(own::text("msg.history.failed").arg(text(profile.error())));
        showProfile(std::nullopt);
        return;
    }
    showProfile(std::move(*profile));
}

void PlayerHistoryWindow::showProfile(std::optional<history::PlayerProfile> profile)
{
    m_profile = std::move(profile);
    std::vector<HistoryRowsModel::Row> names, addresses, actions;
    std::vector<history::Session> sessions;
    if (m_profile) {
        for (const history::NameUse& use : m_profile->names)
            names.push_back(
                {{shownName(use.name), when(use.firstSeen), when(use.lastSeen), QString::number(use.count)}, {}, 0});
        for (const history::AddressUse& use : m_profile->addresses) {
            addresses.push_back(
                {{text(use.ip), text(use.countryCode), text(use.provider), when(use.firstSeen), when(use.lastSeen)},
                 m_flags.flag(text(use.countryCode)),
                 0});
        }
        for (const ActionRecord& action : m_profile->actions) {
            QStringList lines;
            for (const std::string& line : action.lines)
                lines << text(line);
            actions.push_back(
                {{text(action.time), text(action.server), shownName(action.player), lines.join(u"; "_s)}, {}, 0});
        }
        sessions = m_profile->sessions;
        const history::PlayerSummary& player = m_profile->player;
        m_playerTitle->setText(player.guid.empty()
                                   ? shownName(player.lastName)
                                   : shownName(player.lastName) + u" (GUID "_s + text(player.guid) + u")"_s);
    } else {
        m_playerTitle->clear();
    }
    m_names->setRows(std::move(names));
    m_addresses->setRows(std::move(addresses));
    m_actions->setRows(std::move(actions));
    m_timeline->setSessions(std::move(sessions));
    for (QTableView* grid : {m_namesView, m_addressesView, m_actionsView})
        grid->resizeColumnsToContents();
    m_copyButton->setEnabled(m_profile.has_value());
    m_deleteButton->setEnabled(m_profile.has_value());
    m_watchButton->setEnabled(m_profile.has_value());
}

QString PlayerHistoryWindow::profileText() const
{
    if (!m_profile)
        return {};
    QString out;
    QTextStream stream(&out);
    const history::PlayerSummary& player = m_profile->player;
    stream << shownName(player.lastName);
    if (!player.guid.empty())
        stream << u"  GUID "_s << text(player.guid);
    stream << u"\n\n"_s << own::text("history.names.title") << u"\n"_s;
    for (const history::NameUse& use : m_profile->names) {
        stream << u"  "_s << shownName(use.name) << u"  "_s << when(use.firstSeen) << u" - "_s << when(use.lastSeen)
               << u"  ("_s << use.count << u")\n"_s;
    }
    stream << u"\n"_s << own::text("history.addresses.title") << u"\n"_s;
    for (const history::AddressUse& use : m_profile->addresses) {
        stream << u"  "_s << text(use.ip) << u"  "_s << text(use.countryCode) << u"  "_s << text(use.provider)
               << u"  "_s << when(use.firstSeen) << u" - "_s << when(use.lastSeen) << u"\n"_s;
    }
    stream << u"\n"_s << own::text("history.sessions.title") << u"\n"_s;
    for (const history::Session& session : m_profile->sessions) {
        stream << u"  "_s << text(session.server) << u"  "_s << when(session.start) << u" - "_s
               << (session.open ? own::text("history.session.open") : when(session.end)) << u"\n"_s;
    }
    stream << u"\n"_s << own::text("history.actions.title") << u"\n"_s;
    for (const ActionRecord& action : m_profile->actions) {
        stream << u"  "_s << text(action.time) << u"  "_s << text(action.server);
        for (const std::string& line : action.lines)
            stream << u"  "_s << text(line);
        stream << u"\n"_s;
    }
    return out;
}

void PlayerHistoryWindow::copyProfile()
{
    if (m_profile)
        QApplication::clipboard()->setText(profileText());
}

void PlayerHistoryWindow::deleteShownPlayer()
{
    history::PlayerHistory* store = m_profile && m_store ? m_store() : nullptr;
    if (!store)
        return;
    const QString question = own::text("msg.history.deletequestion").arg(shownName(m_profile->player.lastName));
    if (MessageBox::question(this, own::text("history.caption"), question) != QMessageBox::Yes)
        return;
    if (auto deleted = store->deletePlayer(m_profile->player.id); !deleted) {
        trace::failure("historyDelete", deleted.error());
        MessageBox::critical(this, own::text("history.caption"),
                             own::text("msg.history.failed").arg(text(deleted.error())));
        return;
    }
    search();
}

void PlayerHistoryWindow::showWatchList()
{
    m_tabs->setCurrentWidget(m_watchPanel);
    m_watchPanel->refresh();
}

void PlayerHistoryWindow::watchShownPlayer()
{
    if (!m_profile)
        return;
    history::WatchEntry entry;
    const history::PlayerSummary& p = m_profile->player;
    const bool keyed = history::isPlayerKey(p.guid);
    entry.kind = keyed ? history::WatchEntry::Kind::Guid : history::WatchEntry::Kind::Name;
    entry.value = keyed ? p.guid : p.lastName;
    Q_EMIT watchRequested(entry);
}

void PlayerHistoryWindow::findOnlineNow()
{
    const auto query = typedQuery();
    m_liveMatches =
        query && m_liveTables ? history::findLivePlayers(*query, m_liveTables()) : decltype(m_liveMatches){};
    std::vector<HistoryRowsModel::Row> rows;
    for (std::size_t i = 0; i < m_liveMatches.size(); ++i) {
        const history::LiveMatch& match = m_liveMatches[i];
        const QString server = match.serverName.empty() ? text(match.server) : shownName(match.serverName);
        rows.push_back({{server, shownName(match.player.name), text(match.player.guid), text(match.player.ip),
                         match.player.hasSlot ? QString::number(match.player.num) : QString()},
                        {},
                        std::int64_t(i) + 1});
    }
    m_live->setRows(std::move(rows));
    m_liveView->resizeColumnsToContents();
    showStatus(own::text("msg.history.online").arg(m_liveMatches.size()));
    if (m_live->rowCount() > 0)
        m_liveView->setCurrentIndex(m_live->index(0, 0));
}

} // namespace korvix
