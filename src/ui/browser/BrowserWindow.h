#pragma once

#include "browser/BrowserFilter.h"
#include "ui/widgets/DirectExchangeRunner.h"
#include "ui/widgets/HostInfoPainter.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace korvix {

class AppServices;
class BrowserGridDelegate;
class BrowserGridModel;

// "Masterserverliste": the servers a master server lists, filled as their probes answer, with the
// filter page, the sort orders, the name search and the adoption of a server into the server list.
// Created once at start-up (reading mservconfig.cfg and mservers.dat); the close sequence saves both.
class BrowserWindow : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f12.Button1".
    static constexpr int kLanguageNumber = 12;

    explicit BrowserWindow(AppServices& services, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    QTableView* grid() const { return m_grid; }
    BrowserGridModel* model() const { return m_model; }
    BrowserGridDelegate* delegate() const { return m_delegate; }
    QMenu* contextMenu() const { return m_menu; }
    QTimer& progressTimer() { return m_progress; }

    // What the user is to be told about the browser's files that did not load.
    std::vector<std::string> takeNotices() { return std::exchange(m_notices, {}); }

    // The filter page and sort box as they stand (for mservconfig.cfg).
    BrowserFilter currentFilter() const;
    void showFilter(const BrowserFilter& filter);
    // The flag column's own width, set after the stored widths were applied.
    void setFlagColumnWidth();

    // "Refresh": asks the chosen version's master and starts the probes; the window keeps painting,
    // takes no other input and is not closed under it (a close asked meanwhile ends the query and
    // then the window). A second refresh while one runs is refused.
    void refresh();
    bool refreshing() const { return m_exchanges.isRunning(); }
    // Filter, then sort, then show.
    void applyFilter();
    void applySort();
    // "Suche".
    void searchName();
    // The hovered row of the context menu ("Server in Serverliste übernehmen"), unless the list has
    // it already; the status line under the window says which server was added or that it was there.
    void adoptHoveredServer();
    // "Server betreten" and a double click: the game launcher for the hovered record.
    void joinHoveredServer();
    // "Schließen": the probing stops.
    void closeAndStop();
    // Row under the mouse pointer, -1 for none.
    void setHoveredRow(int row);

Q_SIGNALS:
    // "Server in Serverliste übernehmen": IP:Port for the server list.
    void adoptServerRequested(const QString& address);
    // "Server betreten" on a record row.
    void joinServerRequested(const korvix::FoundServer& record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Probes may have answered while the window was closed: it shows their state when it opens.
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void buildServerPage(QWidget* page);
    void buildFilterPage(QWidget* page);
    void progressTick();
    void showRows();
    void rowSelected(int row);
    void loadFiles();
    bool inServerList(const FoundServer& record) const;

    AppServices& m_services;
    HostInfoPainter m_hostInfo;
    DirectExchangeRunner m_exchanges;
    std::vector<std::string> m_notices;
    bool m_closeAfterRefresh = false;
    NameSearch m_search;
    QTimer m_progress;
    QTimer m_repaint;

    QTabWidget* m_pages = nullptr;
    QTableView* m_grid = nullptr;
    BrowserGridModel* m_model = nullptr;
    BrowserGridDelegate* m_delegate = nullptr;
    QMenu* m_menu = nullptr;
    QComboBox* m_sort = nullptr;
    QComboBox* m_version = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLineEdit* m_searchText = nullptr;
    QLabel* m_foundCount = nullptr;
    QLabel* m_shownCount = nullptr;
    QLabel* m_adoptStatus = nullptr;
    QCheckBox* m_checks[15] = {};
    QLineEdit* m_edits[6] = {};      // Edit2 ... Edit7
    QRadioButton* m_greater[3] = {}; // the ">" of RadioGroup1 ... 3
    QRadioButton* m_less[3] = {};
};

} // namespace korvix
