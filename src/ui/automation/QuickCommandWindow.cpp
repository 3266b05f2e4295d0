#include "QuickCommandWindow.h"

#include "platform/KeyCodes.h"
#include "settings/IniFile.h"
#include "ui/automation/GlobalHotkeys.h"
#include "storage/Trace.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// The window's rows: caption, modifier box, key field, "DEL" button, in hotkey order.
struct HotkeyRow
{
    const char* caption;
    const char* name; // the row's own word in its controls' object names
    const char* label;
    const char* modifierBox;
    const char* keyField;
    const char* deleteButton;
};
// The position of a row is the index into settings.hotkeys, so the order here has to match it. A
// row missing from the list would be filled with null pointers, which the constructor reads as
// captions and names.
constexpr std::array<HotkeyRow, kQuickHotkeyCount> kRows{{
    {"Map-Fastrestart Hotkey:", "fastRestart", "Label1", "ComboBox1", "Edit4", "Button2"},
    {"Map-Reload Hotkey:", "mapReload", "Label2", "ComboBox2", "Edit1", "Button3"},
    {"Map-Mapchange Hotkey:", "mapChange", "Label3", "ComboBox3", "Edit2", "Button4"},
    {"Gametype Hotkey:", "gametype", "Label4", "ComboBox4", "Edit3", "Button7"},
}};

QPushButton* button(const QString& text, const QString& name, const char* design, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    nameControl(result, name, QLatin1String(design));
    // Push buttons in a dialog are auto-default, so Return could press whichever has the focus;
    // this leaves Return to the one button marked with setDefault().
    result->setAutoDefault(false);
    return result;
}

// What a key field shows for a stored key: the key's name, or the code of a key that has none here (a
// file may hold any code).
QString keyName(const std::string& keyText)
{
    if (keyText.empty())
        return {};
    const int code = static_cast<unsigned char>(keyText.front());
    // A character key is named by what its cap shows on this keyboard: Ü rather than the US ';' of
    // the same code.
    if (const auto keysym = GlobalHotkeys::keysymOfVirtualKey(code); keysym && *keysym > 0x20 && *keysym <= 0xFF)
        return QChar(char16_t(*keysym)).toUpper();
    if (const auto key = keycodes::keyOfVirtualKey(code); key && key->qtKey != 0)
        return QKeySequence(QKeyCombination(key->keypad ? Qt::KeypadModifier : Qt::NoModifier, Qt::Key(key->qtKey)))
            .toString(QKeySequence::NativeText);
    return u"0x"_s + QString::number(code, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

MapAliasDialog::MapAliasDialog(MapAliases& aliases, QWidget* parent)
    : QDialog(parent)
    , m_aliases(aliases)
    , m_map(new QLineEdit(this))
    , m_alias(new QLineEdit(this))
{
    nameControl(this, u"MapAliasDialog"_s, u"TForm17"_s);
    setWindowTitle(u"New Mapalias"_s);
    nameControl(m_map, u"mapEdit"_s, u"Edit1"_s);
    nameControl(m_alias, u"aliasEdit"_s, u"Edit2"_s);
    auto* mapLabel = new QLabel(u"Mapname:"_s, this);
    nameControl(mapLabel, u"mapLabel"_s, u"Label1"_s);
    mapLabel->setBuddy(m_map);
    auto* aliasLabel = new QLabel(u"Alias (QuickCommand)"_s, this);
    nameControl(aliasLabel, u"aliasLabel"_s, u"Label2"_s);
    aliasLabel->setBuddy(m_alias);
    auto* ok = button(u"&OK"_s, u"okButton"_s, "Button1", this);
    ok->setDefault(true);
    auto* cancel = button(u"&Abbruch"_s, u"cancelButton"_s, "Button2", this);
    connect(ok, &QPushButton::clicked, this, &MapAliasDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &MapAliasDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(mapLabel, 0, 0);
    layout->addWidget(m_map, 0, 1);
    layout->addWidget(aliasLabel, 1, 0);
    layout->addWidget(m_alias, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void MapAliasDialog::clearFields()
{
    // One dialog object serves every new alias, so the text of the last one has to go first.
    m_map->clear();
    m_alias->clear();
    m_map->setFocus();
}

void MapAliasDialog::accept()
{
    if (m_aliases.add(toGameText(m_map->text()), toGameText(m_alias->text())) == MapAliases::AddResult::Double) {
        MessageBox::information(this, windowTitle(), own::text("msg.quick.doublealias"));
        return;
    }
    QDialog::accept();
}

QuickCommandWindow::QuickCommandWindow(const std::filesystem::path& dataDir, QuickCommandHandler::Hooks hooks,
                                       QWidget* parent)
    : QDialog(parent)
    , m_settingsFile(dataDir / std::string(QuickCommandSettings::kFileName))
    , m_aliasFile(dataDir / std::string(kMapAliasFile))
    , m_handler(new QuickCommandHandler(m_aliases, std::move(hooks), this))
    , m_enabled(new QCheckBox(u"Quick Commandos &Aktivieren"_s, this))
    , m_grid(new QTableWidget(0, 2, this))
    , m_aliasDialog(new MapAliasDialog(m_aliases, this))
{
    nameControl(this, u"QuickCommandWindow"_s, u"TForm16"_s);
    setWindowTitle(u"Quick-Commando"_s);
    nameControl(m_enabled, u"enabledBox"_s, u"CheckBox1"_s);

    auto* hotkeyGrid = new QGridLayout;
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        auto* label = new QLabel(QString::fromLatin1(kRows[row].caption), this);
        const QString rowName = QLatin1String(kRows[row].name);
        nameControl(label, rowName + u"Label"_s, QLatin1String(kRows[row].label));
        auto* modifier = new QComboBox(this);
        nameControl(modifier, rowName + u"ModifierBox"_s, QLatin1String(kRows[row].modifierBox));
        modifier->addItems({u"ALT"_s, u"CTRL"_s, u"SHIFT"_s, u"WIN"_s, u"NONE"_s});
        own::bind(modifier, own::Role::Items, "f13.modifier");
        auto* key = new QLineEdit(this);
        nameControl(key, rowName + u"KeyField"_s, QLatin1String(kRows[row].keyField));
        key->setReadOnly(true);
        key->setMaximumWidth(40);
        key->setAlignment(Qt::AlignCenter);
        own::bind(key, own::Role::Tip, "f13.keyfield.hint");
        key->installEventFilter(this);
        label->setBuddy(modifier);
        auto* del = button(u"DEL"_s, rowName + u"DeleteButton"_s, kRows[row].deleteButton, this);
        connect(del, &QPushButton::clicked, this, [this, row, modifier] {
            showKey(row, {});
            modifier->setCurrentIndex(int(HotkeyModifier::None));
        });
        m_modifiers[row] = modifier;
        m_keys[row] = key;
        hotkeyGrid->addWidget(label, int(row), 0);
        hotkeyGrid->addWidget(modifier, int(row), 1);
        hotkeyGrid->addWidget(new QLabel(u"+"_s, this), int(row), 2);
        hotkeyGrid->addWidget(key, int(row), 3);
        hotkeyGrid->addWidget(del, int(row), 4);
    }
    hotkeyGrid->setColumnStretch(5, 1);
    connect(m_enabled, &QCheckBox::clicked, this, &QuickCommandWindow::registerHotkeys);

    m_grid->setObjectName(u"maplist"_s);
    m_grid->setHorizontalHeaderLabels({u"Mapname"_s, u"Alias-Commando"_s});
    own::bind(m_grid, own::Role::Headings, "f13.maplist");
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 180);
    auto* add = button(u"Eintrag &hinzufügen"_s, u"addAliasButton"_s, "Button5", this);
    auto* remove = button(u"Eintrag &löschen"_s, u"removeAliasButton"_s, "Button6", this);
    connect(add, &QPushButton::clicked, this, &QuickCommandWindow::addAlias);
    connect(remove, &QPushButton::clicked, this, &QuickCommandWindow::removeAlias);
    auto* aliasBox = new QGroupBox(u"Mapchange-Aliases"_s, this);
    nameControl(aliasBox, u"aliasGroup"_s, u"GroupBox1"_s);
    auto* aliasLayout = new QVBoxLayout(aliasBox);
    aliasLayout->addWidget(m_grid);
    auto* aliasButtons = new QHBoxLayout;
    aliasButtons->addWidget(add);
    aliasButtons->addWidget(remove);
    aliasButtons->addStretch();
    aliasLayout->addLayout(aliasButtons);

    auto* ok = button(u"&OK"_s, u"okButton"_s, "Button1", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        accept();
        registerHotkeys();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(hotkeyGrid);
    layout->addWidget(m_enabled);
    layout->addWidget(aliasBox, 1);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(ok);
    layout->addLayout(okRow);
    resize(460, 440);

    IniFile ini;
    const IniFile::LoadResult loaded = ini.load(m_settingsFile);
    m_settingsGuard.afterLoad(m_settingsFile, loaded);
    if (loaded.state == IniFile::LoadState::Unreadable || loaded.state == IniFile::LoadState::Damaged) {
        trace::failure("QuickCommandsLoad", loaded.error);
        m_notices.push_back(loadNotice(loaded, m_settingsFile.filename().string()));
    }
    QuickCommandSettings settings;
    settings.load(ini);
    showSettings(settings);
    if (const auto aliases = m_aliases.load(m_aliasFile); !aliases.ok())
        trace::failure("MapAliasesLoad", aliases.error);
    fillAliasGrid();
}

QuickCommandWindow::~QuickCommandWindow() = default;

void QuickCommandWindow::showSettings(const QuickCommandSettings& settings)
{
    for (std::size_t row = 0; row < kQuickHotkeyCount; ++row) {
        m_modifiers[row]->setCurrentIndex(int(settings.hotkeys[row].modifier));
        showKey(row, settings.hotkeys[row].key);
    }
    m_enabled->setChecked(settings.enabled);
}

QuickCommandSettings QuickCommandWindow::settingsShown() const
{
    QuickCommandSettings settings;
    for (std::size_t row = 0; row < kQuickHotkeyCount; ++row) {
        settings.hotkeys[row].modifier = HotkeyModifier(m_modifiers[row]->currentIndex());
        settings.hotkeys[row].key = m_keyTexts[row];
    }
    settings.enabled = m_enabled->isChecked();
    return settings;
}

void QuickCommandWindow::registerHotkeys()
{
    // Reads the controls, not the file, so unsaved changes take effect too. Each refused hotkey
    // gets its own message, and the others stay grabbed.
    for (const QString& refused : m_handler->registerHotkeys(settingsShown()))
        MessageBox::critical(this, u"Korvix"_s, refused);
}

void QuickCommandWindow::showKey(std::size_t row, const std::string& keyText)
{
    m_keyTexts[row] = keyText;
    m_keys[row]->setText(keyName(keyText));
}

bool QuickCommandWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        for (std::size_t row = 0; row < kQuickHotkeyCount; ++row) {
            if (watched != m_keys[row])
                continue;
            const auto* press = static_cast<QKeyEvent*>(event);
            // On X the scan code is the key's keycode: its unshifted keysym names the key in any layout.
            const std::uint32_t unshifted =
                press->nativeScanCode() != 0 ? GlobalHotkeys::unshiftedKeysym(press->nativeScanCode()).value_or(0) : 0;
            const auto code = keycodes::virtualKeyOfKeyPress(
                press->key(), press->modifiers().testFlag(Qt::KeypadModifier), unshifted);
            if (code) {
                showKey(row, HotkeySetting::keyText(*code));
                return true;
            }
            // Tab and the like keep moving the focus; other keys give no code.
            return press->key() == Qt::Key_Space;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QuickCommandWindow::fillAliasGrid()
{
    // Grid rows follow the order of items(), and removeAlias() relies on that when it uses a row
    // as an index. setRowCount() deletes surplus rows, and setItem() replaces the old cells.
    m_grid->setRowCount(int(m_aliases.size()));
    int row = 0;
    for (const MapAlias& alias : m_aliases.items()) {
        m_grid->setItem(row, 0, new QTableWidgetItem(fromGameText(alias.map)));
        m_grid->setItem(row, 1, new QTableWidgetItem(fromGameText(alias.alias)));
        ++row;
    }
}

void QuickCommandWindow::addAlias()
{
    m_aliasDialog->clearFields();
    // Blocks until the dialog closes. The dialog adds the alias itself, so its result is not
    // needed, and after a cancel the refill shows the same list.
    m_aliasDialog->exec();
    fillAliasGrid();
}

void QuickCommandWindow::removeAlias()
{
    // currentRow() is -1 when no row is current; then nothing is removed.
    if (const int row = m_grid->currentRow(); row >= 0)
        m_aliases.removeAt(std::size_t(row));
    fillAliasGrid();
}

void QuickCommandWindow::saveFiles()
{
    // When the guard refuses, the settings file is left as it is; the aliases are still saved, as
    // the two files do not depend on each other.
    if (m_settingsGuard.allowSave(m_settingsFile)) {
        IniFile ini;
        ini.load(m_settingsFile); // keeps lines that are not ours
        settingsShown().save(ini);
        // A failed save is only traced and does not stop the window from closing.
        if (auto saved = ini.save(m_settingsFile); !saved)
            trace::failure("QuickCommandsSave", saved.error());
    }
    if (auto saved = m_aliases.save(m_aliasFile); !saved)
        trace::failure("MapAliasesSave", saved.error());
}

void QuickCommandWindow::done(int result)
{
    // OK, Escape and the close button all end here through accept() or reject(), so leaving the
    // window keeps the changes; there is no way out that discards them.
    saveFiles();
    QDialog::done(result);
}

} // namespace korvix
