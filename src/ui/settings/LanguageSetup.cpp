#include "LanguageSetup.h"

#include "storage/TextCase.h"
#include "storage/Trace.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTranslator>

#include <array>
#include <map>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// The controls that take part, by the word their name starts with and the highest number after it.
struct NameWord
{
    const char* word;
    int limit;
};
// The words are in lower case because collectOwn() stores its names that way.
constexpr std::array<NameWord, 7> kNameWords{{{"tabsheet", 200},
                                              {"button", 200},
                                              {"label", 200},
                                              {"checkbox", 100},
                                              {"groupbox", 100},
                                              {"radiobutton", 100},
                                              {"radiogroup", 10}}};

// The window's own objects by their lower-case name, the first of a name winning; windows opened
// from it (its dialogs) are left out, they have numbers of their own.
void collectOwn(QObject& parent, std::map<std::string, QObject*>& byName)
{
    for (QObject* child : parent.children()) {
        // Skips the window with everything below it. Menus are windows too, so they are left to
        // apply().
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isWindow())
            continue;
        // An object without a name is not recorded, but its children are still visited.
        if (const QString name = designName(child); !name.isEmpty())
            byName.emplace(asciiLower(name.toStdString()), child);
        collectOwn(*child, byName);
    }
}

// A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. Gives null for a widget that is no such page.
QTabWidget* tabWidgetOf(QWidget& page)
{
    auto* stack = qobject_cast<QStackedWidget*>(page.parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

LanguageSetup::LanguageSetup(std::filesystem::path folder, Targets targets)
    : m_folder(std::move(folder))
    , m_targets(std::move(targets))
{
    runtime::setLookup([this](const QString& key, const QString& builtIn) { return lookup(key, builtIn); });
}

LanguageSetup::~LanguageSetup()
{
    runtime::setLookup({});
    if (m_qtTranslation)
        QCoreApplication::removeTranslator(m_qtTranslation.get());
}

QString LanguageSetup::lookup(const QString& key, const QString& shown)
{
    return fromGameText(m_table.lookup(toGameText(key), toGameText(shown)));
}

void LanguageSetup::buildLanguageList(QComboBox& box, int index)
{
    {
        // Keeps handlers already connected to the box from running while it is emptied and
        // refilled.
        const QSignalBlocker quiet(box);
        box.clear();
        for (const std::string& name : listLanguageFiles(m_folder))
            box.addItem(QString::fromStdString(name));
        // An index outside the list selects nothing: with three files, 3 becomes -1.
        box.setCurrentIndex(index >= 0 && index < box.count() ? index : -1);
    }
    // The box as context ends the connection with the box. This object is captured as a bare
    // pointer and has to live as long as the box can emit.
    QObject::connect(&box, &QComboBox::currentIndexChanged, &box, [this, &box](int chosen) {
        if (chosen >= 0)
            apply(box.itemText(chosen));
    });
    // Called directly, because the selection above was made with the signals blocked.
    apply(box.currentText());
}

void LanguageSetup::apply(const QString& fileName)
{
    m_selected = fileName;
    const std::filesystem::path file = m_folder / fileName.toStdString();
    std::error_code ec;
    if (!fileName.isEmpty() && std::filesystem::is_regular_file(file, ec)) {
        if (auto loaded = m_table.load(file); !loaded)
            trace::failure("applyLanguage", loaded.error());
    }

    const auto translateItems = [this](QMenu& menu) {
        for (QAction* item : menu.actions()) {
            if (!item->isSeparator() && !designName(item).isEmpty())
                item->setText(lookup(designName(item), item->text()));
        }
    };
    if (m_targets.mainMenu) {
        for (QAction* top : m_targets.mainMenu->actions()) {
            QMenu* menu = top->menu();
            if (!menu || designName(menu).isEmpty())
                continue;
            menu->setTitle(lookup(designName(menu), menu->title()));
            translateItems(*menu);
        }
    }
    for (QMenu* menu : m_targets.popupMenus) {
        if (menu)
            translateItems(*menu);
    }

    for (const auto& [number, window] : m_targets.windows) {
        if (window)
            applyToWindow(*window, number);
    }

    if (m_targets.addressBox)
        m_targets.addressBox->setText(lookup(u"form1.edit9"_s, m_targets.addressBox->text()));

    for (int number = 0; number < runtime::kCount; ++number) {
        const auto key = static_cast<runtime::Text>(number);
        runtime::set(key, lookup(runtime::keyOf(key), runtime::builtIn(key)));
    }
    std::string prefix = m_table.lookup("languageprefix", "de");
    if (!isUsableLanguagePrefix(prefix)) {
        trace::failure("Language",
                       "languageprefix \"" + prefix + "\" names no file of the data folder; \"de\" is used");
        prefix = "de";
    }
    if (m_targets.prefixChanged)
        m_targets.prefixChanged(prefix);
    useQtTranslation(prefix);

    // The program's own texts come after the design's keys, so that those keep their order in a file.
    // A line of the file holds one text, so line breaks are written as "\n".
    for (const own::Entry* entry = own::begin(); entry != own::end(); ++entry) {
        const QString key = QString::fromLatin1(entry->key.data(), qsizetype(entry->key.size()));
        const QString text = lookup(key, QString(own::builtIn(entry->key)).replace(u'\n', u"\\n"_s));
        own::set(entry->key, QString(text).replace(u"\\n"_s, u"\n"_s));
    }
    for (const auto& [number, window] : m_targets.windows) {
        if (window)
            own::refreshBound(*window);
    }
    if (m_targets.runtimeTextsChanged)
        m_targets.runtimeTextsChanged();
}

void LanguageSetup::useQtTranslation(const std::string& prefix)
{
    // Qt's own buttons and dialogs ("Yes", "Open") speak the language of the file.
    if (!m_qtTranslation) {
        m_qtTranslation = std::make_unique<QTranslator>();
    } else {
        QCoreApplication::removeTranslator(m_qtTranslation.get());
    }
    if (m_qtTranslation->load(u"qtbase_"_s + QString::fromStdString(prefix),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslation.get());
    else
        trace::failure("Language", "no Qt translation for \"" + prefix + "\"");
}

void LanguageSetup::applyToWindow(QWidget& window, int number)
{
    std::map<std::string, QObject*> own;
    collectOwn(window, own);
    const QString prefix = u"f"_s + QString::number(number) + u"."_s;
    for (const NameWord& word : kNameWords) {
        // The limit is included. Names are matched by plain numbers: "button7" is found,
        // "button07" is not.
        for (int n = 0; n <= word.limit; ++n) {
            const auto found = own.find(std::string(word.word) + std::to_string(n));
            if (found == own.end())
                continue;
            QObject* control = found->second;
            // Searched in lower case, but the key uses the design name as written: Button1 in
            // window 11 gives "f11.Button1".
            const QString key = prefix + designName(control);
            // A radio group is translated through its buttons, counted from 0 in the order
            // findChildren() gives them: radiogroup1 in window 8 uses "f8.rg1.0", "f8.rg1.1" and
            // so on.
            if (std::string_view(word.word) == "radiogroup") {
                auto* group = qobject_cast<QWidget*>(control);
                if (!group)
                    continue;
                int item = 0;
                for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
                    button->setText(
                        lookup(prefix + u"rg"_s + QString::number(n) + u"."_s + QString::number(item), button->text()));
                    ++item;
                }
            } else if (auto* label = qobject_cast<QLabel*>(control)) {
                label->setText(lookup(key, label->text()));
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                button->setText(lookup(key, button->text()));
            } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
                box->setTitle(lookup(key, box->title()));
            } else if (auto* page = qobject_cast<QWidget*>(control); page && tabWidgetOf(*page)) {
                QTabWidget* tabs = tabWidgetOf(*page);
                const int index = tabs->indexOf(page);
                tabs->setTabText(index, lookup(key, tabs->tabText(index)));
            }
        }
    }
}

Result<void> LanguageSetup::save() const
{
    // With no language chosen there is no file to write, and that counts as success.
    if (m_selected.isEmpty())
        return {};
    return m_table.save(m_folder / m_selected.toStdString());
}

} // namespace korvix
