/*
 * Edits one server's address and password: edit() remembers the index and fills the fields, and OK
 * passes index and texts to the apply function. Two flags, set anew by each edit(), decide whether
 * the password goes along or is left out as nullopt.
 */
#include "EditServerDialog.h"

#include "ui/widgets/WindowPlacement.h"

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
    connect(ui->okButton, &QPushButton::clicked, this, &EditServerDialog::applyChanges);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes from the user's typing and not from setText(), so filling the field in
    // edit() does not count as a change.
    connect(ui->passwordEdit, &QLineEdit::textEdited, this, [this] { m_passwordTouched = true; });
}

EditServerDialog::~EditServerDialog() = default;

void EditServerDialog::edit(int index, const QString& address, const QString& password, bool unreadablePassword,
                            QWidget* over)
{
    m_index = index;
    // The flag counts only with an empty password; when there is text to show, the field's content
    // is always passed on.
    m_unreadablePassword = unreadablePassword && password.isEmpty();
    m_passwordTouched = false;
    ui->addressEdit->setText(address);
    ui->passwordEdit->setText(password);
    ui->passwordEdit->setPlaceholderText(m_unreadablePassword ? u"gespeichert, hier nicht lesbar: bleibt, wenn leer"_s
                                                              : QString());
    showDialogOver(*this, over);
}

QLineEdit* EditServerDialog::addressField() const
{
    return ui->addressEdit;
}

QLineEdit* EditServerDialog::passwordField() const
{
    return ui->passwordEdit;
}

void EditServerDialog::applyChanges()
{
    if (m_apply)
        m_apply(m_index, ui->addressEdit->text(),
                m_unreadablePassword && !m_passwordTouched ? std::nullopt : std::optional(ui->passwordEdit->text()));
    accept();
}

} // namespace korvix
