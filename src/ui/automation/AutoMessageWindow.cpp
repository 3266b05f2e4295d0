#include "AutoMessageWindow.h"

#include "core/Server.h"
#include "core/ServerList.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

QLabel* label(const QString& text, const char* name, const char* design, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    nameControl(result, QLatin1String(name), QLatin1String(design));
    return result;
}

QSpinBox* numberField(const char* name, const char* design, int maximum, QWidget* parent)
{
    auto* field = new QSpinBox(parent);
    nameControl(field, QLatin1String(name), QLatin1String(design));
    // setValue() clamps to this range: with a maximum of 60, a setting of 90 is shown as 60.
    field->setRange(0, maximum);
    return field;
}

// The field's number, or nothing when its text is none (an emptied field).
std::optional<int> numberOf(const QSpinBox& field)
{
    bool ok = false;
    // The text is parsed because value() can still give an earlier number while the field is
    // empty.
    const int value = field.cleanText().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

AutoMessageWindow::AutoMessageWindow(ServerList& servers, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_servers(servers)
    , m_grid(new QTableWidget(0, 1, this))
    , m_serverLabel(label(QString(), "serverLabel", "Label4", this))
    , m_enabled(new QCheckBox(u"Automsg &aktivieren *"_s, this))
    , m_text(new QPlainTextEdit(this))
    , m_interval(numberField("intervalField", "Edit1", 9999, this))
    , m_pause(numberField("pauseField", "Edit2", 60, this))
{
    nameControl(this, u"AutoMessageWindow"_s, u"TForm18"_s);
    setWindowTitle(u"Automsg"_s);
    nameControl(m_enabled, u"enabledBox"_s, u"CheckBox1"_s);
    nameControl(m_text, u"messageEdit"_s, u"Memo1"_s);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont bold = m_serverLabel->font();
    bold.setBold(true);
    m_serverLabel->setFont(bold);
    m_serverLabel->setTextFormat(Qt::PlainText);

    nameControl(m_grid, u"serverGrid"_s, u"DrawGrid1"_s);
    m_grid->setHorizontalHeaderLabels({u"Servername"_s});
    own::bind(m_grid, own::Role::Headings, "f15.drawgrid1");
    m_grid->setColumnWidth(0, 700);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(16);
    m_grid->verticalHeader()->setMinimumSectionSize(16);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->setStyleSheet(u"QTableWidget { background: white; color: black; }"_s);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row == previous)
            return;
        offerToStore();
        if (row >= 0)
            showServer(row);
    });

    auto* save = new QPushButton(u"&Speichern"_s, this);
    nameControl(save, u"saveButton"_s, u"Button2"_s);
    connect(save, &QPushButton::clicked, this, &AutoMessageWindow::store);
    auto* ok = new QPushButton(u"&OK"_s, this);
    nameControl(ok, u"okButton"_s, u"Button1"_s);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    auto* intervalLabel = label(u"Intervall in Sekunden:"_s, "intervalLabel", "Label1", this);
    intervalLabel->setBuddy(m_interval);
    auto* pauseLabel = label(u"Pause zwischen Zeilen in Sekunden:"_s, "pauseLabel", "Label2", this);
    pauseLabel->setBuddy(m_pause);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(label(u"Server:"_s, "serverCaptionLabel", "Label3", this));
    serverRow->addWidget(m_serverLabel, 1);
    auto* numbers = new QGridLayout;
    numbers->addWidget(intervalLabel, 0, 0);
    numbers->addWidget(m_interval, 0, 1);
    numbers->addWidget(pauseLabel, 1, 0);
    numbers->addWidget(m_pause, 1, 1);
    numbers->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(label(u"* Automsg does only work, if u have rcon rights!"_s, "rconNoteLabel", "Label5", this),
                       1);
    buttons->addWidget(save);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 2);
    layout->addLayout(serverRow);
    layout->addWidget(m_enabled);
    layout->addWidget(m_text, 1);
    layout->addLayout(numbers);
    layout->addLayout(buttons);
    resize(740, 520);
}

bool AutoMessageWindow::prepare()
{
    const std::size_t count = m_servers.count();
    if (count == 0)
        return false;
    // Asked while m_shown still points to the server the edits belong to; after the reset below
    // they would have no target.
    offerToStore();
    m_rows.clear();
    m_shown.reset();
    // Filling the grid and choosing its first cell would otherwise run the row-change handler in
    // the middle of the rebuild. With the signals held back, showServer(0) has to be called by
    // hand.
    const QSignalBlocker quiet(m_grid);
    m_grid->setRowCount(int(count));
    for (std::size_t index = 0; index < count; ++index) {
        const auto server = m_servers.at(index);
        m_rows.push_back(server);
        m_grid->setItem(int(index), 0, new QTableWidgetItem(fromGameText(server->settings().name)));
    }
    m_grid->setCurrentCell(0, 0);
    showServer(0);
    return true;
}

void AutoMessageWindow::showServer(int index)
{
    // The sign is tested before the cast, which would turn -1 into a huge index. For a row out of
    // range or a server deleted since prepare(), the fields and m_shown stay as they were.
    const auto server = index >= 0 && std::size_t(index) < m_rows.size() ? m_rows[std::size_t(index)].lock() : nullptr;
    if (!server)
        return;
    const ServerSettings settings = server->settings();
    m_enabled->setChecked(settings.autoMessageEnabled);
    // The editor separates lines with \n, the settings with \r\n; store() turns them back.
    m_text->setPlainText(fromGameText(settings.autoMessage).replace(u"\r\n"_s, u"\n"_s));
    m_interval->setValue(settings.autoMessageInterval);
    m_pause->setValue(settings.autoMessageLineInterval);
    m_serverLabel->setText(fromGameText(settings.ip) + u":"_s + QString::number(settings.port) + u" Name: "_s +
                           fromGameText(settings.name));
    m_shown = server;
    // Read back from the widgets, not taken from the settings: a value the number field clamped,
    // such as 90 shown as 60, must not count as an edit.
    m_shownFields = fields();
}

AutoMessageWindow::Fields AutoMessageWindow::fields() const
{
    return {m_enabled->isChecked(), m_text->toPlainText(), m_interval->cleanText(), m_pause->cleanText()};
}

bool AutoMessageWindow::hasUnsavedEdits() const
{
    // Once the shown server is deleted there is nowhere to store edits, so none are reported. The
    // numbers are compared as text, so an emptied field counts as an edit.
    return !m_shown.expired() && fields() != m_shownFields;
}

void AutoMessageWindow::offerToStore()
{
    // The lock also keeps the server alive while the question is open.
    const auto server = m_shown.lock();
    if (!server || !hasUnsavedEdits())
        return;
    const QString question =
        u"Die Änderungen an der Automsg von %1 speichern?"_s.arg(fromGameText(server->settings().name));
    if (MessageBox::question(this, windowTitle(), question) == QMessageBox::Yes)
        store();
    else
        m_shownFields = fields(); // dropped on purpose: not asked again
}

void AutoMessageWindow::closeEvent(QCloseEvent* event)
{
    // The window closes whatever the answer is; it only decides whether the edits are stored.
    offerToStore();
    QWidget::closeEvent(event);
}

void AutoMessageWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent(), so Escape makes the same offer as the other ways out.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutoMessageWindow::store()
{
    const auto server = m_shown.lock();
    if (!server)
        return;
    // Makes the current fields the new baseline, so hasUnsavedEdits() is false afterwards, even if
    // a number field was empty and its setting keeps the old value.
    m_shownFields = fields();
    const bool enabled = m_enabled->isChecked();
    const std::string text = toGameText(m_text->toPlainText().replace(u"\n"_s, u"\r\n"_s));
    const std::optional<int> interval = numberOf(*m_interval);
    // The pause is read only if the interval is a number: an empty interval with a pause of 5
    // stores neither, while an interval of 30 with an empty pause stores just the 30. The box and
    // the text are stored in both cases.
    const std::optional<int> pause = interval ? numberOf(*m_pause) : std::nullopt;
    server->update([&](ServerState& state) {
        state.settings.autoMessageEnabled = enabled;
        state.settings.autoMessage = text;
        if (interval)
            state.settings.autoMessageInterval = *interval;
        if (pause)
            state.settings.autoMessageLineInterval = *pause;
    });
}

} // namespace korvix
