#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace korvix {

// Every file dialog of the program goes through here, so that GUI tests can answer it without a
// window waiting for input.
class FileDialog
{
public:
    // The chosen existing file, or an empty text when the user cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                   const QString& filter);

    // The next dialog is not shown and answers this file name instead; an empty name answers as a cancel.
    static void setNextFileName(const QString& fileName);

private:
    static std::optional<QString> s_nextFileName;
};

} // namespace korvix
