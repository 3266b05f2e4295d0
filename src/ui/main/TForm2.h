#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;

namespace korvix {

namespace Ui {
class TForm2;
}

// "Neuen Server hinzufügen": an address text and an optional rcon password. The fields keep their
// text between uses.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    // `add` adds the server and tells whether an address was recognised.
    using AddFunction = std::function<bool(const QString& address, const QString& password)>;

    explicit TForm2(AddFunction add, QWidget* parent = nullptr);
    ~TForm2() override;

    QLineEdit* addressField() const;
    QLineEdit* passwordField() const;

private:
    void Button1Click();

    std::unique_ptr<Ui::TForm2> ui;
    AddFunction m_add;
};

} // namespace korvix
