#pragma once

#include <QDialog>

#include <functional>
#include <memory>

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
    // `apply` changes the server at `index`; it reports an unrecognised address itself.
    using ApplyFunction = std::function<void(int index, const QString& address, const QString& password)>;

    explicit EditServerDialog(ApplyFunction apply, QWidget* parent = nullptr);
    ~EditServerDialog() override;

    // Fills the fields and opens the dialog modally without blocking.
    void edit(int index, const QString& address, const QString& password);
    int editedIndex() const { return m_index; }

    QLineEdit* addressField() const;
    QLineEdit* passwordField() const;

private:
    void applyChanges();

    std::unique_ptr<Ui::EditServerDialog> ui;
    ApplyFunction m_apply;
    int m_index = -1;
};

} // namespace korvix
