#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace korvix {

// Every message box of the program goes through here, so that GUI tests can run offscreen without a
// modal box waiting for a click: in test mode the text is recorded and the given answer returned.
class MessageBox
{
public:
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& caption, const QString& text);
    static QMessageBox::StandardButton information(QWidget* parent, const QString& caption, const QString& text);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& caption, const QString& text);

    static void setTestMode(bool on, QMessageBox::StandardButton answer = QMessageBox::Yes);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static const QStringList& shown();
    // The captions of the boxes in shown(), in the same order.
    static const QStringList& shownCaptions();
    static void clearShown();

private:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget* parent, const QString& caption,
                                            const QString& text, QMessageBox::StandardButtons buttons);
};

} // namespace korvix
