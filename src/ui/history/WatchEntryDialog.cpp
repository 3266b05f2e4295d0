#include "WatchEntryDialog.h"

#include "history/WatchMatcher.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

using Kind = history::WatchEntry::Kind;

constexpr Kind kKinds[] = {Kind::Guid, Kind::Name, Kind::Address};

// Why the value is refused, for the user; the store's reasons are for the command line.
const char* problemKey(Kind kind)
{
    switch (kind) {
    case Kind::Guid:
        return "watch.dialog.invalid.guid";
    case Kind::Name:
        return "watch.dialog.invalid.name";
    case Kind::Address:
        return "watch.dialog.invalid.address";
    }
    return "watch.dialog.invalid.name";
}

} // namespace

WatchEntryDialog::WatchEntryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"watchEntryDialog"_s);
    own::bind(this, own::Role::Title, "watch.dialog.caption");
    m_kind = new QComboBox(this);
    m_kind->setObjectName(u"watchKindBox"_s);
    m_kind->addItems({QString(), QString(), QString()});
    own::bind(m_kind, own::Role::Items, "watch.kind");
    m_value = new QLineEdit(this);
    m_value->setObjectName(u"watchValueEdit"_s);
    m_note = new QLineEdit(this);
    m_note->setObjectName(u"watchNoteEdit"_s);
    auto* hint = new QLabel(this);
    hint->setObjectName(u"watchHintLabel"_s);
    hint->setWordWrap(true);
    own::bind(hint, own::Role::Text, "watch.dialog.hint");
    m_problem = new QLabel(this);
    m_problem->setObjectName(u"watchProblemLabel"_s);
    m_problem->setStyleSheet(u"color: #a00000;"_s);
    m_problem->setWordWrap(true);
    m_problem->hide();

    auto* form = new QFormLayout;
    auto* kindLabel = new QLabel(this);
    own::bind(kindLabel, own::Role::Text, "watch.dialog.kind");
    auto* valueLabel = new QLabel(this);
    own::bind(valueLabel, own::Role::Text, "watch.dialog.value");
    auto* noteLabel = new QLabel(this);
    own::bind(noteLabel, own::Role::Text, "watch.dialog.note");
    form->addRow(kindLabel, m_kind);
    form->addRow(valueLabel, m_value);
    form->addRow(noteLabel, m_note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"watchDialogButtons"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &WatchEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &WatchEntryDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_value, &QLineEdit::textEdited, m_problem, &QLabel::hide);
    connect(m_kind, &QComboBox::currentIndexChanged, m_problem, &QLabel::hide);
    resize(420, sizeHint().height());
}

void WatchEntryDialog::prefill(const history::WatchEntry& entry)
{
    for (int i = 0; i < int(std::size(kKinds)); ++i) {
        if (kKinds[i] == entry.kind)
            m_kind->setCurrentIndex(i);
    }
    m_value->setText(fromGameText(entry.value));
    m_note->setText(fromGameText(entry.note));
    m_problem->hide();
    m_note->setFocus();
}

std::optional<history::WatchEntry> WatchEntryDialog::filledIn()
{
    history::WatchEntry entry;
    entry.kind = kKinds[std::clamp(m_kind->currentIndex(), 0, int(std::size(kKinds)) - 1)];
    entry.value = toGameText(m_value->text().trimmed());
    entry.note = toGameText(m_note->text().trimmed());
    if (history::checkWatchValue(entry.kind, entry.value)) {
        m_problem->setText(own::text(problemKey(entry.kind)));
        m_problem->show();
        return std::nullopt;
    }
    entry.addedBy = desktopUser();
    entry.added = QDateTime::currentSecsSinceEpoch();
    return entry;
}

void WatchEntryDialog::accept()
{
    if (filledIn())
        QDialog::accept();
}

std::string WatchEntryDialog::desktopUser()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    return qEnvironmentVariable("USER").toStdString();
}

} // namespace korvix
