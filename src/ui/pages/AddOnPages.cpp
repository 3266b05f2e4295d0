#include "AddOnPages.h"

#include "core/ServerOptionLists.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/PageWidgets.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/pages/VariableGrid.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/WebLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// Only the text is escaped; the URL goes into the href as given, so it must not contain a double
// quote. Both values are passed to one arg() call, which fills the two places in a single pass, so
// a percent sequence inside the URL is not taken for a placeholder.
QLabel* linkLabel(const QString& name, const QString& design, const QString& url, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(url, text.toHtmlEscaped()), parent);
    nameControl(label, name, design);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

} // namespace

PunkbusterPage::PunkbusterPage(ServerPageActions& actions, QWidget* parent) : QWidget(parent), m_actions(actions)
{
    setObjectName(u"PunkbusterPage"_s);
    auto* layout = new QHBoxLayout;
    m_notice = layOutBelowNotice(this, u"punkbusterNotice"_s, layout);
    auto* buttons = new QVBoxLayout;
    const struct
    {
        const char16_t* name;
        const char16_t* design;
        const char16_t* caption;
        const char* command;
    } commands[] = {
        {u"playerListButton", u"Button5", u"PB_SV_PList", "pb_sv_plist"},
        {u"versionButton", u"Button6", u"PB_SV_Ver", "pb_sv_ver"},
        {u"screenshotButton", u"Button7", u"PB_SV_GetSS", "pb_sv_getss"},
        {u"updateButton", u"Button11", u"PB_SV_Update", "pb_sv_update"},
        {u"restartButton", u"Button12", u"PB_SV_Restart", "pb_sv_restart"},
    };
    for (const auto& command : commands) {
        auto* button = new QPushButton(QString::fromUtf16(command.caption), this);
        nameControl(button, QString::fromUtf16(command.name), QString::fromUtf16(command.design));
        const std::string line = command.command;
        connect(button, &QPushButton::clicked, this, [this, line] { sendCommand(line); });
        buttons->addWidget(button);
        m_commandButtons.push_back(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(
        linkLabel(u"punkbusterLink"_s, u"LinkLabel1"_s, WebLinks::punkbusterHome(), u"PunkBuster"_s, this));
    QLabel* serverLink = linkLabel(u"punkbusterServerLink"_s, u"LinkLabel2"_s, WebLinks::punkbusterServerGuide(),
                                   own::text("link.punkbusterforservers"), this);
    serverLink->setProperty("ownTextLink", WebLinks::punkbusterServerGuide());
    own::bind(serverLink, own::Role::Text, "link.punkbusterforservers");
    buttons->addWidget(serverLink);
    layout->addLayout(buttons);

    m_reply = new QPlainTextEdit(this);
    nameControl(m_reply, u"replyView"_s, u"RichEdit2"_s);
    m_reply->setReadOnly(true);
    m_reply->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_reply->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reply->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // PunkBuster prints tables (player lists, bans) whose columns line up only in a fixed-width font.
    m_reply->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_reply, 1);
}

void PunkbusterPage::showServer(const Server* server, Reason)
{
    const QString lacking = lackingReason(server, ServerFeature::PunkBuster, "server.lacks.page");
    showFeatureReason(lacking, m_notice, m_commandButtons);
}

void PunkbusterPage::sendCommand(const std::string& command)
{
    // Without a reply object the old text stays in the view. A reply that came with empty text
    // clears it, so the view does not go on showing the answer to an earlier command.
    if (const auto reply = m_actions.send(command))
        m_reply->setPlainText(reply->text.empty() ? QString() : visibleReply(reply->text));
}

PamModPage::PamModPage(ServerPageActions& actions, const ServerOptionData& options, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
{
    setObjectName(u"PamModPage"_s);
    auto* layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    m_notice = layOutBelowNotice(this, u"pamModNotice"_s, layout);

    QToolButton* readMode = makeQueryButton(u"readModeButton"_s, u"SpeedButton2"_s, this);
    layout->addWidget(makeLabel(u"modeLabel"_s, u"Label1"_s, u"pam_mode"_s, this), 0, 0);
    layout->addWidget(readMode, 0, 1, Qt::AlignLeft);
    m_modes = new QListWidget(this);
    nameControl(m_modes, u"modesList"_s, u"ListBox1"_s);
    for (const auto& mode : options.pamModes)
        m_modes->addItem(fromGameText(mode));
    layout->addWidget(m_modes, 1, 0, 1, 2);
    auto* setMode = new QPushButton(u"PAM-&Mode setzen"_s, this);
    nameControl(setMode, u"setModeButton"_s, u"Button13"_s);
    layout->addWidget(setMode, 2, 0, 1, 2, Qt::AlignLeft);

    auto* right = new QVBoxLayout;
    auto* enabledRow = new QHBoxLayout;
    m_enabled = new QCheckBox(u"sv_pam (PAM aktiviert)"_s, this);
    nameControl(m_enabled, u"enabledBox"_s, u"CheckBox1"_s);
    QToolButton* readEnabled = makeQueryButton(u"readEnabledButton"_s, u"SpeedButton3"_s, this);
    enabledRow->addWidget(m_enabled);
    enabledRow->addWidget(readEnabled);
    enabledRow->addStretch(1);
    right->addLayout(enabledRow);
    right->addStretch(1);
    right->addWidget(linkLabel(u"pamModLink"_s, u"LinkLabel3"_s, WebLinks::pamMod(), u"PAM-MOD"_s, this));
    layout->addLayout(right, 0, 2, 3, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);

    connect(readMode, &QToolButton::clicked, this, &PamModPage::readMode);
    connect(setMode, &QPushButton::clicked, this, &PamModPage::setSelectedMode);
    connect(m_modes, &QListWidget::itemDoubleClicked, this, &PamModPage::setSelectedMode);
    connect(readEnabled, &QToolButton::clicked, this, &PamModPage::readEnabled);
    // clicked, not toggled: what the program sets itself is only shown, never sent.
    connect(m_enabled, &QCheckBox::clicked, this,
            [this](bool checked) { m_actions.queue(checked ? "set sv_pam 1" : "set sv_pam 0"); });
    m_controls = {m_modes, setMode, m_enabled};
    m_queryButtons = {readMode, readEnabled};
}

void PamModPage::showServer(const Server* server, Reason reason)
{
    const QString lacking = lackingReason(server, ServerFeature::Pam, "server.lacks.page");
    showFeatureReason(lacking, m_notice, m_controls);
    for (QWidget* button : m_queryButtons)
        button->setEnabled(lacking.isEmpty());
    if (server && reason == Reason::Shown)
        refresh();
}

void PamModPage::refresh()
{
    // Unchecked here means "not asked yet" as much as "off"; readEnabled fetches the real value.
    m_enabled->setChecked(false);
}

void PamModPage::readMode()
{
    const auto value = m_actions.read("pam_mode");
    if (!value)
        return;
    // The list items went through the same conversion, so both sides of the comparison below are
    // in the same form.
    const QString mode = fromGameText(*value);
    // The old choice is dropped before the search, so a mode that is not in the list ends with
    // nothing selected instead of the previous row. setSelectedMode then has no mode to send.
    m_modes->setCurrentRow(-1);
    m_modes->clearSelection();
    for (int row = 0; row < m_modes->count(); ++row) {
        if (m_modes->item(row)->text().compare(mode, Qt::CaseInsensitive) == 0) {
            m_modes->setCurrentRow(row);
            // If the list holds the same mode twice, the first row wins.
            break;
        }
    }
}

void PamModPage::setSelectedMode()
{
    // Queued before the mode and without looking at the selection: with no mode selected, this is
    // the one command that goes out.
    m_actions.queue("set sv_pam 1");
    const QListWidgetItem* item = m_modes->currentItem();
    // In a Qt list the current item need not be selected, so both are checked; a row that merely
    // has the keyboard focus is not sent as the mode.
    if (item && item->isSelected())
        m_actions.queue("set pam_mode " + toGameText(item->text()));
}

void PamModPage::readEnabled()
{
    // Only the exact text "1" checks the box; "0", an empty text or anything else unchecks it. No
    // value at all leaves it unchanged.
    if (const auto value = m_actions.read("sv_pam"))
        m_enabled->setChecked(*value == "1");
}

ModsPage::ModsPage(ServerPageActions& actions, ServerOptionData& options, const DataFolder& folder, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_options(options)
    , m_folder(folder)
{
    setObjectName(u"ModsPage"_s);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_variableFiles = new QComboBox(this);
    nameControl(m_variableFiles, u"variableFilesBox"_s, u"ComboBox2"_s);
    m_commandFiles = new QComboBox(this);
    nameControl(m_commandFiles, u"commandFilesBox"_s, u"ComboBox3"_s);
    layout->addWidget(makeLabel(u"variableListLabel"_s, u"Label2"_s, u"MOD Variablenliste:"_s, this), 0, 0);
    layout->addWidget(m_variableFiles, 0, 1);
    layout->addWidget(makeLabel(u"commandListLabel"_s, u"Label3"_s, u"MOD Kommandoliste:"_s, this), 0, 2);
    layout->addWidget(m_commandFiles, 0, 3);
    m_variables = new VariableGrid(VariableListModel::Kind::Variables, u"modvars"_s, u"Edit12"_s, this);
    m_commands = new VariableGrid(VariableListModel::Kind::Commands, u"modexec"_s, QString(), this);
    // The models are given the addresses of the two list members, and fileChosen refills these
    // members without calling setList again. The options object must therefore outlive the page,
    // and the lists must stay the same objects across a reload.
    m_variables->listModel()->setList(&m_options.modVariables);
    m_commands->listModel()->setList(&m_options.modCommands);
    layout->addWidget(m_variables, 1, 0, 1, 2);
    layout->addWidget(m_commands, 1, 2, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(1, 1);

    // activated fires for a choice by the user, not for setCurrentIndex, so filling the boxes in
    // fillFileBoxes does not load any lists.
    connect(m_variableFiles, &QComboBox::activated, this, [this] { fileChosen(true); });
    connect(m_commandFiles, &QComboBox::activated, this, [this] { fileChosen(false); });
    connect(m_variables, &VariableGrid::rowActivated, this,
            [this](int row) { readGridRow(m_actions, *m_variables, row); });
    connect(m_variables, &VariableGrid::allRowsRequested, this, [this] { readGridRows(m_actions, *m_variables); });
    connect(m_variables, &VariableGrid::valueEntered, this,
            [this](int row, const QString& text) { setGridRowValue(m_actions, *m_variables, row, text); });
    connect(m_commands, &VariableGrid::rowActivated, this,
            [this](int row) { runGridCommand(m_actions, *m_commands, row); });
    fillFileBoxes();
}

void ModsPage::fillFileBoxes()
{
    const auto fill = [](QComboBox* box, const std::vector<std::string>& names) {
        box->clear();
        for (const auto& name : names)
            box->addItem(QString::fromStdString(name));
        // Qt makes the first item added to an empty box the current one; this undoes that, so the
        // box does not name a file that was never loaded.
        box->setCurrentIndex(-1);
    };
    fill(m_variableFiles, m_options.modFiles.variableLists);
    fill(m_commandFiles, m_options.modFiles.commandLists);
}

void ModsPage::fileChosen(bool variableBox)
{
    // A box without a choice gives an empty name. Both names are always passed, as one call loads
    // both lists.
    const auto chosen = [](const QComboBox* box) {
        return box->currentIndex() >= 0 ? box->currentText().toStdString() : std::string();
    };
    m_options.loadModLists(m_folder, chosen(m_variableFiles), chosen(m_commandFiles));
    VariableGrid* grid = variableBox ? m_variables : m_commands;
    const auto& list = variableBox ? m_options.modVariables : m_options.modCommands;
    // Only the grid of the box just used gets a new row count. If the chosen variable file has 12
    // entries, the variable grid shows 12 rows and the command grid keeps its number.
    grid->listModel()->setShownRows(static_cast<int>(list.size()));
    // Both lists were loaded again, so both grids are told that their values changed, even the one
    // whose size stayed.
    m_variables->listModel()->valuesChanged();
    m_commands->listModel()->valuesChanged();
}

} // namespace korvix
