/*
 * Shows a list of server variables or commands as a hand-painted table and turns clicks, keys and
 * typed values into requests. The model reads entries through a pointer to a list it does not own
 * and keeps its own row count, so entryAt() is the one place that decides whether a row has data.
 * The grid itself only emits signals; the free functions at the end carry out the exchanges with
 * the server, store the values in the entries and call valuesChanged() to repaint. A cell's
 * activation comes from the mouse and key handlers, not from the selection model, because the view
 * can move its current cell on its own.
 */
#include "VariableGrid.h"

#include "ui/widgets/DesignNames.h"

#include "ui/pages/ServerPageActions.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/RuntimeTexts.h"

#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

constexpr int kIconColumnWidth = 16;
constexpr int kRowHeight = 18;
constexpr int kTextIndent = 2;
const QColor kHeaderColour(254, 189, 54);
const QColor kRowColour(183, 211, 255);

// A magnifying glass: read this value from the server.
QPixmap queryIcon()
{
    QPixmap pixmap(12, 12);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 120), 1.6));
    painter.setBrush(QColor(220, 235, 255));
    painter.drawEllipse(QRectF(1, 1, 7, 7));
    painter.setPen(QPen(QColor(20, 40, 120), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(7.5, 7.5), QPointF(10.5, 10.5));
    return pixmap;
}

// A green arrow: run this command on the server.
QPixmap commandIcon()
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 90, 0), 1));
    painter.setBrush(QColor(40, 170, 40));
    const QPointF arrow[] = {{2, 1}, {11, 6}, {2, 11}};
    painter.drawPolygon(arrow, 3);
    return pixmap;
}

// Cells as the grid was drawn by hand: a flat fill, the icon, the text two pixels from the left
// edge and cut at the right one.
class VariableCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole cell without calling the base class, so a selected cell gets no highlight
    // and only the focus is marked. The painter is shared with the other cells; save and restore
    // keep the clip and the pens from reaching them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, kRowColour);
        painter->setClipRect(option.rect);
        const QVariant icon = index.data(Qt::DecorationRole);
        if (icon.canConvert<QPixmap>()) {
            const QPixmap pixmap = icon.value<QPixmap>();
            // Centres the icon: a picture of 12 by 12 in a cell of 16 by 18 starts 2 pixels from
            // the left and 3 from the top.
            painter->drawPixmap(option.rect.left() + (option.rect.width() - pixmap.width()) / 2,
                                option.rect.top() + (option.rect.height() - pixmap.height()) / 2, pixmap);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            painter->setPen(Qt::black);
            painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle's
            // size, where the clip would cut them off.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

} // namespace

VariableListModel::VariableListModel(Kind kind, QObject* parent) : QAbstractTableModel(parent), m_kind(kind)
{
}

// Passing the same pointer again does nothing, so a caller that changed entries in place has to
// call valuesChanged() itself. The row count is left as it is.
void VariableListModel::setList(std::vector<VariableEntry>* list)
{
    if (list == m_list)
        return;
    m_list = list;
    valuesChanged();
}

void VariableListModel::setShownRows(int rows)
{
    // A negative count is taken as no rows.
    rows = std::max(0, rows);
    if (rows == m_rows)
        return;
    // Views must be told the exact range around the change of m_rows. Going from 3 to 5 rows
    // inserts rows 3 to 4; going back removes the same two, and that removal also closes the
    // grid's edit box.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

// A row has an entry only when it is both shown and inside the list. With 10 rows and 7 entries,
// rows 7 to 9 give null; with 5 rows, entries 5 and 6 cannot be reached. The pointer leads into
// the vector and is good only until that vector is resized or destroyed.
VariableEntry* VariableListModel::entryAt(int row) const
{
    if (!m_list || row < 0 || row >= m_rows || row >= static_cast<int>(m_list->size()))
        return nullptr;
    return &(*m_list)[static_cast<std::size_t>(row)];
}

void VariableListModel::valuesChanged()
{
    // Without rows there is no valid first or last index to report.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int VariableListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent has none.
    return parent.isValid() ? 0 : m_rows;
}

int VariableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_kind == Kind::Variables ? 4 : 3);
}

QVariant VariableListModel::data(const QModelIndex& index, int role) const
{
    const VariableEntry* entry = entryAt(index.row());
    // A blank row gives nothing for any role, so it has no icon either.
    if (!entry)
        return {};
    if (role == Qt::DecorationRole && index.column() == kIconColumn)
        return m_kind == Kind::Variables ? queryIcon() : commandIcon();
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == kNameColumn)
        return fromGameText(entry->name);
    // Column 2 holds the value only in a variable list. In a command list it is the last column
    // and falls through to the description.
    if (m_kind == Kind::Variables && index.column() == kValueColumn)
        return fromGameText(entry->value);
    if (index.column() == columnCount() - 1)
        return fromGameText(entry->description);
    return {};
}

QVariant VariableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DecorationRole && section == kIconColumn)
        return m_kind == Kind::Variables ? queryIcon() : commandIcon();
    if (role != Qt::DisplayRole)
        return {};
    // The headings are fetched at each call and not stored, so a change of the runtime texts shows
    // at the next repaint of the header.
    const QStringList variables{QString(), runtime::text(runtime::Text::VariableNameHeading),
                                runtime::text(runtime::Text::VariableValueHeading),
                                runtime::text(runtime::Text::DescriptionHeading)};
    const QStringList commands{QString(), runtime::text(runtime::Text::CommandHeading),
                               runtime::text(runtime::Text::DescriptionHeading)};
    // value() gives an empty string for a section past the end of the list.
    return (m_kind == Kind::Variables ? variables : commands).value(section);
}

// The edit box is a child of the viewport, so the rectangle visualRect() gives can be used for its
// geometry unchanged.
VariableGrid::VariableGrid(VariableListModel::Kind kind, const QString& objectName, const QString& editName,
                           QWidget* parent)
    : QTableView(parent)
    , m_model(new VariableListModel(kind, this))
    , m_edit(new QLineEdit(viewport()))
{
    setObjectName(objectName);
    setModel(m_model);
    setItemDelegate(new VariableCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid. Otherwise blocking the window during an exchange, which takes the focus
    // away, would move the current cell on, and a move onto an icon cell starts a read.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    pinRowHeight(this, kRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(kIconColumnWidth);
    header->setStretchLastSection(true);
    styleGridHeadings(header, true);
    // Starts after the icon column, which gets its own width below. The last column is stretched
    // over the remaining space.
    for (int column = 1; column < m_model->columnCount(); ++column)
        setColumnWidth(column, 100);
    setColumnWidth(VariableListModel::kIconColumn, kIconColumnWidth);
    // The icon column keeps its size, also when a stored layout names another.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Setting the width emits sectionResized once more, now with the fixed width, and the size
        // test ends the recursion there.
        if (section == VariableListModel::kIconColumn && size != kIconColumnWidth)
            setColumnWidth(section, kIconColumnWidth);
    });
    // sectionClicked comes with the release of the button over the section it was pressed on.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == VariableListModel::kIconColumn)
            Q_EMIT allRowsRequested();
    });
    // The selection model comes from setModel(), so this has to follow it. The handler only
    // records the cell and starts no request, as it also runs for moves the view makes by itself.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_selected = current; });
    // Closes the box at any removal of rows, so that m_editRow cannot name a row that is gone.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &VariableGrid::hideEditBox);

    // The edit box's design name is the page's ("Edit11"); its object name says what it is.
    nameControl(m_edit, u"valueEdit"_s, editName);
    m_edit->hide();
    m_edit->installEventFilter(this);
}

void VariableGrid::cellSelected(const QModelIndex& current)
{
    m_selected = current;
    // A blank row has no entry, so its icon cell asks for nothing.
    if (current.isValid() && current.column() == VariableListModel::kIconColumn && m_model->entryAt(current.row()))
        Q_EMIT rowActivated(current.row());
}

// Only the user's own selection acts: the view also moves its current cell by itself, for example
// to the first cell when it gets the focus, and that must not read or run anything.
void VariableGrid::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first and moves the current cell. Nothing is compared with the previous
    // cell here, so pressing the icon cell that is already current asks for its row again.
    QTableView::mousePressEvent(event);
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (pressed.isValid() && event->button() == Qt::LeftButton)
        cellSelected(pressed);
}

void VariableGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Keys act only when they moved the current cell; an arrow key at the edge of the grid does
    // not repeat the request.
    if (currentIndex() != before)
        cellSelected(currentIndex());
}

void VariableGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        editSelectedValue();
}

void VariableGrid::editSelectedValue()
{
    if (m_model->kind() != VariableListModel::Kind::Variables || !m_selected.isValid() ||
        m_selected.column() != VariableListModel::kValueColumn)
        return;
    const VariableEntry* entry = m_model->entryAt(m_selected.row());
    if (!entry)
        return;
    const QRect cell = visualRect(m_selected);
    // The box starts 2 pixels into the cell and is 2 larger each way: over a column of 100 it is
    // 102 wide and 20 high.
    m_edit->setGeometry(cell.left() + 2, cell.top(), columnWidth(m_selected.column()) + 2, kRowHeight + 2);
    m_edit->setText(fromGameText(entry->value));
    // Kept apart from m_selected, which may have moved on when Enter comes.
    m_editRow = m_selected.row();
    m_edit->show();
    // With the focus in the box, its key presses and the loss of focus both pass through
    // eventFilter().
    m_edit->setFocus();
    viewport()->update();
}

void VariableGrid::hideEditBox()
{
    m_editRow = -1;
    m_edit->hide();
    viewport()->update();
}

bool VariableGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Row and text are copied first, because hideEditBox() sets m_editRow back to -1
                // and the test below would then drop the value.
                const int row = m_editRow;
                const QString text = m_edit->text();
                // Hidden first: the exchange that follows blocks the window, which takes the focus
                // away anyway.
                hideEditBox();
                setFocus();
                if (row >= 0)
                    Q_EMIT valueEntered(row, text);
                // The key is consumed here, so Enter does not go on to the line edit or to a
                // parent widget.
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Escape closes the box without a signal, so the entry keeps its value.
                hideEditBox();
                setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_edit->isVisible()) {
            // The box's own context menu (to paste) and a switch to another window take the focus
            // for a moment only: the typed value stays. A click or Tab elsewhere leaves the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                hideEditBox();
        }
    }
    return QTableView::eventFilter(watched, event);
}

void readGridRow(ServerPageActions& actions, VariableGrid& grid, int row)
{
    VariableEntry* entry = grid.listModel()->entryAt(row);
    if (!entry)
        return;
    // No result means that another exchange was running, and the old value stays. An empty answer
    // is a result and replaces it.
    if (auto value = actions.read(entry->name))
        entry->value = std::move(*value);
    grid.listModel()->valuesChanged();
}

void readGridRows(ServerPageActions& actions, VariableGrid& grid)
{
    VariableListModel* model = grid.listModel();
    std::vector<std::string> names;
    // Collects names until the first row without an entry, so 10 rows over a list of 7 give 7
    // names. Starting at row 0 makes each index in readEach() the row number as well.
    for (int row = 0; model->entryAt(row); ++row)
        names.push_back(model->entryAt(row)->name);
    actions.readEach(names, [model](std::size_t index, const std::string& value) {
        // The list the grid shows cannot change while the window is blocked, but stay safe.
        if (VariableEntry* entry = model->entryAt(static_cast<int>(index)))
            entry->value = value;
        // Repaints inside the callback, because the window gets its chance to repaint between two
        // reads.
        model->valuesChanged();
    });
}

void setGridRowValue(ServerPageActions& actions, VariableGrid& grid, int row, const QString& text)
{
    const VariableEntry* entry = grid.listModel()->entryAt(row);
    if (!entry)
        return;
    // Copied because the entry is looked up again after the exchanges and the name is needed for
    // both of them.
    const std::string name = entry->name;
    // For the name sv_hostname and the text Test the line is: set sv_hostname"Test". When another
    // exchange is running nothing was sent, so there is nothing to read back either.
    if (!actions.send("set " + name + "\"" + toGameText(text) + "\""))
        return;
    if (auto value = actions.read(name)) {
        // The grid shows the value the server reports, not the typed text. The row is looked up
        // afresh, since it may have become blank during the exchanges.
        if (VariableEntry* again = grid.listModel()->entryAt(row))
            again->value = std::move(*value);
    }
    grid.listModel()->valuesChanged();
}

void runGridCommand(ServerPageActions& actions, VariableGrid& grid, int row)
{
    // A blank row sends nothing. The grid needs no repaint, as no value changes.
    if (const VariableEntry* entry = grid.listModel()->entryAt(row))
        actions.send(entry->name, ServerPageActions::Busy::Hidden);
}

} // namespace korvix
