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
    connect(ui->Button1, &QPushButton::clicked, this, &AddServerDialog::acceptServer);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

AddServerDialog::~AddServerDialog() = default;

QLineEdit* AddServerDialog::addressField() const
{
    return ui->Edit1;
}

QLineEdit* AddServerDialog::passwordField() const
{
    return ui->Edit2;
}

void AddServerDialog::acceptServer()
{
    if (m_add && m_add(ui->Edit1->text(), ui->Edit2->text())) {
        accept();
        return;
    }
    MessageBox::information(this, windowTitle(), ServerListCommands::addFailedMessage());
}

} // namespace korvix
