#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;

namespace korvix {

namespace Ui {
class AddServerDialog;
}

// "Neuen Server hinzufügen": an address text and an optional rcon password. The fields keep their
// text between uses.
class AddServerDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of the window's keys in the language files: "f2.Button1".
    static constexpr int kLanguageNumber = 2;

    // `add` adds the server and tells whether an address was recognised.
    using AddFunction = std::function<bool(const QString& address, const QString& password)>;

    explicit AddServerDialog(AddFunction add, QWidget* parent = nullptr);
    ~AddServerDialog() override;

    QLineEdit* addressField() const;
    QLineEdit* passwordField() const;

private:
    void acceptServer();

    std::unique_ptr<Ui::AddServerDialog> ui;
    AddFunction m_add;
};

} // namespace korvix
