#include "FileDialog.h"

#include <QFileDialog>

namespace korvix {

std::optional<QString> FileDialog::s_nextFileName;

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter)
{
    if (s_nextFileName) {
        QString answer = *s_nextFileName;
        s_nextFileName.reset();
        return answer;
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

void FileDialog::setNextFileName(const QString& fileName)
{
    s_nextFileName = fileName;
}

} // namespace korvix
