#pragma once

#include <QString>
#include <QtGlobal>

// The offscreen platform says at every window shown (and at every opacity step) what it cannot do;
// those lines would bury a test's own output. Everything else still reaches Qt's handler.
inline void quietenPlatformMessages()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QStringLiteral("This plugin does not support")))
            return;
        previous(type, context, message);
    });
}
