#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace korvix {

// Every message box of the program goes through here, so that GUI tests can run offscreen without a
// modal box waiting for a click: in test mode the text is recorded and the given answer returned.
// Test mode is for the tests only; an unattended run of the program (KORVIX2_NO_MODAL) uses
// setUnattended(), which never says "Yes" to anything.
class MessageBox
{
public:
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& caption, const QString& text);
    static QMessageBox::StandardButton information(QWidget* parent, const QString& caption, const QString& text);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& caption, const QString& text);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& caption, const QString& text);

    static void setTestMode(bool on, QMessageBox::StandardButton answer = QMessageBox::Yes);
    // No box waits for a click: each message goes to standard error and every question is answered
    // "No", so nothing is deleted, kicked or changed without a person there to confirm it.
    static void setUnattended(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static const QStringList& shown();
    // The captions of the boxes in shown(), in the same order.
    static const QStringList& shownCaptions();
    // The icons of the boxes in shown(), in the same order.
    static const QList<QMessageBox::Icon>& shownIcons();
    static void clearShown();

private:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget* parent, const QString& caption,
                                            const QString& text, QMessageBox::StandardButtons buttons);
};

} // namespace korvix
