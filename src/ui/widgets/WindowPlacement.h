#pragma once

#include "ui/widgets/ScreenFit.h"

#include <QDialog>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace korvix {

// Puts a top-level window in the middle of `over` (the window it belongs to), or of its screen when
// there is none; never beyond the screen's edges.
inline void centreOver(QWidget& window, const QWidget* over)
{
    const QRect area =
        over ? over->frameGeometry() : (window.screen() ? window.screen()->availableGeometry() : QRect());
    if (area.isValid())
        window.move(area.center() - window.rect().center());
    fitOnScreen(window);
}

// Shows a top-level dialog of `over` without waiting for it: in the middle of it, kept above it by
// the window manager, and modal, as a dialog that is a child of that window would be.
inline void showDialogOver(QDialog& dialog, QWidget* over)
{
    centreOver(dialog, over);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.winId(); // the native window exists from here on, so it can be tied to `over`'s
    if (over && over->window()->windowHandle() && dialog.windowHandle())
        dialog.windowHandle()->setTransientParent(over->window()->windowHandle());
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace korvix
