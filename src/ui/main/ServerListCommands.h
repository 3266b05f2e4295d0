#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QAction;

namespace korvix {

class AppServices;
class ServerGridModel;
class ServerGridView;
class AddServerDialog;
class ServerPageActions;
class EditServerDialog;
class ServerSparklines;
class Server;

namespace Ui {
class MainWindow;
}

// The server list area of the main window: the grid's model and painting, the entry line with "+",
// the commands of the "Serverliste" menu and of the grid's context menu, and their dialogs.
class ServerListCommands : public QObject
{
    Q_OBJECT

public:
    using ProviderLookup = std::function<std::string(const std::string& ip)>;

    // `window` is the main window: the dialogs' and messages' parent.
    ServerListCommands(QWidget& window, Ui::MainWindow& ui, AppServices& services, ServerPageActions& selected);
    ~ServerListCommands() override;

    static QString addFailedMessage();
    static QString entryLineHint();

    ServerGridModel* model() const { return m_model; }
    ServerGridView* view() const;
    QMenu* contextMenu() const { return m_contextMenu; }
    QAction* serverGraphAction() const { return m_graphAction; }
    ServerSparklines& sparklines() const { return *m_sparklines; }
    AddServerDialog* addDialog();
    EditServerDialog* editDialog();
    int SortColumn() const { return m_sortColumn; }
    int SortState() const { return m_sortState; }

    // Re-reads the servers into the grid's model.
    void refreshRows();

    // Puts a server for the address in `text` at the top of the list and saves the list at once;
    // false when the text holds no address. The provider name is looked up in the background.
    bool addServer(const QString& text, const QString& password, bool lookUpProvider = true);
    // Replaces the name service's reverse lookup (tests); it must answer at once.
    void setProviderLookup(ProviderLookup lookup) { m_providerLookup = std::move(lookup); }

    void addServerFromAddressLine();
    void showAddServerDialog();
    void showEditServerDialog();
    void deleteSelectedServer();
    // Removes the server at `index` (the grid's order); false when there is none.
    bool removeServer(long long index);
    void deleteAllServers();
    void addServerFromClipboard();
    void copyServerToClipboard();
    // Sorts by the column under the mouse.
    void sortByHoveredColumn();
    void sortByColumn(int column);
    void moveServer(int from, int to);
    // Asks for the history graph of the selected server.
    void showSelectedServerGraph();

Q_SIGNALS:
    // The history graph of the server with that address ("IP:PORT") is wanted; `title` names it.
    void serverGraphRequested(const QString& address, const QString& title);
    // The list changed (added, removed, moved, renamed) or other rows came into view: the grid is to be
    // drawn anew and the workers told the visible rows.
    void listRedrawNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyEdit(int index, const QString& address, const std::optional<QString>& password);
    void lookUpProvider(const std::shared_ptr<Server>& server, const std::string& ip);
    void providerFound(const std::shared_ptr<Server>& server);
    void listChanged();

    QWidget& m_window;
    Ui::MainWindow& m_ui;
    AppServices& m_services;
    ServerPageActions& m_selected;
    ServerGridModel* m_model = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_sortAction = nullptr;
    QAction* m_graphAction = nullptr;
    std::unique_ptr<ServerSparklines> m_sparklines;
    // Windows of their own: as children of the main window their controls' names would clash with
    // the main window's.
    std::unique_ptr<AddServerDialog> m_addDialog;
    std::unique_ptr<EditServerDialog> m_editDialog;
    ProviderLookup m_providerLookup;
    int m_sortColumn = 0;
    int m_sortState = 0;
};

} // namespace korvix
