#pragma once

#include "history/WatchList.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace korvix {

class HistoryRowsModel;

// The player history window's part "Beobachtungsliste": the watch list's entries with what they are
// for, to add and remove, and the newest alerts. Reads the store when shown and after each change.
class WatchListPanel : public QWidget
{
    Q_OBJECT

public:
    // The store's watch list, asked for when first needed; null without a store.
    using Store = std::function<history::WatchList*()>;

    explicit WatchListPanel(Store store, QWidget* parent = nullptr);

    HistoryRowsModel& entriesModel() const { return *m_entries; }
    HistoryRowsModel& alertsModel() const { return *m_alerts; }
    QTableView* entriesView() const { return m_entriesView; }

    // Reads the entries and the newest alerts again.
    void refresh();
    // Removes the entry of the current row of the entries (no question: it is added again as quickly).
    void removeCurrent();

    // How many alerts the log shows at most.
    static constexpr std::size_t kAlertsShown = 200;

Q_SIGNALS:
    // "Hinzufügen": a new entry is to be asked for (the window that owns the dialog does it).
    void addRequested();
    // An entry was removed here: the running watch list reads the list again.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Store m_store;
    QLabel* m_status = nullptr;
    QTableView* m_entriesView = nullptr;
    QTableView* m_alertsView = nullptr;
    HistoryRowsModel* m_entries = nullptr;
    HistoryRowsModel* m_alerts = nullptr;
    QPushButton* m_removeButton = nullptr;
};

} // namespace korvix
