#include "ServerPasswordDialog.h"

#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace korvix {

ServerPasswordDialog::ServerPasswordDialog(ServerPageActions& actions, std::function<bool()> fadeIn, QWidget* parent)
    : QDialog(parent)
    , m_actions(actions)
{
    nameControl(this, u"ServerPasswordDialog"_s, u"TForm9"_s);
    setWindowTitle(u"Serverpasswort ändern"_s);
    setModal(true);

    auto* layout = new QGridLayout(this);
    auto* currentCaption = new QLabel(u"Aktuelles Passwort:"_s, this);
    nameControl(currentCaption, u"currentCaptionLabel"_s, u"Label1"_s);
    m_current = new QLabel(this);
    nameControl(m_current, u"currentLabel"_s, u"Label2"_s);
    QFont bold = m_current->font();
    bold.setBold(true);
    m_current->setFont(bold);
    m_current->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_current->setMinimumWidth(140);
    auto* read = new QPushButton(u"&Abfragen"_s, this);
    nameControl(read, u"readButton"_s, u"Button1"_s);
    read->setAutoDefault(false);
    auto* newCaption = new QLabel(u"Neues Passwort:"_s, this);
    nameControl(newCaption, u"newCaptionLabel"_s, u"Label3"_s);
    m_new = new QLineEdit(this);
    nameControl(m_new, u"newEdit"_s, u"Edit1"_s);
    m_new->installEventFilter(this);
    layout->addWidget(currentCaption, 0, 0);
    layout->addWidget(m_current, 0, 1);
    layout->addWidget(read, 0, 2);
    layout->addWidget(newCaption, 1, 0);
    layout->addWidget(m_new, 1, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(u"&OK"_s, this);
    nameControl(ok, u"okButton"_s, u"Button2"_s);
    ok->setFont(bold);
    auto* none = new QPushButton(u"&keines"_s, this);
    nameControl(none, u"noneButton"_s, u"Button3"_s);
    auto* cancel = new QPushButton(u"Abbre&chen"_s, this);
    nameControl(cancel, u"cancelButton"_s, u"Button4"_s);
    for (QPushButton* button : {ok, none, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons, 2, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(read, &QPushButton::clicked, this, &ServerPasswordDialog::readCurrent);
    connect(ok, &QPushButton::clicked, this, &ServerPasswordDialog::setNew);
    connect(none, &QPushButton::clicked, this, &ServerPasswordDialog::setNone);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FadeInEffect::fadeOnEveryShow(*this, std::move(fadeIn));
}

void ServerPasswordDialog::open(QWidget* over)
{
    m_current->setText(fromGameText(m_actions.joinPassword()));
    m_new->setFocus();
    // The label's new text can change the width, so the size is settled before centring; the other
    // way round the dialog would sit off centre.
    adjustSize();
    centreOver(*this, over);
    exec();
    // The join password is not left in the label, where a language change would take it for the
    // label's caption and write it into a language file.
    m_current->clear();
}

// When the read brings no value, the label keeps what it showed.
void ServerPasswordDialog::readCurrent()
{
    // The dialog is its own indicator: the main window's busy line stays as it is.
    if (const auto value = m_actions.read("g_password", ServerPageActions::Busy::Hidden))
        m_current->setText(fromGameText(*value));
}

// Puts the field's text in quotes: abc is queued as set g_password "abc". Closing does not wait
// for the worker to send the line.
void ServerPasswordDialog::setNew()
{
    // The worker reads the new password back once it has sent this line.
    m_actions.queue("set g_password \"" + toGameText(m_new->text()) + "\"");
    accept();
}

// Goes through the empty field, so the queued line is set g_password "" and the dialog closes as
// with OK.
void ServerPasswordDialog::setNone()
{
    m_new->clear();
    setNew();
}

// Return and the keypad's Enter in the field act like OK. Returning true ends the key press here,
// so neither the field nor QDialog handles it a second time; other keys pass through.
bool ServerPasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_new && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            setNew();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace korvix
