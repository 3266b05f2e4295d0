#pragma once

#include "core/GameVersions.h"

#include <QList>
#include <QString>

#include <string_view>

class QLabel;
class QLayout;
class QWidget;

namespace korvix {

class Server;

// Why the server cannot do what a control offers, in the words of the own text `key` ("%1" the
// edition's name, "%2" the command it lacks); empty while it can, or while its edition is not known.
QString lackingReason(const Server* server, ServerFeature feature, std::string_view key);

// The notice line of a page whose commands a server may lack: hidden until there is a reason.
QLabel* makeFeatureNotice(const QString& name, QWidget* parent);

// Lays out `page` as that notice line above `body`, which takes the rest of the room; gives the notice.
QLabel* layOutBelowNotice(QWidget* page, const QString& noticeName, QLayout* body);

// Enables the controls when `reason` is empty; else disables them, gives each the reason as its tool
// tip and shows it in the notice. The controls' own tips are none: an empty reason clears them.
void showFeatureReason(const QString& reason, QLabel* notice, const QList<QWidget*>& controls);

} // namespace korvix
