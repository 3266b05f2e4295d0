/*
 * Answers file name requests from a prepared name if one is waiting, otherwise from a real dialog.
 * The prepared name serves one request, open or save, and is then gone. Both paths first record
 * the directory argument as it was passed, including any proposed file name in it.
 */
#include "FileDialog.h"

#include <QFileDialog>

namespace korvix {

// Optional, because an empty name is itself an answer: a cancel.
std::optional<QString> FileDialog::s_nextFileName;
QString FileDialog::s_lastDirectory;

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter)
{
    s_lastDirectory = directory;
    if (s_nextFileName) {
        QString answer = *s_nextFileName;
        s_nextFileName.reset();
        return answer;
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter, const QString& defaultSuffix)
{
    s_lastDirectory = directory;
    if (s_nextFileName) {
        QString answer = *s_nextFileName;
        s_nextFileName.reset();
        return answer;
    }
    // Built by hand since the static QFileDialog::getSaveFileName() takes no default suffix.
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void FileDialog::setNextFileName(const QString& fileName)
{
    s_nextFileName = fileName;
}

} // namespace korvix
