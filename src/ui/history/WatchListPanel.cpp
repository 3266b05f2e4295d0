#include "WatchListPanel.h"

#include "HistoryRowsModel.h"
#include "browser/BrowserFilter.h"
#include "storage/Trace.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <unordered_map>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

QString when(history::Seconds time)
{
    return time == 0 ? QString() : QDateTime::fromSecsSinceEpoch(time).toString(u"yyyy-MM-dd HH:mm"_s);
}

QString kindText(history::WatchEntry::Kind kind)
{
    switch (kind) {
    case history::WatchEntry::Kind::Guid:
        return own::text("watch.kind.0");
    case history::WatchEntry::Kind::Name:
        return own::text("watch.kind.1");
    case history::WatchEntry::Kind::Address:
        return own::text("watch.kind.2");
    }
    return {};
}

} // namespace

WatchListPanel::WatchListPanel(Store store, QWidget* parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_entries(new HistoryRowsModel("watch.entries", 5, this))
    , m_alerts(new HistoryRowsModel("watch.alerts", 6, this))
{
    setObjectName(u"watchListPanel"_s);
    m_entriesView = makeHistoryGrid(this, u"watchEntriesGrid"_s, m_entries);
    m_alertsView = makeHistoryGrid(this, u"watchAlertsGrid"_s, m_alerts);
    m_status = new QLabel(this);
    m_status->setObjectName(u"watchStatusLabel"_s);
    auto* addButton = new QPushButton(this);
    addButton->setObjectName(u"addWatchEntryButton"_s);
    own::bind(addButton, own::Role::Text, "watch.add");
    m_removeButton = new QPushButton(this);
    m_removeButton->setObjectName(u"removeWatchEntryButton"_s);
    own::bind(m_removeButton, own::Role::Text, "watch.remove");
    addButton->setAutoDefault(false);
    m_removeButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(addButton);
    buttons->addWidget(m_removeButton);

    auto* parts = new QSplitter(Qt::Vertical, this);
    parts->addWidget(makeTitledGroup(this, u"watchEntriesGroup"_s, "watch.entries.title", m_entriesView, buttons));
    parts->addWidget(makeTitledGroup(this, u"watchAlertsGroup"_s, "watch.alerts.title", m_alertsView));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(parts);

    connect(addButton, &QPushButton::clicked, this, &WatchListPanel::addRequested);
    connect(m_removeButton, &QPushButton::clicked, this, &WatchListPanel::removeCurrent);
    connect(m_entriesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_removeButton->setEnabled(current.isValid()); });
    m_removeButton->setEnabled(false);
}

void WatchListPanel::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

void WatchListPanel::refresh()
{
    history::WatchList* list = m_store ? m_store() : nullptr;
    if (!list) {
        m_entries->setRows({});
        m_alerts->setRows({});
        m_status->setText(own::text("msg.watch.nostore"));
        return;
    }
    auto entries = list->entries();
    auto alerts = list->alerts(kAlertsShown);
    if (!entries || !alerts) {
        const std::string error = !entries ? entries.error() : alerts.error();
        trace::failure("watchList", error);
        m_status->setText(own::text("msg.watch.failed").arg(fromGameText(error)));
        return;
    }
    std::unordered_map<history::WatchId, QString> notes;
    std::vector<HistoryRowsModel::Row> entryRows;
    for (const auto& e : *entries) {
        notes[e.id] = fromGameText(e.note);
        entryRows.push_back(
            {{kindText(e.kind), fromGameText(e.value), fromGameText(e.note), fromGameText(e.addedBy), when(e.added)},
             {},
             e.id});
    }
    std::vector<HistoryRowsModel::Row> alertRows;
    for (const auto& a : *alerts) {
        const auto note = notes.find(a.entry);
        alertRows.push_back(
            {{when(a.time), fromGameText(visibleName(a.player)), fromGameText(a.guid), fromGameText(a.ip),
              fromGameText(a.server), note == notes.end() ? QString() : note->second},
             {},
             a.entry});
    }
    m_entries->setRows(std::move(entryRows));
    m_alerts->setRows(std::move(alertRows));
    m_entriesView->resizeColumnsToContents();
    m_alertsView->resizeColumnsToContents();
    m_removeButton->setEnabled(m_entriesView->currentIndex().isValid());
    m_status->setText(own::text("msg.watch.count").arg(m_entries->rowCount()));
}

void WatchListPanel::removeCurrent()
{
    const history::WatchId id = m_entries->idAt(m_entriesView->currentIndex().row());
    history::WatchList* list = m_store ? m_store() : nullptr;
    if (id == 0 || !list)
        return;
    if (auto removed = list->removeEntry(id); !removed) {
        trace::failure("watchList", removed.error());
        MessageBox::critical(this, own::text("watch.dialog.caption"),
                             own::text("msg.watch.failed").arg(fromGameText(removed.error())));
        return;
    }
    refresh();
    Q_EMIT changed();
}

} // namespace korvix
