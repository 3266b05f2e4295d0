#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace korvix {

class ServerPageActions;

// "Serverpasswort ändern": shows the join password the worker last read, reads it on request and
// sets a new one (or none) through the selected server's command queue.
class ServerPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f9.Button1".
    static constexpr int kLanguageNumber = 9;

    ServerPasswordDialog(ServerPageActions& actions, std::function<bool()> fadeIn, QWidget* parent = nullptr);

    // Shows the dialog modally, centred over `over`.
    void open(QWidget* over);

    QLabel* currentPassword() const { return m_current; }
    QLineEdit* newPassword() const { return m_new; }

    // "Abfragen", "OK", "keines".
    void readCurrent();
    void setNew();
    void setNone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ServerPageActions& m_actions;
    QLabel* m_current = nullptr;
    QLineEdit* m_new = nullptr;
};

} // namespace korvix
