#include "EditServerDialog.h"

#include "ui_EditServerDialog.h"

namespace korvix {

EditServerDialog::EditServerDialog(ApplyFunction apply, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::EditServerDialog>())
    , m_apply(std::move(apply))
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->Button1, &QPushButton::clicked, this, &EditServerDialog::applyChanges);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

EditServerDialog::~EditServerDialog() = default;

void EditServerDialog::edit(int index, const QString& address, const QString& password)
{
    m_index = index;
    ui->Edit1->setText(address);
    ui->Edit2->setText(password);
    open();
}

QLineEdit* EditServerDialog::addressField() const
{
    return ui->Edit1;
}

QLineEdit* EditServerDialog::passwordField() const
{
    return ui->Edit2;
}

void EditServerDialog::applyChanges()
{
    if (m_apply)
        m_apply(m_index, ui->Edit1->text(), ui->Edit2->text());
    accept();
}

} // namespace korvix
