#include "EditServerDialog.h"

#include "ui_EditServerDialog.h"

using namespace Qt::Literals::StringLiterals;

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
    connect(ui->Edit2, &QLineEdit::textEdited, this, [this] { m_passwordTouched = true; });
}

EditServerDialog::~EditServerDialog() = default;

void EditServerDialog::edit(int index, const QString& address, const QString& password, bool unreadablePassword)
{
    m_index = index;
    m_unreadablePassword = unreadablePassword && password.isEmpty();
    m_passwordTouched = false;
    ui->Edit1->setText(address);
    ui->Edit2->setText(password);
    ui->Edit2->setPlaceholderText(m_unreadablePassword ? u"gespeichert, hier nicht lesbar: bleibt, wenn leer"_s
                                                       : QString());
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
        m_apply(m_index, ui->Edit1->text(),
                m_unreadablePassword && !m_passwordTouched ? std::nullopt : std::optional(ui->Edit2->text()));
    accept();
}

} // namespace korvix
