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

    // The file to write, or an empty text when the user cancelled. `directory` may end in a proposed
    // file name; a name typed without a suffix gets `defaultSuffix`, and an existing file is only
    // chosen after the user agreed to replace it.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                   const QString& filter, const QString& defaultSuffix = {});

    // The next dialog is not shown and answers this file name instead; an empty name answers as a cancel.
    static void setNextFileName(const QString& fileName);
    // The folder the last dialog was asked to open in.
    static QString lastDirectory() { return s_lastDirectory; }

private:
    static std::optional<QString> s_nextFileName;
    static QString s_lastDirectory;
};

} // namespace korvix
