#pragma once

#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/DesignNames.h"

#include <QLabel>
#include <QString>
#include <QStyle>
#include <QToolButton>

namespace korvix {

// The round query button of the setting pages: reads something from the selected server.
inline QToolButton* makeQueryButton(const QString& name, const QString& design, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    nameControl(button, name, design);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
    own::bind(button, own::Role::Tip, "hint.readfromserver");
    return button;
}

inline QLabel* makeLabel(const QString& name, const QString& design, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    nameControl(label, name, design);
    return label;
}

} // namespace korvix
