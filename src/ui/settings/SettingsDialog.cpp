#include "SettingsDialog.h"

#include "settings/ProgramSettings.h"
#include "settings/WineRegistry.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/ScreenFit.h"
#include "ui_SettingsDialog.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

constexpr int kLabelColumn = 0;
constexpr int kVersionColumn = 1;
constexpr int kPathColumn = 2;

// Paths are kept as the file system spells them; the other texts are the program's 8-bit texts.
QString fromLocalPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string toLocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QTableWidgetItem* readOnlyItem(const QString& text)
{
    // The item has no owner until setItem hands it to the grid. Only the edit flag is cleared, so
    // the cell can still be selected and double-clicked.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The buttons are not auto-exclusive, because a group may have none selected; a click selects its
// button and clears the others, and a click on the selected button keeps it selected.
QButtonGroup* radioGroup(QObject* owner, std::initializer_list<QRadioButton*> buttons)
{
    // Ids count from 0 in list order and are later cast to the enum values, so the order of the
    // buttons must match the enum: the third button of the join group, quitButton, stands for the
    // value 2.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(false);
    int id = 0;
    for (QRadioButton* button : buttons)
        group->addButton(button, id++);
    return group;
}

// An id that no button has, such as -1, clears the whole group. setChecked does not raise
// idClicked, so calling this from a click handler cannot start that handler again.
void showSelection(QButtonGroup* group, int selected)
{
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == selected);
}

} // namespace

SettingsDialog::SettingsDialog(ProgramSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SettingsDialog>())
    , m_settings(settings)
{
    ui->setupUi(this);
    // The settings scroll on a small screen; OK stays below them, always in reach.
    if (scrollContent(*this, 0)) {
        ui->bottomLayout->removeWidget(ui->okButton);
        auto* okRow = new QHBoxLayout;
        okRow->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                                  style()->pixelMetric(QStyle::PM_LayoutRightMargin),
                                  style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
        okRow->addStretch(1);
        okRow->addWidget(ui->okButton);
        static_cast<QBoxLayout*>(layout())->addLayout(okRow);
        resize(sizeHint());
    }

    ui->gamePathsGrid->setColumnWidth(kLabelColumn, 90);
    ui->gamePathsGrid->setColumnWidth(kVersionColumn, 50);
    ui->gamePathsGrid->setColumnWidth(kPathColumn, 450);
    for (std::size_t row = 0; row < kGameVersions.size(); ++row) {
        const auto& version = kGameVersions[row];
        ui->gamePathsGrid->setItem(int(row), kLabelColumn, readOnlyItem(QString::fromLatin1(version.label)));
        ui->gamePathsGrid->setItem(int(row), kVersionColumn, readOnlyItem(QString::fromLatin1(version.version)));
        ui->gamePathsGrid->setItem(int(row), kPathColumn, readOnlyItem(QString()));
    }

    m_joinGroup = radioGroup(this, {ui->keepOpenButton, ui->minimiseButton, ui->quitButton});
    m_refreshGroup = radioGroup(this, {ui->pollAllVisibleButton, ui->pollSelectedButton, ui->pollTwoButton});

    own::bind(ui->keepHistoryBox, own::Role::Text, "f5.history");
    own::bind(ui->historyDaysBox, own::Role::Tip, "f5.historydays.tip");
    ui->historyDaysBox->setRange(1, ProgramSettings::kMaxHistoryDays);

    showSettings();
    connectEdits();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::showSettings()
{
    const ProgramSettings& settings = m_settings;
    for (std::size_t row = 0; row < settings.exePaths.size(); ++row)
        ui->gamePathsGrid->item(int(row), kPathColumn)->setText(fromLocalPath(settings.exePaths[row]));
    ui->gamePathsGrid->selectRow(m_selectedRow);
    ui->startParametersEdit->setText(fromGameText(settings.startParams));
    ui->joinCommandEdit->setText(fromLocalPath(settings.joinCommand));
    ui->runnerEdit->setText(fromLocalPath(settings.runner));
    showSelection(m_joinGroup, settings.joinAction == JoinAction::none ? -1 : int(settings.joinAction));
    showSelection(m_refreshGroup, settings.pollPolicy == PollPolicy::None ? -1 : int(settings.pollPolicy));
    ui->fadeInBox->setChecked(settings.fadeIn);
    ui->trayBox->setChecked(settings.trayOnMinimise);
    ui->saveWindowPositionBox->setChecked(settings.saveWindowPos);
    ui->colouredNamesBox->setChecked(settings.colouredNames);
    // Unticked keeps nothing; the box still shows the days a tick brings back.
    const QSignalBlocker keepQuiet(ui->keepHistoryBox);
    const QSignalBlocker daysQuiet(ui->historyDaysBox);
    ui->keepHistoryBox->setChecked(settings.historyDays > 0);
    ui->historyDaysBox->setValue(settings.historyDays > 0 ? settings.historyDays
                                                          : ProgramSettings::kDefaultHistoryDays);
    ui->historyDaysBox->setEnabled(settings.historyDays > 0);
}

void SettingsDialog::connectEdits()
{
    ProgramSettings& settings = m_settings;
    const auto recordRow = [this](int row) {
        if (row >= 0)
            m_selectedRow = row;
    };
    connect(ui->gamePathsGrid, &QTableWidget::cellClicked, this, [recordRow](int row, int) { recordRow(row); });
    connect(ui->gamePathsGrid, &QTableWidget::currentCellChanged, this, [recordRow](int row) { recordRow(row); });
    connect(ui->gamePathsGrid, &QTableWidget::cellDoubleClicked, this, [this] { chooseGameExecutable(); });

    connect(ui->startParametersEdit, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.startParams = toGameText(text); });
    connect(ui->joinCommandEdit, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.joinCommand = toLocalPath(text); });
    connect(ui->runnerEdit, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.runner = toLocalPath(text); });
    connect(m_joinGroup, &QButtonGroup::idClicked, this, &SettingsDialog::selectJoinAction);
    connect(m_refreshGroup, &QButtonGroup::idClicked, this, &SettingsDialog::selectRefreshPolicy);
    connect(ui->fadeInBox, &QCheckBox::toggled, this, [&settings](bool on) { settings.fadeIn = on; });
    connect(ui->trayBox, &QCheckBox::toggled, this, [&settings](bool on) { settings.trayOnMinimise = on; });
    connect(ui->saveWindowPositionBox, &QCheckBox::toggled, this,
            [&settings](bool on) { settings.saveWindowPos = on; });
    connect(ui->colouredNamesBox, &QCheckBox::toggled, this, [&settings](bool on) { settings.colouredNames = on; });
    connect(ui->languageBox, &QComboBox::currentIndexChanged, this, [&settings](int index) {
        if (index >= 0)
            settings.languageIndex = index;
    });
    connect(ui->keepHistoryBox, &QCheckBox::toggled, this, &SettingsDialog::editHistoryDays);
    connect(ui->historyDaysBox, &QSpinBox::valueChanged, this, &SettingsDialog::editHistoryDays);
    connect(ui->okButton, &QPushButton::clicked, this, &SettingsDialog::accept);
}

void SettingsDialog::editHistoryDays()
{
    const int days = ui->keepHistoryBox->isChecked() ? ui->historyDaysBox->value() : 0;
    ui->historyDaysBox->setEnabled(days > 0);
    if (days == m_settings.historyDays)
        return;
    m_settings.historyDays = days;
    Q_EMIT historyDaysChanged(days);
}

namespace {

// Where the EXE dialog opens: beside the program named so far, else on the Wine prefix's C: drive,
// where Windows games are installed, else in the home folder.
QString exeDialogFolder(const QString& current)
{
    // Only the folder has to exist, so the dialog still opens there when the program itself has
    // been removed.
    if (!current.isEmpty() && QFileInfo(current).absoluteDir().exists())
        return QFileInfo(current).absolutePath();
    // With an empty prefix this would be the relative path "drive_c", which might exist in the
    // working directory; hence the separate test for an empty prefix below.
    const QDir drive(QString::fromStdString((defaultWinePrefix() / "drive_c").string()));
    return !defaultWinePrefix().empty() && drive.exists() ? drive.absolutePath() : QDir::homePath();
}

} // namespace

void SettingsDialog::chooseGameExecutable()
{
    const int row = m_selectedRow;
    const QString current = ui->gamePathsGrid->item(row, kPathColumn)->text();
    const QString chosen =
        FileDialog::getOpenFileName(this, QString(), exeDialogFolder(current), own::text("msg.settings.exefilter"));
    const QFileInfo file(chosen);
    if (chosen.isEmpty() || !file.isFile())
        return;
    const QString path = file.absoluteFilePath();
    m_settings.exePaths[std::size_t(row)] = toLocalPath(path);
    ui->gamePathsGrid->item(row, kPathColumn)->setText(path);
}

// A click on the selected button has already unchecked it when this runs, because the group is not
// exclusive; showSelection checks it again. The id is the enum value itself.
void SettingsDialog::selectJoinAction(int button)
{
    showSelection(m_joinGroup, button);
    m_settings.joinAction = static_cast<JoinAction>(button);
}

void SettingsDialog::selectRefreshPolicy(int button)
{
    showSelection(m_refreshGroup, button);
    m_settings.pollPolicy = static_cast<PollPolicy>(button);
}

// The setting is read at each show, so a change of the fade-in box takes effect the next time the
// dialog appears.
void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FadeInEffect::fadeIn(*this, m_settings.fadeIn);
}

} // namespace korvix
