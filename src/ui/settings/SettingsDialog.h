#pragma once

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace korvix {

struct ProgramSettings;

namespace Ui {
class SettingsDialog;
}

// "Einstellungen": the program-wide options. Every edit goes into the program settings at once, so
// there is nothing to apply or cancel; config.cfg receives them when the program ends.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f5.Button1".
    static constexpr int kLanguageNumber = 5;

    explicit SettingsDialog(ProgramSettings& settings, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The game-version row whose path a chosen executable replaces.
    int selectedRow() const { return m_selectedRow; }

Q_SIGNALS:
    // The player history's retention was edited: days kept, 0 for nothing.
    void historyDaysChanged(int days);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSettings();
    void connectEdits();
    void chooseGameExecutable();
    void selectJoinAction(int button);
    void selectRefreshPolicy(int button);
    void editHistoryDays();

    std::unique_ptr<Ui::SettingsDialog> ui;
    ProgramSettings& m_settings;
    QButtonGroup* m_joinGroup = nullptr;
    QButtonGroup* m_refreshGroup = nullptr;
    int m_selectedRow = 0;
};

} // namespace korvix
