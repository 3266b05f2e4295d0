#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class QStringListModel;

namespace korvix {

class GuidDatabase;
class GuidGridModel;
struct ProgramSettings;

namespace Ui {
class GuidDatabaseWindow;
}

// "GUID-Datenbank": every recorded GUID with its name, a search by name or GUID, and the exchange of
// the database with ".gid" files. The grid shows the database as it was when the window was opened
// from the menu, imported or cleared; the workers keep recording in the meantime. Created once at
// start-up without a copy of the records, which it takes only while it is shown.
class GuidDatabaseWindow : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f10.Button1".
    static constexpr int kLanguageNumber = 10;

    GuidDatabaseWindow(GuidDatabase& guids, ProgramSettings& settings, QWidget* parent = nullptr);
    ~GuidDatabaseWindow() override;

    GuidGridModel& gridModel() const { return *m_gridModel; }
    QStringListModel& resultModel() const { return *m_results; }

    // Fills the grid and the count from the database.
    void showRecords();
    // Lists the records that match the search field ("Suche").
    void search();
    // "GUID-Datenbank leeren", after the user agreed.
    void clearDatabase();
    void exportList();
    void importList();
    // The GUID of the found record chosen in the results, else of the grid's current row; empty
    // when neither is chosen.
    QString chosenGuid() const;

Q_SIGNALS:
    // "Spielerhistorie" for the chosen GUID.
    void historyRequested(const QString& guid);
    // "Beobachten": a watch list entry for the chosen GUID is to be asked for.
    void watchRequested(const QString& guid);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showCount();
    // A proposed file in the folder used last.
    QString proposedFile() const;
    void rememberFolder(const QString& file);

    std::unique_ptr<Ui::GuidDatabaseWindow> ui;
    GuidDatabase& m_guids;
    ProgramSettings& m_settings;
    GuidGridModel* m_gridModel = nullptr;
    QStringListModel* m_results = nullptr;
    QString m_folder;
    QPushButton* m_historyButton = nullptr;
    QPushButton* m_watchButton = nullptr;
};

} // namespace korvix
