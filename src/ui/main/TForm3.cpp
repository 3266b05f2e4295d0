/*
 * Edits one address and password pair and hands the result, with the index given to edit(), to the
 * caller's function.
 */
#include "TForm3.h"

#include "ui_TForm3.h"

namespace korvix {

TForm3::TForm3(ApplyFunction apply, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm3>())
    , m_apply(std::move(apply))
{
    ui->setupUi(this);
    setModal(true);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm3::~TForm3() = default;

void TForm3::edit(int index, const QString& address, const QString& password)
{
    // Stored because open() returns at once; Button1Click needs the index later, when the user
    // confirms.
    m_index = index;
    ui->Edit1->setText(address);
    ui->Edit2->setText(password);
    open();
}

QLineEdit* TForm3::addressField() const
{
    return ui->Edit1;
}

QLineEdit* TForm3::passwordField() const
{
    return ui->Edit2;
}

void TForm3::Button1Click()
{
    if (m_apply)
        m_apply(m_index, ui->Edit1->text(), ui->Edit2->text());
    accept();
}

} // namespace korvix
