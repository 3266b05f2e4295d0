#include "PlayerListPage.h"

#include "core/ActionLog.h"
#include "core/CommandLines.h"
#include "core/Server.h"
#include "history/WatchMatcher.h"
#include "identity/GuidDatabase.h"
#include "storage/Trace.h"
#include "ui/main/AppServices.h"
#include "ui/main/PlayerGridDelegate.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui_PlayerListPage.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvix {
namespace {

using playeractions::Choice;

// The explanation lines of the dialog "Grund".
QString toPlayer(const MergedPlayer& player)
{
    return runtime::text(runtime::Text::TextGoesToPlayer) + fromGameText(player.name) + u'.';
}

} // namespace

PlayerListPage::PlayerListPage(AppServices& services, ServerPageActions& selected, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PlayerListPage>())
    , m_selected(selected)
    , m_services(services)
    , m_reasonDialog(std::make_unique<ReasonDialog>([this] { return m_services.settings.fadeIn; }))
{
    ui->setupUi(this);
    QTableView* grid = ui->playergrid;
    m_model = new PlayerGridModel(this);
    m_model->setWatchList([this]() -> std::shared_ptr<const history::WatchMatcher> {
        return m_services.watch ? m_services.watch->matcher() : nullptr;
    });
    grid->setModel(m_model);
    PlayerGridDelegate::State state;
    state.hoverRow = [this] { return m_hoverPlayer; };
    state.colouredNames = [this] { return m_services.settings.colouredNames; };
    grid->setItemDelegate(new PlayerGridDelegate(m_services.data.flags, std::move(state), grid));
    grid->setFont(gridFont(12));
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setMouseTracking(true);
    grid->setStyleSheet(u"QTableView#playergrid { background-color: rgb(183, 211, 255); }"_s);
    styleGridHeadings(grid->horizontalHeader(), true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->viewport()->installEventFilter(this);
    grid->horizontalHeader()->viewport()->installEventFilter(this);
    grid->installEventFilter(this);
    connect(&m_services.workerSignals, &WorkerSignals::queuedLineNotSent, this, &PlayerListPage::tellNotSent);

    m_contextMenu = new QMenu(grid);
    nameControl(m_contextMenu, u"playerMenu"_s, u"PopupMenu2"_s);
    // The actions on the hovered player need his slot (or his GUID, which comes with it).
    m_slotActions << addAction(u"kickAction"_s, u"Kicken1"_s, u"&Kicken"_s, &PlayerListPage::kickHoveredPlayer);
    m_slotActions << addAction(u"kickWithReasonAction"_s, u"KickenGrund1"_s, u"Kicken (&Grund)"_s,
                               &PlayerListPage::kickHoveredPlayerWithReason);
    m_contextMenu->addSeparator();
    m_banActions << addAction(u"banAction"_s, u"Bannen1"_s, u"&Bannen"_s, &PlayerListPage::banHoveredPlayer);
    m_banActions << addAction(u"banWithReasonAction"_s, u"BannenGrund1"_s, u"Bannen (G&rund)"_s,
                              &PlayerListPage::banHoveredPlayerWithReason);
    m_tempBanActions << addAction(u"tempBanAction"_s, u"empBannen1"_s, u"&TempBannen"_s,
                                  &PlayerListPage::tempBanHoveredPlayer);
    m_tempBanActions << addAction(u"tempBanWithReasonAction"_s, u"empbannenGrund1"_s, u"Tempbannen (Gr&und)"_s,
                                  &PlayerListPage::tempBanHoveredPlayerWithReason);
    m_slotActions << m_banActions << m_tempBanActions;
    m_contextMenu->addSeparator();
    addAction(u"kickHighPingerAction"_s, u"EinenHighpingerkicken1"_s, u"Einen &Highpinger kicken"_s,
              &PlayerListPage::kickHighPinger);
    addAction(u"kickLowSkillerAction"_s, u"einenLowbirdkicken1"_s, u"Einen &LowSkiller kicken"_s,
              &PlayerListPage::kickLowSkiller);
    addAction(u"kickHighSkillerAction"_s, u"EinenRulerkicken1"_s, u"Einen High&Skiller kicken"_s,
              &PlayerListPage::kickHighSkiller);
    m_contextMenu->addSeparator();
    m_takeNameAction =
        addAction(u"takeNameIntoGuidListAction"_s, u"NameinGuidlisteneubernehmen1"_s,
                  u"&Name in Guidliste neu übernehmen"_s, &PlayerListPage::storeHoveredPlayersNameForGuid);
    m_slotActions << m_takeNameAction;
    m_contextMenu->addSeparator();
    m_slotActions << addAction(u"messagePlayerAction"_s, u"extanSpielersenden1"_s, u"Text an S&pieler senden"_s,
                               &PlayerListPage::tellHoveredPlayer);
    addAction(u"messageAllPlayersAction"_s, u"extanalleSpielersenden2"_s, u"Text an &alle Spieler senden"_s,
              &PlayerListPage::tellAllPlayersFromGrid);
    m_contextMenu->addSeparator();
    // Beyond the design: no design key, its text is an own text. It needs no rcon rights.
    m_historyAction = new QAction(m_contextMenu);
    nameControl(m_historyAction, u"playerHistoryOfPlayerAction"_s, QString());
    own::bind(m_historyAction, own::Role::Text, "menu.player.history");
    connect(m_historyAction, &QAction::triggered, this, &PlayerListPage::showHistoryOfHoveredPlayer);
    m_contextMenu->addAction(m_historyAction);
    m_watchAction = new QAction(m_contextMenu);
    nameControl(m_watchAction, u"watchPlayerAction"_s, QString());
    own::bind(m_watchAction, own::Role::Text, "menu.player.watch");
    connect(m_watchAction, &QAction::triggered, this, &PlayerListPage::watchHoveredPlayer);
    m_contextMenu->addAction(m_watchAction);
    // The disabled actions say why in their tips (a server without bans, a player without GUID).
    m_contextMenu->setToolTipsVisible(true);
    grid->setContextMenuPolicy(Qt::DefaultContextMenu);
    setActionsEnabled(false);
}

// Defined here because destroying the unique_ptr needs the complete Ui::PlayerListPage, which the
// header only declares.
PlayerListPage::~PlayerListPage() = default;

QTableView* PlayerListPage::grid() const
{
    return ui->playergrid;
}

// The menu is the action's parent and deletes it. The returned pointer is only for m_slotActions;
// callers whose entry needs no slot ignore it.
QAction* PlayerListPage::addAction(const QString& objectName, const QString& design, const QString& text,
                                   void (PlayerListPage::*slot)())
{
    auto* action = new QAction(text, m_contextMenu);
    nameControl(action, objectName, design);
    connect(action, &QAction::triggered, this, slot);
    m_contextMenu->addAction(action);
    return action;
}

void PlayerListPage::refresh(const Server* server)
{
    // The mark is on a player, not on a row: when someone above him leaves, the rows move up, and an
    // open menu must still act on the player the admin pointed at - or on nobody once he is gone.
    const std::optional<MergedPlayer> marked = hoveredPlayer({});
    // This replaces the table that m_hoverPlayer points into, so the marked player has to be
    // copied before it.
    m_model->refresh(server);
    if (!marked)
        return;
    const auto& rows = m_model->players();
    // If the marked player sits in row 3 with slot 7 and someone in row 1 leaves, he is found in
    // row 2 and the mark moves there. Slot numbers are compared only where both entries have one.
    // A player who meanwhile got a slot, lost it or changed his name counts as another, and the
    // mark goes to -2.
    const auto same = std::find_if(rows.begin(), rows.end(), [&marked](const MergedPlayer& p) {
        return p.name == marked->name && p.guid == marked->guid && p.hasSlot == marked->hasSlot &&
               (!p.hasSlot || p.num == marked->num);
    });
    setHoverPlayer(same == rows.end() ? -2 : static_cast<int>(same - rows.begin()));
}

void PlayerListPage::setActionsEnabled(bool enabled)
{
    // Set before anything else because enableSlotActions() below reads it.
    m_actionsEnabled = enabled;
    for (QAction* action : m_contextMenu->actions())
        action->setEnabled(enabled);
    Q_EMIT actionsEnabled(enabled);
    // The open menu keeps showing what the hovered player allows; it is worked out again at each popup.
    if (m_contextMenu->isVisible())
        enableSlotActions();
}

void PlayerListPage::enableSlotActions()
{
    const std::optional<MergedPlayer> player = hoveredPlayer({});
    // Kicks, bans and messages by slot need the slot of the rcon table; a player known only from the
    // status reply (just joined, renamed) has none yet.
    const bool slot = m_actionsEnabled && player && player->hasSlot;
    for (QAction* action : m_slotActions)
        action->setEnabled(slot);
    // The bans the server's edition lacks are off for every player; the tip names the command.
    const auto server = m_selected.server();
    for (const auto& [actions, feature] :
         {std::pair(m_banActions, ServerFeature::Ban), std::pair(m_tempBanActions, ServerFeature::TempBan)}) {
        const QString lacking = lackingReason(server.get(), feature, "server.lacks.command");
        for (QAction* action : actions) {
            action->setToolTip(lacking);
            if (!lacking.isEmpty())
                action->setEnabled(false);
        }
    }
    // Only a GUID of six digits is kept in the list; for anyone else the item would do nothing.
    const bool guid = player && isSixCharacterGuid(guidNumber(player->guid));
    m_takeNameAction->setToolTip(player && !guid ? own::text("menu.player.noguid") : QString());
    if (!guid)
        m_takeNameAction->setEnabled(false);
    m_historyAction->setEnabled(player.has_value());
    m_watchAction->setEnabled(player.has_value());
}

void PlayerListPage::showHistoryOfHoveredPlayer()
{
    const std::optional<MergedPlayer> player = hoveredPlayer("playerHistory");
    if (player)
        Q_EMIT historyRequested(fromGameText(player->guid.empty() ? player->name : player->guid));
}

void PlayerListPage::watchHoveredPlayer()
{
    const std::optional<MergedPlayer> player = hoveredPlayer("watchPlayer");
    if (!player)
        return;
    history::WatchEntry entry;
    const bool keyed = history::isPlayerKey(player->guid);
    entry.kind = keyed ? history::WatchEntry::Kind::Guid : history::WatchEntry::Kind::Name;
    entry.value = keyed ? player->guid : player->name;
    Q_EMIT watchRequested(entry);
}

bool PlayerListPage::markPlayer(const MergedPlayer& player)
{
    const auto& rows = m_model->players();
    const auto same = std::find_if(rows.begin(), rows.end(), [&player](const MergedPlayer& p) {
        return p.name == player.name && p.guid == player.guid && (!player.hasSlot || p.num == player.num);
    });
    if (same == rows.end())
        return false;
    const int row = static_cast<int>(same - rows.begin());
    QTableView* grid = ui->playergrid;
    grid->setCurrentIndex(m_model->index(row, 0));
    grid->scrollTo(m_model->index(row, 0));
    setHoverPlayer(row);
    return true;
}

// Mouse moves are only watched and still reach the view, while a context menu request is answered
// here and goes no further. Both end in setHoverPlayer(), so the actions have a single place to
// look up their player.
bool PlayerListPage::eventFilter(QObject* watched, QEvent* event)
{
    QTableView* grid = ui->playergrid;
    try {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (watched == grid->viewport()) {
                // The event's position is relative to the viewport, which is what indexAt()
                // expects. Below the last row the index is invalid and the mark goes to -2.
                const QModelIndex index = grid->indexAt(move->position().toPoint());
                setHoverPlayer(index.isValid() ? index.row() : -2);
            } else if (watched == grid->horizontalHeader()->viewport()) {
                setHoverPlayer(-1);
            }
        } else if (event->type() == QEvent::ContextMenu && (watched == grid || watched == grid->viewport())) {
            auto* request = static_cast<QContextMenuEvent*>(event);
            // A global position, as popup() needs it; for a row lookup it has to be mapped back to
            // the viewport.
            QPoint at = request->globalPos();
            if (request->reason() == QContextMenuEvent::Keyboard) {
                // From the keyboard the menu acts on the current row, shown as the hovered one.
                const QModelIndex current = grid->currentIndex();
                setHoverPlayer(current.isValid() ? current.row() : -2);
                // The menu opens at the lower left corner of the current cell, next to the row it
                // acts on. Without a current row it stays at the position the event brought.
                if (current.isValid())
                    at = grid->viewport()->mapToGlobal(grid->visualRect(current).bottomLeft());
            } else {
                // The row is looked up anew instead of trusting the last move event: scrolling
                // with the wheel can put another row under a pointer that has not moved.
                const QModelIndex index = grid->indexAt(grid->viewport()->mapFromGlobal(at));
                setHoverPlayer(index.isValid() ? index.row() : -2);
            }
            // Must follow setHoverPlayer(), whose row decides which actions are enabled. popup()
            // returns at once, so refreshes go on while the menu is open; refresh() and
            // setActionsEnabled() allow for that.
            enableSlotActions();
            m_contextMenu->popup(at);
            // The request is done with; passing it on would let the grid handle it a second time.
            return true;
        }
    } catch (const std::exception& e) {
        // Exceptions must not leave an event handler, as Qt does not carry them through its event
        // loop. After the trace the event takes its normal way.
        trace::failure("playergridMouseMove", e.what());
    }
    return QObject::eventFilter(watched, event);
}

void PlayerListPage::setHoverPlayer(int row)
{
    // Moving the mouse within one row sends many events; without this test each would repaint the
    // grid.
    if (row == m_hoverPlayer)
        return;
    m_hoverPlayer = row;
    // Both the row left and the row entered change colour, so the whole viewport is repainted; the
    // delegate then asks for the new row.
    ui->playergrid->viewport()->update();
}

std::optional<MergedPlayer> PlayerListPage::hoveredPlayer(std::string_view handler) const
{
    // The row the user pointed at, as the grid showed it; a newer table may have moved the rows.
    if (m_hoverPlayer < 0)
        return std::nullopt;
    const auto row = static_cast<std::size_t>(m_hoverPlayer);
    if (row >= m_model->players().size()) {
        if (!handler.empty())
            trace::failure(std::string(handler) + "Click", "no player in row " + std::to_string(m_hoverPlayer));
        return std::nullopt;
    }
    // Handed out as a copy, so a handler keeps the player it started with even if refresh()
    // replaces the table while a dialog is open.
    return m_model->players()[row];
}

bool PlayerListPage::stillInSlot(const MergedPlayer& player)
{
    // The tables went on changing while the admin typed: the action goes only to the same player in
    // the same slot.
    const auto server = m_selected.server();
    const bool there = server && server->read([&player](const ServerState& s) {
        return std::any_of(s.status.players.begin(), s.status.players.end(), [&player](const MergedPlayer& p) {
            return p.hasSlot && p.num == player.num && p.name == player.name && p.guid == player.guid;
        });
    });
    if (!there)
        MessageBox::information(window(), u"Korvix 2"_s,
                                toPlayer(player) + u"\n"_s + own::text("msg.players.notthere"));
    return there;
}

std::string PlayerListPage::askText(const QString& caption, const QString& explanation, ReasonDialog::Picture picture)
{
    return toGameText(m_reasonDialog->ask(window(), caption, explanation, picture));
}

void PlayerListPage::queue(const std::vector<std::string>& lines, const MergedPlayer* player,
                           const std::vector<HolderCheck>& holders)
{
    // The index is taken now, not when the menu was opened: the lines go to the server selected at
    // this moment.
    queueOn(m_selected.index(), lines, player, holders);
}

void PlayerListPage::queueOn(int index, const std::vector<std::string>& lines, const MergedPlayer* player,
                             const std::vector<HolderCheck>& holders)
{
    const auto server = m_services.data.servers.get(index);
    if (!server || lines.empty())
        return;
    const ServerSettings settings = server->settings();
    // The queue refuses a server without rcon password; nothing was done then, so nothing is logged.
    if (settings.rconPassword.empty())
        return;
    // A removal after the reading pause goes out only if its player still holds his slot then.
    std::vector<HolderCheck> checks = holders;
    if (player && player->hasSlot)
        checks.push_back({player->num, player->guid, player->name});
    m_services.engine->queueCommands(index, withHolderChecks(lines, checks));

    ActionRecord record;
    record.time = ActionLog::localTimeNow();
    record.server = settings.ip + ':' + std::to_string(settings.port);
    record.serverName = settings.name;
    if (player) {
        record.player = player->name;
        record.guid = player->guid;
    }
    // The lines the server gets; the reading pause between them is this program's, not a command.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(record.lines),
                 [](const std::string& line) { return !sleepCommandMs(line); });
    m_services.logAction(record);
}

void PlayerListPage::tellNotSent(const NotSentNotice& notice)
{
    ActionRecord record;
    record.time = ActionLog::localTimeNow();
    record.server = notice.server;
    record.serverName = notice.serverName;
    record.player = notice.meant.name;
    record.guid = notice.meant.guid;
    record.lines = {std::string(ActionLog::kNotSentMark) + notice.line};
    m_services.logAction(record);

    QString why;
    switch (notice.change.kind) {
    case HolderChange::Kind::Empty:
        why = own::text("msg.players.leftduringpause");
        break;
    case HolderChange::Kind::Other:
        why = own::text("msg.players.slottaken").arg(notice.meant.slot).arg(fromGameText(notice.change.holder));
        break;
    case HolderChange::Kind::Unreadable:
        why = own::text("msg.players.listunreadable");
        break;
    }
    MessageBox::information(window(), u"Korvix 2"_s,
                            runtime::text(runtime::Text::TextGoesToPlayer) + fromGameText(notice.meant.name) +
                                u".\n"_s + own::text("msg.players.notsent").arg(why, fromGameText(notice.line)));
}

void PlayerListPage::removeHoveredPlayer(const Removal& removal)
{
    try {
        const auto player = hoveredPlayer(removal.handler);
        if (!player || !player->hasSlot)
            return;
        // Also past the menu: a ban the server does not know is not sent.
        if (const auto feature = playeractions::removalFeature(removal.kind);
            feature && !lackingReason(m_selected.server().get(), *feature, "server.lacks.command").isEmpty())
            return;
        std::string reason;
        if (removal.withReason) {
            QString caption;
            QString last;
            ReasonDialog::Picture picture = ReasonDialog::Picture::Kick;
            switch (removal.kind) {
            case playeractions::Removal::Kick:
                caption = runtime::text(runtime::Text::KickReasonCaption);
                last = runtime::text(runtime::Text::KickNote);
                break;
            case playeractions::Removal::Ban:
                caption = runtime::text(runtime::Text::BanReasonCaption);
                last = runtime::text(runtime::Text::BanNote);
                picture = ReasonDialog::Picture::Ban;
                break;
            case playeractions::Removal::TempBan:
                caption = runtime::text(runtime::Text::TempBanReasonCaption);
                last = runtime::text(runtime::Text::TempBanNote);
                picture = ReasonDialog::Picture::TempBan;
                break;
            }
            reason = askText(caption, toPlayer(*player) + u'\n' + last, picture);
            if (reason.empty())
                return;
        }
        if (stillInSlot(*player))
            queue(playeractions::removalLines(removal.kind, player->num, reason), &*player);
    } catch (const std::exception& e) {
        trace::failure(std::string(removal.handler) + "Click", e.what());
    }
}

void PlayerListPage::kickHoveredPlayer()
{
    // The string names the menu entry for the trace; "Click" is added there, which gives
    // "Kicken1Click".
    removeHoveredPlayer({"Kicken1", playeractions::Removal::Kick, false});
}

void PlayerListPage::kickHoveredPlayerWithReason()
{
    removeHoveredPlayer({"KickenGrund1", playeractions::Removal::Kick, true});
}

void PlayerListPage::banHoveredPlayer()
{
    removeHoveredPlayer({"Bannen1", playeractions::Removal::Ban, false});
}

void PlayerListPage::banHoveredPlayerWithReason()
{
    removeHoveredPlayer({"BannenGrund1", playeractions::Removal::Ban, true});
}

void PlayerListPage::tempBanHoveredPlayer()
{
    removeHoveredPlayer({"empBannen1", playeractions::Removal::TempBan, false});
}

void PlayerListPage::tempBanHoveredPlayerWithReason()
{
    removeHoveredPlayer({"empbannenGrund1", playeractions::Removal::TempBan, true});
}

void PlayerListPage::kickChosenPlayer(const char* handler, Choice choice)
{
    try {
        // Offered on a player row, but the choice looks at the whole table.
        if (m_hoverPlayer < 0)
            return;
        const auto server = m_selected.server();
        if (!server)
            return;
        // The choice may find nobody, and then nothing is queued. No dialog comes between choosing
        // and queueing, so stillInSlot() is not asked.
        if (const auto player = playeractions::choosePlayer(*server, choice))
            queue({playeractions::removalCommand(playeractions::Removal::Kick, player->num)}, &*player);
    } catch (const std::exception& e) {
        trace::failure(std::string(handler) + "Click", e.what());
    }
}

void PlayerListPage::kickHighPinger()
{
    kickChosenPlayer("EinenHighpingerkicken1", Choice::HighPinger);
}

// Depends on neither the mark nor the selection. It therefore calls queueOn() with its own index,
// as queue() would send to the server selected in the window.
void PlayerListPage::kickHighPingerOf(int serverIndex)
{
    try {
        const auto server = m_services.data.servers.get(serverIndex);
        // Slot numbers come from the rcon table; before it was read a row's slot is unknown, and the
        // kick could hit the wrong player. The player menu waits for the table in the same way.
        if (!server || server->read([](const ServerState& s) { return s.status.rconPlayers.empty(); }))
            return;
        if (const auto player = playeractions::choosePlayer(*server, Choice::HighPinger))
            queueOn(serverIndex, {playeractions::removalCommand(playeractions::Removal::Kick, player->num)}, &*player);
    } catch (const std::exception& e) {
        trace::failure("EinenHighpingerkicken1Click", e.what());
    }
}

void PlayerListPage::kickLowSkiller()
{
    kickChosenPlayer("einenLowbirdkicken1", Choice::LowSkiller);
}

void PlayerListPage::kickHighSkiller()
{
    kickChosenPlayer("EinenRulerkicken1", Choice::HighSkiller);
}

// A change to the GUID database only: it does not pass through queue(), so it sends no line and
// leaves no entry in the action log.
void PlayerListPage::storeHoveredPlayersNameForGuid()
{
    try {
        if (const auto player = hoveredPlayer("NameinGuidlisteneubernehmen1"))
            m_services.data.guids.setNameForGuid(guidNumber(player->guid), player->name);
    } catch (const std::exception& e) {
        trace::failure("NameinGuidlisteneubernehmen1Click", e.what());
    }
}

void PlayerListPage::tellHoveredPlayer()
{
    try {
        const auto player = hoveredPlayer("extanSpielersenden1");
        if (!player || !player->hasSlot)
            return;
        const std::string text = askText(runtime::text(runtime::Text::MessagePlayerCaption), toPlayer(*player),
                                         ReasonDialog::Picture::Message);
        // The order matters: stillInSlot() opens a box when the player is gone, which would only
        // disturb an admin who has entered no text.
        if (!text.empty() && stillInSlot(*player))
            queue({playeractions::tellLine(player->num, text)}, &*player);
    } catch (const std::exception& e) {
        trace::failure("extanSpielersenden1Click", e.what());
    }
}

void PlayerListPage::tellAllPlayersFromGrid()
{
    if (m_hoverPlayer >= 0)
        sayToAll("extanalleSpielersenden2Click");
}

void PlayerListPage::tellAllPlayers()
{
    sayToAll("extanalleSpielersenden1Click");
}

// Here `handler` is the complete trace name with "Click" at its end, unlike in
// removeHoveredPlayer() and kickChosenPlayer(), which add it themselves.
void PlayerListPage::sayToAll(const char* handler)
{
    try {
        const std::string text = askText(runtime::text(runtime::Text::MessageAllCaption),
                                         runtime::text(runtime::Text::TextGoesToAll), ReasonDialog::Picture::Message);
        // Without a player there is no holder check, and the log entry names nobody.
        if (!text.empty())
            queue({playeractions::sayLine(text)}, nullptr);
    } catch (const std::exception& e) {
        trace::failure(handler, e.what());
    }
}

namespace {

// The players with a known slot, as the kicks of "kick all" name them.
std::vector<HolderCheck> holdersOf(const Server& server)
{
    // The list is built within one read, so its entries belong to the same state of the table.
    // Players without a slot are left out, since the kick lines are made from slot numbers.
    return server.read([](const ServerState& s) {
        std::vector<HolderCheck> holders;
        for (const MergedPlayer& p : s.status.players) {
            if (p.hasSlot)
                holders.push_back({p.num, p.guid, p.name});
        }
        return holders;
    });
}

std::vector<int> slotsOf(const std::vector<HolderCheck>& holders)
{
    // Keeps the order of the holders: slots 3, 7 and 12 in the checks give 3, 7 and 12 here.
    std::vector<int> slots;
    for (const auto& holder : holders)
        slots.push_back(holder.slot);
    return slots;
}

} // namespace

void PlayerListPage::kickAllPlayers()
{
    try {
        const auto server = m_selected.server();
        if (!server)
            return;
        const QString question =
            runtime::text(runtime::Text::KickAllQuestion) + u'\n' + fromGameText(server->settings().name);
        // Any answer but Yes, closing the box included, kicks nobody.
        if (MessageBox::question(window(), runtime::text(runtime::Text::KickAllCaption), question) != QMessageBox::Yes)
            return;
        // The table as it is after the answer: players may have come and gone while the box was open.
        queue(playeractions::kickAllLines(slotsOf(holdersOf(*server))), nullptr);
    } catch (const std::exception& e) {
        trace::failure("AlleSpielerKicken1Click2", e.what());
    }
}

void PlayerListPage::kickAllPlayersWithReason()
{
    try {
        const auto server = m_selected.server();
        if (!server)
            return;
        const std::string reason =
            askText(runtime::text(runtime::Text::KickAllReasonCaption),
                    runtime::text(runtime::Text::KickAllPrompt) + u'\n' + runtime::text(runtime::Text::KickAllNote),
                    ReasonDialog::Picture::Kick);
        if (reason.empty())
            return;
        // Everyone the table lists now; a newcomer who took a slot during the pause is not kicked.
        const auto holders = holdersOf(*server);
        // Slots and checks come from the same reading, so each slot is paired with the GUID and
        // name seen in it. `player` is null because no single one is meant; the checks then come
        // from `holders` alone.
        queue(playeractions::kickAllLines(slotsOf(holders), reason), nullptr, holders);
    } catch (const std::exception& e) {
        trace::failure("AlleSpielerkickenGrund1Click2", e.what());
    }
}

} // namespace korvix
