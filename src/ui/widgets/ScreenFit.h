#pragma once

#include <QRect>

class QMainWindow;
class QScreen;
class QScrollArea;
class QWidget;

namespace korvix {

// `frame` moved and, where it is larger, shrunk so that it lies within `area`: the title bar and the
// menu bar are never above or left of it, and nothing is beyond its right or bottom edge. An empty
// area leaves the frame as it is.
QRect fitIntoArea(const QRect& frame, const QRect& area);

// The screen a top-level window is on, or is about to be shown on: the one under the centre of its
// frame, else the one Qt gave it, else the primary screen.
QScreen* screenOf(const QWidget& window);

// Moves and shrinks a top-level window so that its frame lies within the available geometry of its
// screen. Stored places and sizes come from other screens and other scale factors; a window whose
// title bar is off the screen cannot be moved back by the user. A maximised or full-screen window is
// the window manager's to place.
void fitOnScreen(QWidget& window);

// Puts the items of the window's top-level box layout into a scroll area, except the last
// `keptBelow` ones (the button row), which stay below it and so always visible. A form whose
// controls need more room than a small or scaled screen has then scrolls instead of holding the
// window larger than the screen. Returns the scroll area; null when the window has no box layout.
QScrollArea* scrollContent(QWidget& window, int keptBelow);

// The same for a main window: its central widget scrolls, the menu bar stays.
QScrollArea* scrollCentralWidget(QMainWindow& window);

// A frameless scroll area of `parent` that shows `content` at the size of the area, or at the
// content's minimum size and scrolling where the area is smaller.
QScrollArea* scrollingView(QWidget* content, QWidget* parent);

// The last column of every grid below `root` whose header is shown takes the room the other columns
// leave, so that widening the window widens the column whose text is cut.
void stretchLastColumns(QWidget& root);

} // namespace korvix
