#include "ColourNameBox.h"

#include "ui/widgets/ColourText.h"

#include <QPainter>

namespace korvix {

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
    // The game draws names with a dark edge; the ring keeps white and yellow legible on the light face.
    ColourText::drawOutlinedColourText(painter, rect(), m_name, 0, true, false, ColourText::launcherColour,
                                       ColourText::launcherOutlineColour);
}

} // namespace korvix
