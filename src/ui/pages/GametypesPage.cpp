#include "GametypesPage.h"

#include "core/Server.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/pages/FeatureNotice.h"
#include "ui/pages/GametypeSettings.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {
namespace {

constexpr int kBoxWidth = 77;

// The long descriptions are cut at the page's edge rather than widening the main window.
QLabel* descriptionLabel(QLabel* label)
{
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(label->text());
    // A language file replaces the text; the tip follows it then.
    label->setProperty("tipFollowsText", true);
    return label;
}

} // namespace

GametypesPage::GametypesPage(ServerPageActions& actions, QWidget* parent) : QWidget(parent), m_actions(actions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_notice = makeFeatureNotice(u"gametypeNotice"_s, this);
    layout->addWidget(m_notice);
    m_tabs = new QTabWidget(this);
    nameControl(m_tabs, u"gametypeTabs"_s, u"PageControl2"_s);
    layout->addWidget(m_tabs);
    m_boxes.resize(gametypeVariables().size(), nullptr);
    for (int tab = 0; tab < static_cast<int>(gametypeTabs().size()); ++tab)
        m_tabs->addTab(buildTab(tab), QString::fromLatin1(gametypeTabs()[static_cast<std::size_t>(tab)].caption));
    m_tabs->tabBar()->installEventFilter(this);
    connect(m_tabs, &QTabWidget::currentChanged, this, &GametypesPage::tabChanged);
}

GametypesPage::~GametypesPage() = default;

QWidget* GametypesPage::buildTab(int tab)
{
    const GametypeTab& info = gametypeTabs()[static_cast<std::size_t>(tab)];
    auto* sheet = new QWidget;
    const QString gametype = QString::fromLatin1(info.gametype);
    nameControl(sheet, gametype + u"Page"_s, QString::fromLatin1(info.sheet));
    // Scrolled, so the longest tab never makes the lower panel taller than the window allows.
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    sheetLayout->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);

    auto* query = new QToolButton(content);
    nameControl(query, gametype + u"ReadButton"_s, QString::fromLatin1(info.queryButton));
    query->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    own::bind(query, own::Role::Tip, "hint.readvaluesfromserver");
    connect(query, &QToolButton::clicked, this, [this, tab] { readTab(tab); });
    grid->addWidget(query, 0, 0, Qt::AlignLeft);

    // The labels' design names count on over the tabs; the language files know them by these.
    const auto newLabel = [this, content](const QString& name, const QString& text) {
        auto* label = new QLabel(text, content);
        nameControl(label, name, u"Label"_s + QString::number(m_nextLabel++));
        return label;
    };
    int row = 1;
    const auto variables = gametypeVariables();
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const GametypeVariable& variable = variables[i];
        if (variable.tab != tab)
            continue;
        auto* box = new QLineEdit(content);
        const QString variableName = QString::fromLatin1(variable.variable);
        nameControl(box, variableName + u"Box"_s, QString::fromLatin1(variable.box));
        box->setFixedWidth(kBoxWidth);
        m_boxes[i] = box;
        connect(box, &QLineEdit::returnPressed, this, [this, box, &variable] { sendBox(variable, *box); });
        QLabel* name = newLabel(variableName + u"NameLabel"_s, variableName);
        name->setBuddy(box);
        grid->addWidget(name, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(
            descriptionLabel(newLabel(variableName + u"DescriptionLabel"_s, QString::fromUtf8(variable.description))),
            row, 2);
        ++row;
        if (variable.secondLine) {
            grid->addWidget(
                descriptionLabel(newLabel(variableName + u"NoteLabel"_s, QString::fromUtf8(variable.secondLine))), row,
                2);
            ++row;
        }
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return sheet;
}

// Runs from a Qt signal, through which exceptions must not pass, so a failure is written to the
// trace and ends here.
void GametypesPage::sendBox(const GametypeVariable& variable, const QLineEdit& box)
{
    try {
        m_actions.queue(gametypeSetLine(variable, toGameText(box.text())));
    } catch (const std::exception& e) {
        trace::failure("gametypeEditKeyPress", e.what());
    }
}

// Collects the tab's variable names and their boxes in step, so position i means the same variable
// in both lists. If the reading throws, no box has been touched yet and the old texts stay.
void GametypesPage::readTab(int tab)
{
    std::vector<std::string> names;
    std::vector<QLineEdit*> boxes;
    const auto variables = gametypeVariables();
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (variables[i].tab == tab) {
            names.emplace_back(variables[i].variable);
            boxes.push_back(m_boxes[i]);
        }
    }
    try {
        // Every box is filled once the reading ends: empty where the server gave nothing.
        std::vector<std::string> values;
        // The callback ignores the index it is given and appends, so the answers must arrive in
        // the order of the names. It writes to a local vector and may not be called after readEach
        // has returned.
        m_actions.readEach(names, [&values](std::size_t, const std::string& value) { values.push_back(value); });
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setText(i < values.size() ? fromGameText(values[i]) : QString());
    } catch (const std::exception& e) {
        trace::failure("SpeedButtonClick", e.what());
    }
}

void GametypesPage::showServer(const Server* server, Reason reason)
{
    // Followed on every tick: the edition is known only once the server answered.
    const QString lacking = lackingReason(server, ServerFeature::GametypeVariables, "server.lacks.page");
    showFeatureReason(lacking, m_notice, {m_tabs});
    if (!lacking.isEmpty())
        return;
    if (server && reason == Reason::Shown)
        refresh(server->read([](const ServerState& s) { return s.status.gametype; }));
}

void GametypesPage::refresh(const std::string& serverGametype)
{
    try {
        // An unknown gametype gives -1 and leaves the current tab, though the boxes are still
        // emptied.
        if (const int tab = gametypeTabIndex(serverGametype); tab >= 0 && tab != m_tabs->currentIndex()) {
            // setCurrentIndex calls tabChanged before it returns; with the flag set, that call
            // only records the new index.
            m_switching = true;
            m_tabs->setCurrentIndex(tab);
            m_switching = false;
        }
        for (QLineEdit* box : m_boxes)
            box->clear();
    } catch (const std::exception& e) {
        // Reset here as well, since a flag left standing would make tabChanged ignore every later
        // switch by the user.
        m_switching = false;
        trace::failure(trace::words::kRefreshPage, e.what());
    }
}

// Any answer other than "Yes" counts as a refusal.
bool GametypesPage::confirmGametypeChange()
{
    // Asked without an owner window, as a box of its own.
    return MessageBox::question(nullptr, runtime::text(runtime::Text::GametypeChangeCaption),
                                runtime::text(runtime::Text::GametypeChangeQuestion)) == QMessageBox::Yes;
}

// Returning true swallows the press, so the tab bar never sees it and the tab stays.
bool GametypesPage::eventFilter(QObject* watched, QEvent* event)
{
    // A click on another tab asks before the tab changes, so "No" leaves everything as it was.
    if (watched == m_tabs->tabBar() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int index = m_tabs->tabBar()->tabAt(press->position().toPoint());
        // tabAt gives -1 beside the tabs; that, the current tab and other mouse buttons need no
        // question.
        if (press->button() == Qt::LeftButton && index >= 0 && index != m_tabs->currentIndex()) {
            if (!confirmGametypeChange())
                return true;
            // Tells tabChanged that this switch has been confirmed, so the user is not asked
            // twice.
            m_clickApproved = true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GametypesPage::tabChanged(int index)
{
    const int previous = m_currentTab;
    m_currentTab = index;
    if (m_switching)
        return;
    const bool approved = m_clickApproved;
    m_clickApproved = false;
    // Keys and the mouse wheel switch tabs too; they are asked after the switch and put back on "No".
    if (!approved && !confirmGametypeChange()) {
        m_switching = true;
        m_tabs->setCurrentIndex(previous);
        m_currentTab = previous;
        m_switching = false;
        return;
    }
    try {
        m_actions.queue(gametypeChangeLine(toGameText(withoutMnemonic(m_tabs->tabText(index)))));
        m_actions.queue("map_restart");
    } catch (const std::exception& e) {
        trace::failure("PageControl2Change", e.what());
    }
}

} // namespace korvix
