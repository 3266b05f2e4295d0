#include "ServerListCommands.h"

#include "core/AddServer.h"
#include "identity/NameService.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/main/AppServices.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/main/ServerGridDelegate.h"
#include "ui/main/ServerGridHeader.h"
#include "ui/main/ServerGridModel.h"
#include "ui/main/ServerGridView.h"
#include "ui/main/ServerSparklines.h"
#include "browser/BrowserFilter.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/main/AddServerDialog.h"
#include "ui/main/EditServerDialog.h"
#include "ui/widgets/WindowPlacement.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui_MainWindow.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

const QString kCaption = u"Korvix2"_s;

std::filesystem::path serversFile(const AppServices& services)
{
    return services.data.folder().file("servers.cfg");
}

} // namespace

ServerListCommands::ServerListCommands(QWidget& window, Ui::MainWindow& ui, AppServices& services,
                                       ServerPageActions& selected)
    : QObject(&window)
    , m_window(window)
    , m_ui(ui)
    , m_services(services)
    , m_selected(selected)
{
    ServerGridView* grid = view();
    m_model = new ServerGridModel(m_services.data.servers, this);
    // Below each row's tool tip, its players of the last day.
    m_sparklines = std::make_unique<ServerSparklines>([&services] { return services.windowHistory(); });
    m_model->setTipPicture([this](const std::string& address) { return m_sparklines->tipHtml(address); });
    grid->setModel(m_model);
    ServerGridDelegate::State state;
    state.selectedIndex = [&selected] { return selected.index(); };
    state.hoverIndex = [grid] { return grid->hoverIndex(); };
    state.colouredNames = [this] { return m_services.settings.colouredNames; };
    grid->setItemDelegate(new ServerGridDelegate(m_services.data.flags, std::move(state), grid));

    connect(grid, &ServerGridView::visibleRowsMayHaveChanged, this, &ServerListCommands::listRedrawNeeded);
    connect(grid, &ServerGridView::rowMoved, this, &ServerListCommands::moveServer);
    connect(grid, &QAbstractItemView::doubleClicked, ui.joinServerAction, &QAction::trigger);

    ui.addressEntry->setText(entryLineHint());
    // The hint stays readable until the user enters the field.
    grid->setFocus();
    ui.addressEntry->installEventFilter(this);
    connect(ui.addressEntry, &QLineEdit::returnPressed, this, &ServerListCommands::addServerFromAddressLine);
    connect(ui.addServerButton, &QPushButton::clicked, this, &ServerListCommands::addServerFromAddressLine);

    connect(ui.addServerAction, &QAction::triggered, this, &ServerListCommands::showAddServerDialog);
    connect(ui.editServerAction, &QAction::triggered, this, &ServerListCommands::showEditServerDialog);
    connect(ui.deleteServerAction, &QAction::triggered, this, &ServerListCommands::deleteSelectedServer);
    connect(ui.deleteAllServersAction, &QAction::triggered, this, &ServerListCommands::deleteAllServers);
    connect(ui.addFromClipboardAction, &QAction::triggered, this, &ServerListCommands::addServerFromClipboard);
    connect(ui.copyToClipboardAction, &QAction::triggered, this, &ServerListCommands::copyServerToClipboard);

    m_sortAction = new QAction(u"Spalte &sortieren"_s, &window);
    nameControl(m_sortAction, u"sortAction"_s, u"Spaltesortieren1"_s);
    connect(m_sortAction, &QAction::triggered, this, &ServerListCommands::sortByHoveredColumn);
    // Beyond the design: no design key, its text is an own text.
    m_graphAction = new QAction(&window);
    nameControl(m_graphAction, u"serverGraphAction"_s, QString());
    own::bind(m_graphAction, own::Role::Text, "menu.server.graph");
    connect(m_graphAction, &QAction::triggered, this, &ServerListCommands::showSelectedServerGraph);
    ui.serverListMenu->insertAction(ui.deleteAllServersAction, m_graphAction);
    m_contextMenu = new QMenu(grid);
    nameControl(m_contextMenu, u"serverListMenu"_s, u"PopupMenu1"_s);
    m_contextMenu->addActions({ui.joinServerAction, ui.addServerAction, ui.serverPasswordAction, ui.editServerAction,
                               ui.deleteServerAction, ui.addFromClipboardAction, ui.copyToClipboardAction,
                               m_graphAction, m_sortAction});
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { m_contextMenu->popup(grid->viewport()->mapToGlobal(pos)); });
}

// Defined here, where the dialogs' types are complete: the unique_ptr members need that to delete
// them.
ServerListCommands::~ServerListCommands() = default;

QString ServerListCommands::addFailedMessage()
{
    return runtime::text(runtime::Text::AddFailed) + u"\n\n"_s + runtime::text(runtime::Text::AddFailedFormat) + u'\n' +
           runtime::text(runtime::Text::AddFailedExample) + u'\n' + runtime::text(runtime::Text::AddFailedFiltered);
}

QString ServerListCommands::entryLineHint()
{
    return runtime::text(runtime::Text::AddressBoxHint);
}

ServerGridView* ServerListCommands::view() const
{
    return m_ui.servergrid;
}

// Creates the dialog on first use and returns the same one afterwards. Its callback captures
// `this`, which is sound because this object owns the dialog and destroys it with itself.
AddServerDialog* ServerListCommands::addDialog()
{
    if (!m_addDialog) {
        m_addDialog = std::make_unique<AddServerDialog>(
            [this](const QString& address, const QString& password) { return addServer(address, password); });
        FadeInEffect::fadeOnEveryShow(*m_addDialog, [this] { return m_services.settings.fadeIn; });
    }
    return m_addDialog.get();
}

// Built on first use like the add dialog. The dialog hands its result back through applyEdit,
// together with the index it was opened for.
EditServerDialog* ServerListCommands::editDialog()
{
    if (!m_editDialog) {
        m_editDialog = std::make_unique<EditServerDialog>(
            [this](int index, const QString& address, const std::optional<QString>& password) {
            applyEdit(index, address, password);
        });
        FadeInEffect::fadeOnEveryShow(*m_editDialog, [this] { return m_services.settings.fadeIn; });
    }
    return m_editDialog.get();
}

// A changed row count can scroll the view, and the scroll would emit visibleRowsMayHaveChanged,
// which is connected to listRedrawNeeded. Refreshing quietly keeps a redraw from asking for the
// next one.
void ServerListCommands::refreshRows()
{
    view()->quietly([this] { m_model->refresh(); });
}

// The common end of the commands that change the list. The services are told first, so they
// already know of the change when the handlers of listRedrawNeeded run.
void ServerListCommands::listChanged()
{
    m_services.serversChanged();
    Q_EMIT listRedrawNeeded();
}

// Converts both texts to the game's encoding and leaves parsing and insertion to
// addServerFromText. Without a recognised address it returns before listChanged, so nothing is
// redrawn and the caller decides on the message.
bool ServerListCommands::addServer(const QString& text, const QString& password, bool lookUpProvider)
{
    AddServerContext context;
    context.ranges = &m_services.data.ranges;
    context.serversFile = serversFile(m_services);
    // The provider is looked up afterwards: a reverse lookup can take seconds.
    const AddServerResult result =
        addServerFromText(m_services.data.servers, toGameText(text), toGameText(password), context);
    if (!result.added)
        return false;
    // The new server goes to the top of the list, so index 0 is the one just added. This has to
    // run before anything else can reorder the list.
    if (lookUpProvider && m_services.data.servers.count() > 0)
        this->lookUpProvider(m_services.data.servers.at(0), result.address.ip);
    listChanged();
    return true;
}

// Starts the reverse lookup and returns. The answer is stored only if the server and this object
// both still exist when it arrives.
void ServerListCommands::lookUpProvider(const std::shared_ptr<Server>& server, const std::string& ip)
{
    // A weak pointer, so that a pending lookup does not keep a deleted server alive. The QPointer
    // does the same job for this object, which may be destroyed before the answer comes.
    std::weak_ptr<Server> weak = server;
    QPointer<ServerListCommands> self(this);
    // The name service may take seconds: the answer comes later, and the window never waits.
    const auto found = [weak, self](const std::string& name) {
        // The answer may come when the application object is already gone; then there is no event
        // loop left to deliver it to.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Queued to the application object, so the body runs in the main thread whichever thread
        // calls back. Both pointers are checked there and not earlier, since this object and the
        // list's widgets live in that thread.
        QMetaObject::invokeMethod(
            app,
            [weak, self, name] {
            const auto found = weak.lock();
            if (!found || !self)
                return;
            found->update([&name](ServerState& s) { s.settings.provider = name; });
            self->providerFound(found);
            },
            Qt::QueuedConnection);
    };
    // The replacement lookup goes through the same callback, so its result is also applied only
    // once the event loop runs, not before this method returns.
    if (m_providerLookup)
        found(m_providerLookup(ip));
    else
        m_services.names.reverse(ip, found);
}

// Saves the list after a provider name has been stored, provided the server is still in it. A
// failed save is only traced; the name stays in memory and the grid is still redrawn.
void ServerListCommands::providerFound(const std::shared_ptr<Server>& server)
{
    // Compares pointers, not addresses: a server removed from the list can still be alive through
    // another owner, and its late answer must not cause a save.
    const ServerList& servers = m_services.data.servers;
    bool listed = false;
    for (std::size_t i = 0; i < servers.count() && !listed; ++i)
        listed = servers.at(i) == server;
    if (!listed)
        return;
    const SaveResult saved = servers.save(serversFile(m_services));
    if (!saved.ok)
        trace::failure(trace::words::kAddServer, saved.error);
    Q_EMIT listRedrawNeeded();
}

// Keeps the hint in the entry line as real text. Entering the field empties it, and leaving it
// empty brings the hint back; text typed and left there stays until the field is entered again.
// The event is passed on in any case, so the field still handles its focus normally.
bool ServerListCommands::eventFilter(QObject* watched, QEvent* event)
{
    const bool focusChange = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    // Switching to another window and back, or opening a menu, neither enters nor leaves the field.
    if (watched == m_ui.addressEntry && focusChange) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn)
                m_ui.addressEntry->clear();
            else if (m_ui.addressEntry->text().isEmpty())
                m_ui.addressEntry->setText(entryLineHint());
        }
    }
    return QObject::eventFilter(watched, event);
}

void ServerListCommands::addServerFromAddressLine()
{
    // Qt does not support exceptions that leave a slot, so this and the other guarded commands
    // catch them here and write them to the trace.
    try {
        // After a failure the text stays in the field, so the user can correct it.
        if (addServer(m_ui.addressEntry->text(), QString()))
            m_ui.addressEntry->setText(entryLineHint());
        else
            MessageBox::information(&m_window, kCaption, addFailedMessage());
    } catch (const std::exception& e) {
        trace::failure("Button8Click", e.what());
    }
}

void ServerListCommands::showAddServerDialog()
{
    showDialogOver(*addDialog(), &m_window);
}

void ServerListCommands::showEditServerDialog()
{
    try {
        const int index = m_selected.index();
        const auto server = m_services.data.servers.get(index);
        if (!server)
            return;
        // A local copy, so that address, port and password shown in the dialog come from one
        // reading of the settings.
        const ServerSettings settings = server->settings();
        const QString address = fromGameText(settings.ip) + u':' + QString::number(settings.port);
        const QString password = fromGameText(settings.rconPassword);
        editDialog()->edit(index, address, password, !server->unreadableRconPassword().empty(), &m_window);
    } catch (const std::exception& e) {
        trace::failure("Servereditieren1Click", e.what());
    }
}

// Takes over the result of the edit dialog. An unrecognised address brings up the message and
// changes neither address nor password; an index without a server is passed over silently.
void ServerListCommands::applyEdit(int index, const QString& address, const std::optional<QString>& password)
{
    try {
        const auto server = m_services.data.servers.get(index);
        const auto recognised = recogniseAddress(toGameText(address));
        if (!recognised) {
            MessageBox::information(m_editDialog.get(), kCaption, addFailedMessage());
        } else if (server) {
            // Address and port are written in one update, so that nobody reading the state through
            // the server sees the new one paired with the old. A negative port is stored as 0: -1
            // becomes 0, 28960 stays 28960.
            server->update([&recognised](ServerState& s) {
                s.settings.ip = recognised->ip;
                s.settings.port = std::max(recognised->port, 0);
            });
            // No value means the password was left alone and the stored one stays. An empty string
            // is a value and is written.
            if (password)
                server->setRconPassword(toGameText(*password));
        }
        listChanged();
    } catch (const std::exception& e) {
        trace::failure("Servereditieren1Click", e.what());
    }
}

void ServerListCommands::deleteSelectedServer()
{
    try {
        removeServer(m_selected.index());
    } catch (const std::exception& e) {
        trace::failure("Serverlschen1Click", e.what());
    }
}

bool ServerListCommands::removeServer(long long index)
{
    // Checked before the cast: -1 as std::size_t would become a huge index.
    if (!m_services.data.servers.validIndex(index))
        return false;
    m_services.data.servers.remove(static_cast<std::size_t>(index));
    listChanged();
    return true;
}

void ServerListCommands::deleteAllServers()
{
    try {
        // Any answer but Yes, closing the box included, leaves the list as it is.
        if (MessageBox::question(&m_window, runtime::text(runtime::Text::DeleteAllServersCaption),
                                 runtime::text(runtime::Text::DeleteAllServersQuestion)) != QMessageBox::Yes)
            return;
        m_services.data.servers.clear();
        listChanged();
    } catch (const std::exception& e) {
        trace::failure("AlleServerlschen1Click", e.what());
    }
}

void ServerListCommands::addServerFromClipboard()
{
    try {
        if (!addServer(QGuiApplication::clipboard()->text(), QString()))
            MessageBox::information(&m_window, kCaption, addFailedMessage());
    } catch (const std::exception& e) {
        trace::failure("ServerausZwischenablagehinzufgen1Click", e.what());
    }
}

void ServerListCommands::copyServerToClipboard()
{
    const auto server = m_services.data.servers.get(m_selected.index());
    if (!server)
        return;
    const ServerSettings settings = server->settings();
    QGuiApplication::clipboard()->setText(fromGameText(settings.ip) + u':' + QString::number(settings.port));
}

void ServerListCommands::showSelectedServerGraph()
{
    const auto server = m_services.data.servers.get(m_selected.index());
    if (!server)
        return;
    const ServerSettings settings = server->settings();
    const QString address = fromGameText(settings.ip) + u':' + QString::number(settings.port);
    const QString name = fromGameText(visibleName(settings.name)).trimmed();
    Q_EMIT serverGraphRequested(address, name.isEmpty() ? address : name + u" ("_s + address + u')');
}

// The view keeps the last column it saw under the mouse, so moving over the open context menu does
// not change which column is sorted.
void ServerListCommands::sortByHoveredColumn()
{
    sortByColumn(view()->mouseColumn());
}

// Reorders the server list itself, not just its display. The state goes 0, 1, 2, 1, 2 and so on,
// where 1 is ascending and 2 descending: sorting column 2 first gives state 1, and sorting column
// 4 next gives state 2. A column outside the grid, such as the -1 for a mouse beyond the last
// column, changes nothing.
void ServerListCommands::sortByColumn(int column)
{
    try {
        if (column < 0 || column >= ServerGridModel::ColumnCount)
            return;
        m_sortColumn = column;
        // One state for all columns: the first sort of another column may well be descending.
        m_sortState = m_sortState == 1 ? 2 : 1;
        ServerList& servers = m_services.data.servers;
        // Each key is taken once, before the sort. Reading live values during the comparisons
        // could give contradictory answers if a server's status changed meanwhile, and std::sort
        // needs a consistent order.
        std::vector<std::pair<ServerGridModel::SortKey, std::shared_ptr<Server>>> keyed;
        keyed.reserve(servers.count());
        for (std::size_t i = 0; i < servers.count(); ++i)
            keyed.emplace_back(ServerGridModel::sortKey(ServerGridModel::snapshot(*servers.at(i)), column),
                               servers.at(i));
        const bool descending = m_sortState == 2;
        // Descending swaps the arguments instead of negating the result. Negation would make two
        // equal keys each less than the other, which std::sort does not allow. Servers with equal
        // keys end up in no particular order.
        std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
            return descending ? ServerGridModel::lessThan(b.first, a.first)
                              : ServerGridModel::lessThan(a.first, b.first);
        });
        // The shared pointers in `keyed` keep the servers alive while the list is empty.
        servers.clear();
        for (auto& entry : keyed)
            servers.append(std::move(entry.second));
        view()->header()->setSortMark(m_sortColumn, m_sortState);
        listChanged();
    } catch (const std::exception& e) {
        trace::failure("Spaltesortieren1Click", e.what());
    }
}

void ServerListCommands::moveServer(int from, int to)
{
    try {
        ServerList& servers = m_services.data.servers;
        // The rows come from the grid, whose model shows the list as of its last refresh, so both
        // are checked against the list itself before the casts.
        if (!servers.validIndex(from) || !servers.validIndex(to))
            return;
        servers.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        listChanged();
    } catch (const std::exception& e) {
        trace::failure("servergridRowMoved", e.what());
    }
}

} // namespace korvix
