#include "GameOptionsPage.h"

#include "core/Server.h"
#include "core/ServerOptionLists.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/PageWidgets.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/pages/VariableGrid.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/QtText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

QGroupBox* groupBox(const QString& name, const QString& design, const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    nameControl(box, name, design);
    return box;
}

// The few values that sizing the grid depends on, copied out of the server so that the callers
// need no reference into its state. The defaults describe "no server": not shown, offline, no
// version.
struct GridState
{
    bool shown = false; // rcon password and online
    bool online = false;
    std::string codVersion;
};

GridState gridState(const Server* server)
{
    if (!server)
        return {};
    return server->read([](const ServerState& s) {
        // A server that is online but has no rcon password gives shown = false and online = true.
        // That difference matters in followServer, which then still calls sizeGrid and so empties
        // the grid.
        return GridState{!s.settings.rconPassword.empty() && s.status.online, s.status.online, s.status.codVersion};
    });
}

} // namespace

GameOptionsPage::GameOptionsPage(ServerPageActions& actions, ServerOptionData& options, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_options(options)
{
    setObjectName(u"GameOptionsPage"_s);
    auto* layout = new QHBoxLayout;
    m_notice = layOutBelowNotice(this, u"gameOptionsNotice"_s, layout);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 0);

    QGroupBox* configGroup = groupBox(u"configGroup"_s, u"GroupBox1"_s, u"CFG ausführen"_s, this);
    auto* configRow = new QHBoxLayout(configGroup);
    QToolButton* fetchConfigs = makeQueryButton(u"readConfigsButton"_s, u"SpeedButton1"_s, configGroup);
    m_configs = new QComboBox(configGroup);
    nameControl(m_configs, u"configsBox"_s, u"ComboBox1"_s);
    m_configs->setMinimumWidth(100);
    auto* exec = new QPushButton(u"Aus&führen"_s, configGroup);
    nameControl(exec, u"execButton"_s, u"Button10"_s);
    configRow->addWidget(fetchConfigs);
    configRow->addWidget(m_configs, 1);
    configRow->addWidget(exec);
    left->addWidget(configGroup);

    QGroupBox* passwordGroup = groupBox(u"passwordGroup"_s, u"GroupBox2"_s, u"Serverpasswort"_s, this);
    auto* passwordRow = new QHBoxLayout(passwordGroup);
    QToolButton* fetchPassword = makeQueryButton(u"readPasswordButton"_s, u"SpeedButton14"_s, passwordGroup);
    m_password = new QLineEdit(passwordGroup);
    nameControl(m_password, u"passwordEdit"_s, u"Edit8"_s);
    auto* setPassword = new QPushButton(u"Se&tzen"_s, passwordGroup);
    nameControl(setPassword, u"setPasswordButton"_s, u"Button14"_s);
    passwordRow->addWidget(fetchPassword);
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(setPassword);
    left->addWidget(passwordGroup);

    m_weaponGroup = groupBox(u"weaponGroup"_s, u"GroupBox3"_s, u"Waffenauswahl"_s, this);
    auto* weaponLayout = new QHBoxLayout(m_weaponGroup);
    QToolButton* fetchWeapons = makeQueryButton(u"readWeaponsButton"_s, u"SpeedButton4"_s, m_weaponGroup);
    m_weapons = new QListWidget(m_weaponGroup);
    nameControl(m_weapons, u"weaponsList"_s, u"CheckListBox1"_s);
    // A few weapons stay in view however small the window: the page scrolls instead.
    m_weapons->setMinimumHeight(5 * m_weapons->fontMetrics().height() + 2 * m_weapons->frameWidth());
    weaponLayout->addWidget(fetchWeapons, 0, Qt::AlignTop);
    weaponLayout->addWidget(m_weapons, 1);
    left->addWidget(m_weaponGroup, 1);

    m_variableGroup =
        groupBox(u"variableGroup"_s, u"GroupBox4"_s,
                 u"Sonstige Variablen         Doppelklick auf Wert zum ändern! -> Enter zum übernehmen"_s, this);
    auto* variableLayout = new QVBoxLayout(m_variableGroup);
    m_grid = new VariableGrid(VariableListModel::Kind::Variables, u"sonstiges"_s, u"Edit11"_s, m_variableGroup);
    m_grid->setColumnWidth(3, 250);
    variableLayout->addWidget(m_grid);
    layout->addWidget(m_variableGroup, 1);

    connect(fetchConfigs, &QToolButton::clicked, this, &GameOptionsPage::fetchConfigFiles);
    connect(exec, &QPushButton::clicked, this, &GameOptionsPage::execChosenConfig);
    connect(fetchPassword, &QToolButton::clicked, this, &GameOptionsPage::readPassword);
    connect(setPassword, &QPushButton::clicked, this, &GameOptionsPage::setPassword);
    connect(fetchWeapons, &QToolButton::clicked, this, &GameOptionsPage::readWeapons);
    connect(m_weapons, &QListWidget::itemChanged, this, &GameOptionsPage::weaponToggled);
    connect(m_grid, &VariableGrid::rowActivated, this, &GameOptionsPage::readRow);
    connect(m_grid, &VariableGrid::allRowsRequested, this, &GameOptionsPage::readAllRows);
    connect(m_grid, &VariableGrid::valueEntered, this, &GameOptionsPage::setRowValue);
}

bool GameOptionsPage::sizeGrid(const Server* server)
{
    const GridState state = gridState(server);
    // editionList is asked only for a server that is online and has an rcon password; otherwise
    // the list is null and the grid gets zero rows.
    std::vector<VariableEntry>* list = state.shown ? m_options.editionList(state.codVersion) : nullptr;
    VariableListModel* model = m_grid->listModel();
    model->setList(list);
    model->setShownRows(list ? static_cast<int>(list->size()) : 0);
    // Tells whether the server qualifies, not whether a list was found: a null list for a
    // qualifying server still returns true, with zero rows shown.
    return state.shown;
}

void GameOptionsPage::showServer(const Server* server, Reason reason)
{
    // The weapons and the variable lists are the Call of Duty games'; a config file and the join
    // password are every edition's.
    showFeatureReason(lackingReason(server, ServerFeature::GametypeVariables, "server.lacks.codlists"), m_notice,
                      {m_weaponGroup, m_variableGroup});
    if (reason == Reason::Shown)
        refresh(server);
    else
        followServer(server);
}

void GameOptionsPage::refresh(const Server* server)
{
    // For a server that is offline, has no rcon password or is null, only the grid is emptied; the
    // password box, the config files and the weapons keep their contents.
    if (!sizeGrid(server))
        return;
    m_grid->listModel()->valuesChanged();
    m_password->clear();
    m_configs->clear();
    m_weapons->clear();
}

void GameOptionsPage::followServer(const Server* server)
{
    // An offline server keeps what the grid shows until it answers again.
    if (gridState(server).online)
        sizeGrid(server);
}

void GameOptionsPage::fetchConfigFiles()
{
    // The old list is cleared only after an answer has come, so a failed fetch does not cost the
    // user the earlier one.
    const auto files = m_actions.configFiles();
    if (!files)
        return;
    m_configs->clear();
    for (const auto& name : *files)
        m_configs->addItem(fromGameText(name));
    m_configs->setCurrentIndex(m_configs->count() > 0 ? 0 : -1);
}

void GameOptionsPage::execChosenConfig()
{
    // The box is empty until config files have been fetched, and again after refresh; a bare
    // "exec" is not sent then. With "server.cfg" chosen the line is: exec server.cfg
    if (!m_configs->currentText().isEmpty())
        m_actions.queue("exec " + toGameText(m_configs->currentText()));
}

void GameOptionsPage::readPassword()
{
    if (auto value = m_actions.read("g_password"))
        m_password->setText(fromGameText(*value));
}

void GameOptionsPage::setPassword()
{
    // An empty box is sent too, as an empty pair of quotes, which sets g_password to an empty
    // text.
    m_actions.queue("set g_password \"" + toGameText(m_password->text()) + "\"");
}

void GameOptionsPage::readWeapons()
{
    // Empty names are left out first, so the index passed to the callback counts in names and not
    // in m_options.weapons. With the weapons "a", "", "b", index 1 means "b".
    std::vector<std::string> names;
    for (const auto& name : m_options.weapons) {
        if (!name.empty())
            names.push_back(name);
    }
    // Cleared before the answers arrive, so after a break the list holds just the weapons answered
    // so far.
    m_weapons->clear();
    // names is captured by reference and lives in this method, so the callback may run only while
    // readEach is still running.
    m_actions.readEach(names, [this, &names](std::size_t index, const std::string& value) {
        // While this is set, weaponToggled returns at once, so showing a value just read cannot
        // send it back to the server.
        m_fillingWeapons = true;
        auto* item = new QListWidgetItem(fromGameText(names[index]));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(value == "1" ? Qt::Checked : Qt::Unchecked);
        m_weapons->addItem(item);
        m_fillingWeapons = false;
    });
}

void GameOptionsPage::weaponToggled(QListWidgetItem* item)
{
    if (m_fillingWeapons || !item)
        return;
    m_weapons->setCurrentItem(item);
    // The item's text is the variable name itself, so it must stay unformatted. Checking an item
    // named x queues: set x "1"
    m_actions.queue("set " + toGameText(item->text()) + " \"" + (item->checkState() == Qt::Checked ? "1" : "0") + "\"");
}

void GameOptionsPage::readRow(int row)
{
    readGridRow(m_actions, *m_grid, row);
}

void GameOptionsPage::readAllRows()
{
    readGridRows(m_actions, *m_grid);
}

void GameOptionsPage::setRowValue(int row, const QString& text)
{
    setGridRowValue(m_actions, *m_grid, row, text);
}

} // namespace korvix
