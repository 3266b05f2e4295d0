#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace korvix {

namespace Ui {
class EditServerDialog;
}

// "Server ändern": the address and rcon password of one server, which stays the one edited even when
// the selection changes while the dialog is open.
class EditServerDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f3.Button1".
    static constexpr int kLanguageNumber = 3;

    // `apply` changes the server at `index`; it reports an unrecognised address itself. No password
    // means the stored one stays.
    using ApplyFunction =
        std::function<void(int index, const QString& address, const std::optional<QString>& password)>;

    explicit EditServerDialog(ApplyFunction apply, QWidget* parent = nullptr);
    ~EditServerDialog() override;

    // Fills the fields and opens the dialog modally without blocking. A stored password that cannot be
    // read here (another user's key, a lost key file) is not shown: the empty field keeps it unless
    // the user types in it (a new one, or nothing after deleting what was typed).
    // The dialog shows over `over` and returns at once.
    void edit(int index, const QString& address, const QString& password, bool unreadablePassword = false,
              QWidget* over = nullptr);
    int editedIndex() const { return m_index; }

    QLineEdit* addressField() const;
    QLineEdit* passwordField() const;

private:
    void applyChanges();

    std::unique_ptr<Ui::EditServerDialog> ui;
    ApplyFunction m_apply;
    int m_index = -1;
    bool m_unreadablePassword = false;
    bool m_passwordTouched = false;
};

} // namespace korvix
