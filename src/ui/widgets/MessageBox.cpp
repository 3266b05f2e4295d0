#include "MessageBox.h"

#include "storage/Trace.h"

#include <cstdio>

namespace korvix {
namespace {

bool g_testMode = false;
bool g_unattended = false;
QMessageBox::StandardButton g_answer = QMessageBox::Yes;
QStringList g_shown;
QStringList g_shownCaptions;
QList<QMessageBox::Icon> g_shownIcons;

} // namespace

QMessageBox::StandardButton MessageBox::show(QMessageBox::Icon icon, QWidget* parent, const QString& caption,
                                             const QString& text, QMessageBox::StandardButtons buttons)
{
    if (g_testMode) {
        g_shown.append(text);
        g_shownCaptions.append(caption);
        g_shownIcons.append(icon);
        return buttons.testFlag(g_answer) ? g_answer : QMessageBox::Ok;
    }
    if (g_unattended) {
        trace::line("MessageBox " + caption.toStdString() + " (unattended)");
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    // The caption only: a message may quote what the user typed.
    trace::line("MessageBox " + caption.toStdString());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton MessageBox::critical(QWidget* parent, const QString& caption, const QString& text)
{
    return show(QMessageBox::Critical, parent, caption, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::information(QWidget* parent, const QString& caption, const QString& text)
{
    return show(QMessageBox::Information, parent, caption, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::warning(QWidget* parent, const QString& caption, const QString& text)
{
    return show(QMessageBox::Warning, parent, caption, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::question(QWidget* parent, const QString& caption, const QString& text)
{
    return show(QMessageBox::Question, parent, caption, text, QMessageBox::Yes | QMessageBox::No);
}

void MessageBox::setTestMode(bool on, QMessageBox::StandardButton answer)
{
    // The texts recorded so far stay until clearShown().
    g_testMode = on;
    g_answer = answer;
}

void MessageBox::setUnattended(bool on)
{
    g_unattended = on;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    // Stays in force for all later boxes until it is set again; show() does not use it up.
    g_answer = answer;
}

const QStringList& MessageBox::shown()
{
    return g_shown;
}

const QStringList& MessageBox::shownCaptions()
{
    return g_shownCaptions;
}

const QList<QMessageBox::Icon>& MessageBox::shownIcons()
{
    return g_shownIcons;
}

void MessageBox::clearShown()
{
    g_shown.clear();
    g_shownCaptions.clear();
    g_shownIcons.clear();
}

} // namespace korvix
