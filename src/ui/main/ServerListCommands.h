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
class TForm1;
class TForm2;
class TForm3;
class Tserver;

namespace Ui {
class TForm1;
}

// The server list area of the main window: the grid's model and painting, the entry line with "+",
// the commands of the "Serverliste" menu and of the grid's context menu, and their dialogs.
class ServerListCommands : public QObject
{
    Q_OBJECT

public:
    using ProviderLookup = std::function<std::string(const std::string& ip)>;

    ServerListCommands(TForm1& form, Ui::TForm1& ui);
    ~ServerListCommands() override;

    static QString addFailedMessage();
    static QString entryLineHint();

    ServerGridModel* model() const { return m_model; }
    ServerGridView* view() const;
    QMenu* contextMenu() const { return m_contextMenu; }
    TForm2* addDialog();
    TForm3* editDialog();
    int SortColumn() const { return m_sortColumn; }
    int SortState() const { return m_sortState; }

    // Re-reads the servers into the grid's model.
    void refreshRows();

    // Puts a server for the address in `text` at the top of the list and saves the list at once;
    // false when the text holds no address. The provider name is looked up in the background.
    bool addServer(const QString& text, const QString& password);
    // Runs on a background thread; the default asks the name service.
    void setProviderLookup(ProviderLookup lookup) { m_providerLookup = std::move(lookup); }

    void Button8Click();
    void Serverhinzufgen1Click();
    void Servereditieren1Click();
    void Serverlschen1Click();
    void AlleServerlschen1Click();
    void ServerausZwischenablagehinzufgen1Click();
    void ServernachZwischenablagekopieren1Click();
    // Sorts by the column under the mouse.
    void Spaltesortieren1Click();
    void sortByColumn(int column);
    void moveServer(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyEdit(int index, const QString& address, const QString& password);
    void lookUpProvider(const std::shared_ptr<Tserver>& server, const std::string& ip);
    void providerFound(const std::shared_ptr<Tserver>& server);
    void listChanged();

    TForm1& m_form;
    Ui::TForm1& m_ui;
    AppServices& m_services;
    ServerGridModel* m_model = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_sortAction = nullptr;
    TForm2* m_addDialog = nullptr;
    TForm3* m_editDialog = nullptr;
    ProviderLookup m_providerLookup;
    int m_sortColumn = 0;
    int m_sortState = 0;
};

} // namespace korvix
