#include "RotationEditorDialog.h"

#include "core/RconQueries.h"
#include "core/RconReplies.h"
#include "core/Server.h"
#include "storage/Trace.h"
#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui_RotationEditorDialog.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace korvix {
namespace {

// The combo's first item: the step keeps the gametype that runs.
const QString kNoGametype = u"---"_s;

// A step without a gametype ends after the separator: the map "mp_harbor" alone shows as
// "mp_harbor / ".
QString entryLine(const RotationEntry& entry)
{
    return fromGameText(entry.map + " / " + entry.gametype);
}

} // namespace

RotationEditorDialog::RotationEditorDialog(ServerPageActions& actions, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RotationEditorDialog>())
    , m_actions(actions)
{
    ui->setupUi(this);
    // Its size is known before the first showing, which centres it by that size.
    resize(size().expandedTo(minimumSizeHint()));
    connect(ui->addMapButton, &QPushButton::clicked, this, &RotationEditorDialog::addSelectedMap);
    // The signal carries the clicked item, which Qt drops because the slot takes no argument; the
    // slot looks at the selection instead.
    connect(ui->availableMapsList, &QListWidget::itemDoubleClicked, this, &RotationEditorDialog::addSelectedMap);
    connect(ui->removeMapButton, &QPushButton::clicked, this, &RotationEditorDialog::removeSelectedEntry);
    connect(ui->rotationList, &QListWidget::itemDoubleClicked, this, &RotationEditorDialog::removeSelectedEntry);
    connect(ui->moveUpButton, &QPushButton::clicked, this, &RotationEditorDialog::moveSelectedEntryUp);
    connect(ui->moveDownButton, &QPushButton::clicked, this, &RotationEditorDialog::moveSelectedEntryDown);
    connect(ui->applyButton, &QPushButton::clicked, this, &RotationEditorDialog::applyRotation);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
RotationEditorDialog::~RotationEditorDialog() = default;

bool RotationEditorDialog::load()
{
    const auto server = m_actions.server();
    if (!server) {
        trace::failure("Maprotation-Editor", "no server selected");
        return false;
    }
    // Taken before the read, so that it names the server the rotation comes from.
    const int serverIndex = m_actions.index();
    // The editor shows what was read, so there is nothing for "Abbruch" to end early.
    const auto text = m_actions.readLong(std::string(kRotationVariable), ServerPageActions::Busy::Hidden);
    // Only a missing value stops here; an empty text is a valid answer and is parsed like any
    // other.
    if (!text) {
        trace::failure("Maprotation-Editor", "another exchange is running");
        return false;
    }
    try {
        // Set after the early returns: a refused read leaves the previous index and rotation
        // together as a pair.
        m_serverIndex = serverIndex;
        m_rotation = parseRotation(*text);
        showRotation();
        // The lambda returns a copy of the map list, so the loop below fills the widget from its
        // own data and not from the server's state.
        const auto maps = server->read([](const ServerState& s) { return s.status.mapList; });
        ui->availableMapsList->clear();
        for (const auto& map : maps)
            ui->availableMapsList->addItem(fromGameText(map));
        return true;
    } catch (const std::exception& e) {
        trace::failure("Maprotation-Editor", e.what());
        return false;
    }
}

void RotationEditorDialog::addSelectedMap()
{
    const QList<QListWidgetItem*> selected = ui->availableMapsList->selectedItems();
    if (selected.isEmpty())
        return;
    // The gametype stays empty when the combo shows "---".
    RotationEntry entry;
    entry.map = toGameText(selected.first()->text());
    if (ui->gametypeBox->currentText() != kNoGametype)
        entry.gametype = toGameText(ui->gametypeBox->currentText());
    // The step goes to the end whatever is selected on the right, and the same map may be added
    // several times.
    m_rotation.push_back(std::move(entry));
    showRotation();
}

void RotationEditorDialog::removeSelectedEntry()
{
    const int row = selectedEntry();
    if (row < 0)
        return;
    m_rotation.erase(m_rotation.begin() + row);
    showRotation();
}

void RotationEditorDialog::moveSelectedEntryUp()
{
    moveSelectedEntry(-1);
}

void RotationEditorDialog::moveSelectedEntryDown()
{
    moveSelectedEntry(1);
}

void RotationEditorDialog::moveSelectedEntry(int by)
{
    const int row = selectedEntry();
    const int target = row + by;
    // The row needs its own test: with nothing selected, row -1 moved by 1 gives target 0, which
    // alone would pass. With three steps, row 2 moved by 1 gives 3 and is refused.
    if (row < 0 || target < 0 || target >= static_cast<int>(m_rotation.size()))
        return;
    std::swap(m_rotation[static_cast<std::size_t>(row)], m_rotation[static_cast<std::size_t>(target)]);
    // Rebuilding the list loses the selection, so the step's new row is passed on to be selected
    // again.
    showRotation(target);
}

void RotationEditorDialog::applyRotation()
{
    const std::string line = rotationSetLine(m_rotation);
    // A longer line reaches the server cut, and the rotation loses its last maps: the editor stays open.
    if (line.size() > kMaxRconLine) {
        MessageBox::information(this, windowTitle(),
                                own::text("msg.rotation.toolong").arg(line.size()).arg(kMaxRconLine));
        return;
    }
    // Queued only for a server with an rcon password; a worker sends it with the next poll.
    m_actions.queueFor(m_serverIndex, line);
    accept();
}

// Gives an index that is valid in m_rotation, or -1 when nothing is selected or the row lies past
// the end. Callers index the vector with it after testing only for a negative value.
int RotationEditorDialog::selectedEntry() const
{
    const QModelIndexList selected = ui->rotationList->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    const int row = selected.first().row();
    return row < static_cast<int>(m_rotation.size()) ? row : -1;
}

void RotationEditorDialog::showRotation(int selectedRow)
{
    ui->rotationList->clear();
    for (const auto& entry : m_rotation)
        ui->rotationList->addItem(entryLine(entry));
    if (selectedRow >= 0)
        ui->rotationList->setCurrentRow(selectedRow);
}

} // namespace korvix
