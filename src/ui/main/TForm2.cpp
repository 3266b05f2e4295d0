/*
 * Collects an address and a password and hands both to the caller's function; Button1 closes the
 * dialog only when that function returns true.
 */
#include "TForm2.h"

#include "ui/main/MessageBox.h"
#include "ui/main/ServerListCommands.h"
#include "ui_TForm2.h"

namespace korvix {

TForm2::TForm2(AddFunction add, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm2>())
    , m_add(std::move(add))
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2() = default;

QLineEdit* TForm2::addressField() const
{
    return ui->Edit1;
}

QLineEdit* TForm2::passwordField() const
{
    return ui->Edit2;
}

void TForm2::Button1Click()
{
    if (m_add && m_add(ui->Edit1->text(), ui->Edit2->text())) {
        accept();
        return;
    }
    // Reached when no function is set or it returned false: the dialog stays open with both texts
    // still in place.
    MessageBox::information(this, windowTitle(), ServerListCommands::addFailedMessage());
}

} // namespace korvix
