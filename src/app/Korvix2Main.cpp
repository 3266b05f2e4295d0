#include "settings/ProgramSettings.h"
#include "storage/DataFolder.h"
#include "storage/Trace.h"
#include "app/ProgramWindows.h"
#include "ui/main/AppServices.h"
#include "ui/main/HookLibrary.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/main/LayoutFiles.h"
#include "ui/widgets/MessageBox.h"
#include "ui/main/ProgramEndSignals.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// File names go to the file system in the local 8-bit encoding, not as UTF-16.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// KORVIX2_EXIT_AFTER_SHOW=1, for bench/memory-and-start.sh: ends the process once the main window has
// been exposed, skipping the close sequence, so that the run's wall time is the start alone.
class ExitWhenExposed : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Korvix2"_s);
    // No application display name: Qt would append it to every window title on X11, and the main
    // window's caption has to read exactly as it does.
    QApplication::setApplicationVersion(QStringLiteral(KORVIX2_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Remote administration of Call of Duty game servers"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDirOption(
        u"data-dir"_s, u"Keep the program's files in DIR instead of the per-user data folder."_s, u"DIR"_s);
    const QCommandLineOption traceOption(u"trace"_s, u"Write the diagnostic trace to FILE."_s, u"FILE"_s);
    parser.addOption(dataDirOption);
    parser.addOption(traceOption);
    parser.process(app);

    // The trace comes first so that a data folder that cannot be made leaves a line in it.
    if (parser.isSet(traceOption)) {
        const QString traceFile = parser.value(traceOption);
        if (!korvix::trace::open(localPath(traceFile)))
            qWarning("Korvix2: cannot open the trace file %s", qUtf8Printable(traceFile));
    } else {
        korvix::trace::openFromEnvironment();
    }

    std::optional<std::string> dataDirArgument;
    if (parser.isSet(dataDirOption))
        dataDirArgument = localPath(parser.value(dataDirOption));
    const korvix::DataFolder dataFolder = korvix::DataFolder::fromOption(dataDirArgument);
    std::string error;
    if (!dataFolder.ensureExists(&error)) {
        korvix::trace::failure("main", error);
        QMessageBox::critical(nullptr, u"Korvix 2"_s,
                              u"Der Datenordner konnte nicht angelegt werden.\n\n"_s + QString::fromLocal8Bit(error));
        korvix::trace::close();
        return 1;
    }
    dataFolder.seedLanguageFiles();
    if (qEnvironmentVariableIsSet("KORVIX2_NO_MODAL"))
        korvix::MessageBox::setTestMode(true);

    korvix::HookLibrary hook;
    hook.load(korvix::HookLibrary::defaultPath());
    korvix::AppServices services(dataFolder);
    const auto messages = services.start();
    korvix::ProgramWindows windows(services);
    korvix::MainWindow& form1 = windows.mainWindow();
    const korvix::LayoutFiles layout(dataFolder.dir());
    layout.loadObjectPositions(form1);
    if (const auto widths = layout.loadColumnWidths(korvix::LayoutFiles::findGrids()); !widths)
        korvix::trace::failure("FormCreate", widths.error());
    windows.browserWindow().setFlagColumnWidth();
    QTimer::singleShot(10, &form1,
                       [&form1, &services] { korvix::LayoutFiles::restoreMainWindowPosition(form1, services); });
    if (qEnvironmentVariableIsSet("KORVIX2_EXIT_AFTER_SHOW")) {
        form1.winId();
        form1.windowHandle()->installEventFilter(new ExitWhenExposed(&form1));
    }
    form1.show();
    for (const auto& message : messages)
        korvix::MessageBox::information(&form1, u"Korvix 2"_s, QString::fromStdString(message));
    korvix::endProgramOnSignals(&form1);
    form1.startScheduler();
    windows.startQuickCommands(hook.available() ? &hook : nullptr);

    const int exitCode = QApplication::exec();
    // The hook ends with the main window, before anything else is saved.
    hook.end();
    for (const auto& saved : {layout.saveColumnWidths(korvix::LayoutFiles::findGrids()), layout.saveObjectPositions(form1)}) {
        if (!saved)
            korvix::trace::failure("FormClose", saved.error());
    }
    services.browserFilter = windows.browserWindow().currentFilter();
    // The frame's corner, as move() takes it when the position is restored.
    for (const auto& message : services.finish({form1.x(), form1.y(), form1.isMaximized()}))
        korvix::trace::failure("FormClose", message);
    // After config.cfg: what the run looked up and the language file lacked is added to it.
    if (const std::string failed = windows.saveLanguage(); !failed.empty())
        korvix::trace::failure("saveLanguageTable", failed);
    korvix::trace::close();
    return exitCode;
}
