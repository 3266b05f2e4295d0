#include "LayoutFiles.h"

#include "settings/ProgramSettings.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/main/AppServices.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/ScreenFit.h"

#include <QApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableView>

#include <utility>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

constexpr std::string_view kInfoGrid = "infogrid";
constexpr std::string_view kInfoPanel = "hv";
constexpr std::string_view kUpperArea = "panel3";
constexpr std::string_view kInfoPanelVisibility = "panel5";
constexpr std::string_view kForm = "form1";

// A column the grid does not have (yet) has no width to apply or save.
bool hasColumn(const QTableView* grid, int column)
{
    return grid && grid->model() && column < grid->model()->columnCount();
}

const QTableView* gridOf(const LayoutFiles::Grids& grids, std::string_view section)
{
    const auto found = grids.find(section);
    return found == grids.end() ? nullptr : found->second;
}

QSplitter* splitter(const MainWindow& form, const QString& name)
{
    return findDesigned<QSplitter>(form, name);
}

// Remembers the last size a panel had while it was shown: a hidden panel comes back with it, and a
// window that was never laid out has only the applied size.
class ShownSizeKeeper : public QObject
{
public:
    // The panel is the parent and deletes the keeper. The object name depends on the orientation,
    // so one panel can carry a keeper for its width and another for its height.
    ShownSizeKeeper(QWidget& panel, Qt::Orientation orientation, int size)
        : QObject(&panel)
        , m_orientation(orientation)
        , m_size(size)
    {
        setObjectName(keeperName(orientation));
        panel.installEventFilter(this);
    }

    static QString keeperName(Qt::Orientation orientation)
    {
        return orientation == Qt::Horizontal ? u"shownWidthKeeper"_s : u"shownHeightKeeper"_s;
    }

    // The size to save: the kept one, or the widget's own when nothing was applied.
    static int shownSize(const QWidget& panel, Qt::Orientation orientation, int fallback)
    {
        const auto* keeper = panel.findChild<QObject*>(keeperName(orientation), Qt::FindDirectChildrenOnly);
        // The class has no Q_OBJECT, so the search asks for a plain QObject and the cast relies on
        // the name alone; no other direct child may use it.
        return keeper ? static_cast<const ShownSizeKeeper*>(keeper)->m_size : fallback;
    }

    // Applies a size and keeps it, making the keeper when the panel has none yet.
    static void keep(QWidget& panel, Qt::Orientation orientation, int size)
    {
        // An existing keeper just gets the new number, so repeated calls do not pile up event
        // filters.
        auto* keeper = panel.findChild<QObject*>(keeperName(orientation), Qt::FindDirectChildrenOnly);
        if (keeper)
            static_cast<ShownSizeKeeper*>(keeper)->m_size = size;
        else
            new ShownSizeKeeper(panel, orientation, size);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto* panel = static_cast<QWidget*>(watched);
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            // Sizes given to a hidden panel are ignored. A panel last seen 250 wide and then
            // hidden still reports 250. isVisible() is also false while the window itself is
            // hidden, so layout before the first show leaves the applied size alone.
            if (panel->isVisible())
                m_size = m_orientation == Qt::Horizontal ? size.width() : size.height();
        }
        // False lets the panel handle the event itself.
        return false;
    }

private:
    Qt::Orientation m_orientation;
    int m_size;
};

// A file that cannot be read leaves the defaults (a damaged one was kept aside); that is traced.
IniFile::LoadResult loadOrTrace(IniFile& ini, const std::filesystem::path& file)
{
    auto loaded = ini.load(file);
    if (loaded.state == IniFile::LoadState::Damaged || loaded.state == IniFile::LoadState::Unreadable)
        trace::failure(trace::words::kStart, file.filename().string() + ": " + loaded.error);
    return loaded;
}

} // namespace

LayoutFiles::LayoutFiles(std::filesystem::path folder) : m_folder(std::move(folder))
{
}

LayoutFiles::Grids LayoutFiles::findGrids()
{
    Grids grids;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (const Grid& grid : kGrids) {
            const QString name = QString::fromLatin1(grid.section);
            // The window may be the grid itself, since findDesigned searches from it; if several
            // windows hold a grid of the same name, the first one found is used.
            auto* view = designName(window) == name ? qobject_cast<QTableView*>(window)
                                                    : findDesigned<QTableView>(*window, name);
            if (view && !grids.contains(grid.section))
                grids.emplace(std::string(grid.section), view);
        }
    }
    return grids;
}

void LayoutFiles::noteLoad(const std::filesystem::path& file, const IniFile::LoadResult& loaded) const
{
    const std::string name = file.filename().string();
    // Nothing here takes a name out of m_kept again, so a file once marked stays untouched for the
    // life of this object.
    if (loaded.keepFile())
        m_kept.insert(name);
    // The order of the tests matters: a name enters m_told only with a notice that is not empty,
    // so a good load does not silence a later failure. After the first notice, further ones for
    // that file are dropped.
    if (const std::string notice = loadNotice(loaded, name); !notice.empty() && m_told.insert(name).second)
        m_notices.push_back(notice);
}

std::vector<std::string> LayoutFiles::takeNotices()
{
    // Leaves an empty list behind, so no notice is given out twice.
    return std::exchange(m_notices, {});
}

bool LayoutFiles::loadForSaving(IniFile& ini, const std::filesystem::path& file) const
{
    const std::string name = file.filename().string();
    // A marked file is not even read again, and ini stays as the caller passed it.
    if (m_kept.count(name))
        return false;
    noteLoad(file, loadOrTrace(ini, file));
    // Asked a second time because the load just above may have marked the file.
    return !m_kept.count(name);
}

Result<void> LayoutFiles::loadColumnWidths(const Grids& grids) const
{
    IniFile ini;
    // A file to be kept is no failure for the caller; the grids then keep the widths they have,
    // and nothing is written.
    if (!loadForSaving(ini, columnWidthsFile()))
        return Result<void>::success();
    for (const Grid& grid : kGrids) {
        const auto found = grids.find(grid.section);
        QTableView* view = found == grids.end() ? nullptr : found->second;
        for (int column = grid.firstColumn; column <= grid.lastColumn; ++column) {
            const std::string key = std::to_string(column);
            int width = ini.readInteger(grid.section, key, kDefaultColumnWidth);
            if (hasColumn(view, column)) {
                view->setColumnWidth(column, width);
                // Read back because the view may not take the number as given; the file receives
                // the width really in use.
                width = view->columnWidth(column);
            }
            // Loading writes too: a column without a view gets back the value just read, and a
            // missing key gets kDefaultColumnWidth. After one pass the file has an entry for every
            // column listed in kGrids.
            ini.writeInteger(grid.section, key, width);
        }
    }
    return ini.save(columnWidthsFile());
}

Result<void> LayoutFiles::saveColumnWidths(const Grids& grids) const
{
    IniFile ini;
    if (!loadForSaving(ini, columnWidthsFile()))
        return Result<void>::success();
    for (const Grid& grid : kGrids) {
        const QTableView* view = gridOf(grids, grid.section);
        for (int column = grid.firstColumn; column <= grid.lastColumn; ++column) {
            const std::string key = std::to_string(column);
            // A grid that is absent at this moment keeps its stored width instead of falling back
            // to the default.
            const int width = hasColumn(view, column) ? view->columnWidth(column)
                                                      : ini.readInteger(grid.section, key, kDefaultColumnWidth);
            ini.writeInteger(grid.section, key, width);
        }
    }
    return ini.save(columnWidthsFile());
}

LayoutFiles::ObjectPositions LayoutFiles::readObjectPositions(const IniFile& ini)
{
    // The initial values of ObjectPositions serve as defaults for missing keys.
    const ObjectPositions defaults;
    ObjectPositions positions;
    positions.infoGridColumn0 = ini.readInteger(kInfoGrid, "col0", defaults.infoGridColumn0);
    positions.infoGridColumn1 = ini.readInteger(kInfoGrid, "col1", defaults.infoGridColumn1);
    // Despite its key, "left" holds the panel's width. writeObjectPositions() must use the same
    // keys and meanings, or saved layouts no longer load.
    positions.infoPanelWidth = ini.readInteger(kInfoPanel, "left", defaults.infoPanelWidth);
    positions.upperAreaHeight = ini.readInteger(kUpperArea, "height", defaults.upperAreaHeight);
    positions.infoPanelVisible = ini.readBool(kInfoPanelVisibility, "Visible", defaults.infoPanelVisible);
    positions.formHeight = ini.readInteger(kForm, "height", defaults.formHeight);
    positions.formWidth = ini.readInteger(kForm, "width", defaults.formWidth);
    return positions;
}

void LayoutFiles::writeObjectPositions(IniFile& ini, const ObjectPositions& positions)
{
    ini.writeInteger(kInfoGrid, "col0", positions.infoGridColumn0);
    ini.writeInteger(kInfoGrid, "col1", positions.infoGridColumn1);
    ini.writeInteger(kInfoPanel, "left", positions.infoPanelWidth);
    ini.writeInteger(kUpperArea, "height", positions.upperAreaHeight);
    ini.writeBool(kInfoPanelVisibility, "Visible", positions.infoPanelVisible);
    ini.writeInteger(kForm, "height", positions.formHeight);
    ini.writeInteger(kForm, "width", positions.formWidth);
}

void LayoutFiles::applyObjectPositions(MainWindow& form, const ObjectPositions& positions)
{
    form.infogrid()->setColumnWidth(0, positions.infoGridColumn0);
    form.infogrid()->setColumnWidth(1, positions.infoGridColumn1);

    // The splitters size only visible panels, so the info panel gets its width while it is shown.
    form.setInfoPanelVisible(true);
    if (QSplitter* infoSplitter = splitter(form, u"Splitter1"_s)) {
        const QList<int> sizes = infoSplitter->sizes();
        const int total = qMax(sizes.value(0) + sizes.value(1), positions.infoPanelWidth + 1);
        infoSplitter->setSizes({total - positions.infoPanelWidth, positions.infoPanelWidth});
        if (QWidget* panel = infoSplitter->widget(1))
            ShownSizeKeeper::keep(*panel, Qt::Horizontal, positions.infoPanelWidth);
    }
    if (QSplitter* areaSplitter = splitter(form, u"Splitter2"_s)) {
        const QList<int> sizes = areaSplitter->sizes();
        const int total = qMax(sizes.value(0) + sizes.value(1), positions.upperAreaHeight + 1);
        areaSplitter->setSizes({positions.upperAreaHeight, total - positions.upperAreaHeight});
        if (QWidget* area = areaSplitter->widget(0))
            ShownSizeKeeper::keep(*area, Qt::Vertical, positions.upperAreaHeight);
    }
    form.setInfoPanelVisible(positions.infoPanelVisible);
    form.resize(positions.formWidth, positions.formHeight);
    // A size stored on a larger screen, or at a smaller scale, is cut to this one.
    fitOnScreen(form);
}

LayoutFiles::ObjectPositions LayoutFiles::currentObjectPositions(const MainWindow& form)
{
    // Starts from the defaults, which remain for a splitter or panel that is not found.
    ObjectPositions positions;
    positions.infoGridColumn0 = form.infogrid()->columnWidth(0);
    positions.infoGridColumn1 = form.infogrid()->columnWidth(1);
    if (const QSplitter* infoSplitter = splitter(form, u"Splitter1"_s)) {
        // QSplitter reports 0 for a hidden widget, so its own number is just the fallback for a
        // panel without a keeper.
        if (const QWidget* panel = infoSplitter->widget(1))
            positions.infoPanelWidth =
                ShownSizeKeeper::shownSize(*panel, Qt::Horizontal, infoSplitter->sizes().value(1));
    }
    if (const QSplitter* areaSplitter = splitter(form, u"Splitter2"_s)) {
        if (const QWidget* area = areaSplitter->widget(0))
            positions.upperAreaHeight = ShownSizeKeeper::shownSize(*area, Qt::Vertical, areaSplitter->sizes().value(0));
    }
    positions.infoPanelVisible = form.isInfoPanelVisible();
    positions.formHeight = form.height();
    positions.formWidth = form.width();
    return positions;
}

void LayoutFiles::loadObjectPositions(MainWindow& form) const
{
    IniFile ini;
    // Unlike the column widths, positions are applied even when the file could not be read, then
    // from the defaults; noteLoad() still bars such a file from being saved over.
    noteLoad(objectPositionsFile(), loadOrTrace(ini, objectPositionsFile()));
    applyObjectPositions(form, readObjectPositions(ini));
}

Result<void> LayoutFiles::saveObjectPositions(const MainWindow& form) const
{
    IniFile ini;
    if (!loadForSaving(ini, objectPositionsFile()))
        return Result<void>::success();
    writeObjectPositions(ini, currentObjectPositions(form));
    return ini.save(objectPositionsFile());
}

void LayoutFiles::restoreMainWindowPosition(QWidget& form, AppServices& services)
{
    const WindowPlacement current{form.x(), form.y(), form.isMaximized()};
    const auto placement = restoreWindowPosition(services.config, services.settings, current);
    if (!placement)
        return;
    form.move(placement->left, placement->top);
    fitOnScreen(form);
    if (placement->maximized)
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
    if (const auto saved = services.saveConfig(); !saved)
        trace::failure("Timer3Timer", saved.error());
}

} // namespace korvix
