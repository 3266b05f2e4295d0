/*
 * Hands the typed address and password to the add function given at construction; OK closes the
 * dialog only when that function returns true, while Cancel closes it without a call.
 */
#include "AddServerDialog.h"

#include "ui/widgets/MessageBox.h"
#include "ui/main/ServerListCommands.h"
#include "ui_AddServerDialog.h"

namespace korvix {

AddServerDialog::AddServerDialog(AddFunction add, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddServerDialog>())
    , m_add(std::move(add))
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->okButton, &QPushButton::clicked, this, &AddServerDialog::acceptServer);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

AddServerDialog::~AddServerDialog() = default;

QLineEdit* AddServerDialog::addressField() const
{
    return ui->addressEdit;
}

QLineEdit* AddServerDialog::passwordField() const
{
    return ui->passwordEdit;
}

void AddServerDialog::acceptServer()
{
    if (m_add && m_add(ui->addressEdit->text(), ui->passwordEdit->text())) {
        accept();
        return;
    }
    // Also reached when no add function was set; the dialog stays open with both texts for another
    // try.
    MessageBox::information(this, windowTitle(), ServerListCommands::addFailedMessage());
}

} // namespace korvix
