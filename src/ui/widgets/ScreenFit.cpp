#include "ScreenFit.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// A scroll area as large as its content wants where the screen has the room: QScrollArea's own size
// hint is capped at a few dozen lines, which would make every form scroll even on a large screen.
class ContentScrollArea : public QScrollArea
{
public:
    explicit ContentScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(u"contentScrollArea"_s);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
    }
};

// Moves one item of a box layout into another, keeping its stretch and alignment.
void moveItem(QBoxLayout& from, QBoxLayout& to)
{
    const int stretch = from.stretch(0);
    QLayoutItem* item = from.takeAt(0);
    if (!item)
        return;
    if (QWidget* widget = item->widget()) {
        const Qt::Alignment alignment = item->alignment();
        delete item;
        to.addWidget(widget, stretch, alignment);
    } else if (QLayout* layout = item->layout()) {
        // takeAt has already let go of the nested layout.
        to.addLayout(layout, stretch);
    } else {
        to.addItem(item);
        to.setStretch(to.count() - 1, stretch);
    }
}

} // namespace

QRect fitIntoArea(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(area.size());
    // The size fits, so the range for each corner coordinate is never empty.
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(left, top), size);
}

QScreen* screenOf(const QWidget& window)
{
    if (QScreen* under = QGuiApplication::screenAt(window.frameGeometry().center()))
        return under;
    if (QScreen* own = window.screen())
        return own;
    return QGuiApplication::primaryScreen();
}

void fitOnScreen(QWidget& window)
{
    if (!window.isWindow() || window.isMaximized() || window.isFullScreen())
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame's size is known once the native window exists.
    if (!window.testAttribute(Qt::WA_WState_Created))
        window.winId();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QSize frameExtra = frame.size() - client.size();
    const QSize largestClient = (area.size() - frameExtra).expandedTo(QSize(1, 1));
    // A minimum larger than the screen would keep the window from shrinking.
    if (window.minimumWidth() > largestClient.width() || window.minimumHeight() > largestClient.height())
        window.setMinimumSize(window.minimumSize().boundedTo(largestClient));
    const QRect fitted =
        fitIntoArea(QRect(frame.topLeft(), window.size().expandedTo(window.minimumSize()) + frameExtra), area);
    if (fitted.size() != frame.size())
        window.resize(fitted.size() - frameExtra);
    if (fitted.topLeft() != frame.topLeft())
        window.move(fitted.topLeft());
}

QScrollArea* scrollContent(QWidget& window, int keptBelow)
{
    auto* layout = qobject_cast<QBoxLayout*>(window.layout());
    if (!layout)
        return nullptr;
    auto* content = new QWidget;
    content->setObjectName(u"scrolledContent"_s);
    auto* contentLayout = new QBoxLayout(layout->direction(), content);
    contentLayout->setSpacing(layout->spacing());
    // The window's margins now lie around the scrolled content, so the scroll bars reach its edges.
    contentLayout->setContentsMargins(layout->contentsMargins());
    const int scrolled = std::max(0, layout->count() - std::max(0, keptBelow));
    for (int i = 0; i < scrolled; ++i)
        moveItem(*layout, *contentLayout);

    QScrollArea* area = scrollingView(content, &window);
    layout->insertWidget(0, area, 1);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(0, 0, 0, keptBelow > 0 ? margins.bottom() : 0);
    // The rows kept below keep their distance from the window's sides.
    for (int i = 1; i < layout->count(); ++i) {
        if (QLayout* row = layout->itemAt(i)->layout())
            row->setContentsMargins(margins.left(), 0, margins.right(), 0);
    }
    // The layout's minimum no longer sizes the window: it opens at the size its content wants
    // (cut to the screen when it is shown), unless it was given one.
    if (!window.testAttribute(Qt::WA_Resized)) {
        // Sizes are known once the style has seen the controls.
        window.ensurePolished();
        window.resize(window.sizeHint());
    }
    return area;
}

QScrollArea* scrollCentralWidget(QMainWindow& window)
{
    QWidget* central = window.takeCentralWidget();
    if (!central)
        return nullptr;
    QScrollArea* area = scrollingView(central, &window);
    window.setCentralWidget(area);
    return area;
}

QScrollArea* scrollingView(QWidget* content, QWidget* parent)
{
    auto* area = new ContentScrollArea(parent);
    area->setWidget(content);
    return area;
}

void stretchLastColumns(QWidget& root)
{
    const auto stretch = [](QHeaderView* header) {
        if (header && !header->isHidden())
            header->setStretchLastSection(true);
    };
    for (auto* table : root.findChildren<QTableView*>())
        stretch(table->horizontalHeader());
    for (auto* tree : root.findChildren<QTreeView*>())
        stretch(tree->header());
    if (auto* table = qobject_cast<QTableView*>(&root))
        stretch(table->horizontalHeader());
}

} // namespace korvix
