#pragma once

#include <QLabel>
#include <QString>
#include <QStyle>
#include <QToolButton>

namespace korvix {

// The round query button of the setting pages: reads something from the selected server.
inline QToolButton* makeQueryButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
    button->setToolTip(QStringLiteral("Vom Server abfragen"));
    return button;
}

inline QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace korvix
