/*
 * Paints one name with its colour codes, after an optional fill of the background. setName() and
 * setFilled() only store state that paintEvent() reads; a changed name also schedules a repaint.
 */
#include "ColourNameBox.h"

#include "ui/widgets/ColourText.h"

#include <QPainter>

namespace korvix {

namespace {

// The game draws names with a dark shadow; here it keeps white and yellow legible on the light face.
QColor shadowColour(int)
{
    // One translucent black, 90 of 255 or about 35 percent, whatever the argument.
    return QColor(0, 0, 0, 90);
}

} // namespace

ColourNameBox::ColourNameBox(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColourNameBox::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

QSize ColourNameBox::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(10);
    // Measured with the bold font, so that plain and coloured names get a box of the same height.
    return {200, QFontMetrics(bold).height() + 6};
}

void ColourNameBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_filled)
        painter.fillRect(rect(), palette().color(QPalette::Button));
    if (m_name.contains(u'^')) {
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSize(10);
        painter.setFont(bold);
    }
    // Drawn first and one pixel lower and further right, so that the name covers it.
    if (m_name.contains(u'^'))
        ColourText::drawColourText(painter, rect().translated(1, 1), m_name, 0, true, false, shadowColour);
    ColourText::drawColourText(painter, rect(), m_name, 0, true, false, ColourText::launcherColour);
}

} // namespace korvix
