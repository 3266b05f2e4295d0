// Korvix2autoupdate: brings the installation to the newest version the update server offers, in its
// window or, with --batch, on the command line.
#include "platform/ProcessStart.h"
#include "ui/updater/UpdaterWindow.h"
#include "ui/widgets/ScreenFit.h"
#include "updater/QtHttpClient.h"
#include "updater/UpdateProcedure.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The installation's top folder: the one holding bin/ with this program.
std::filesystem::path defaultProgramDir()
{
    // absolutePath() resolves the "..", so a program in /opt/korvix/bin gives /opt/korvix. The
    // application object must exist before this is called, because applicationDirPath() depends on
    // it.
    return QDir(QCoreApplication::applicationDirPath() + u"/.."_s).absolutePath().toStdString();
}

// Starts Korvix2 from this program's own folder, not from the one given with --program-dir. A
// failed start is only reported on stderr and does not alter the exit code.
void startMainProgram()
{
    korvix::ProgramStart start;
    start.program = QString(QCoreApplication::applicationDirPath() + u"/Korvix2"_s).toStdString();
    if (auto started = korvix::startDetached(start); !started)
        std::cerr << "Korvix2autoupdate: " << started.error() << '\n';
}

int runBatch(const std::filesystem::path& programDir, bool autostart)
{
    const auto print = [](const std::string& entry) { std::cout << entry << std::endl; };
    if (const auto keeper = korvix::updater::keeperOf(programDir); keeper != korvix::updater::Keeper::Updater) {
        if (keeper == korvix::updater::Keeper::PackageManager)
            std::cerr << "Korvix2autoupdate: Korvix2 was installed as a package; this installation is updated by "
                         "the package manager.\n";
        else
            std::cerr << "Korvix2autoupdate: " << programDir.string()
                      << " is not writable; this installation is updated by the package manager.\n";
        if (autostart)
            startMainProgram();
        return 1;
    }
    const auto settings = korvix::updater::loadSettings(programDir);
    if (!settings) {
        std::cerr << "Korvix2autoupdate: " << settings.error() << '\n';
        if (autostart)
            startMainProgram();
        return 1;
    }
    korvix::updater::appendLogLine(programDir, "Init OK");
    print("Init OK");
    korvix::updater::QtHttpClient http;
    korvix::updater::LinuxProcessControl processes;
    korvix::updater::UpdateEnvironment environment{
        http, processes, [](std::chrono::milliseconds wait) { QThread::msleep(wait.count()); }, print};
    const auto outcome = korvix::updater::runUpdate(programDir, *settings, environment);
    if (!outcome.completed && outcome.reachedServer)
        std::cerr << "Korvix2autoupdate: " << outcome.failure << '\n';
    if (autostart && (outcome.completed || !outcome.reachedServer)) {
        QThread::msleep(3000);
        startMainProgram();
    }
    return outcome.completed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The batch mode needs no display; look for it before a window system is asked for.
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        batch = batch || std::string_view(argv[i]) == "--batch";
    std::unique_ptr<QCoreApplication> app =
        batch ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(u"Kvx2autoupdate"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVIX2_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Updates the Korvix2 installation from its update server"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption batchOption(u"batch"_s, u"Run without a window, logging to standard output."_s);
    const QCommandLineOption dirOption(u"program-dir"_s, u"The installation folder (default: the one above bin/)."_s,
                                       u"DIR"_s);
    parser.addOption(batchOption);
    parser.addOption(dirOption);
    parser.addPositionalArgument(u"autostart"_s, u"Update at once and start Korvix2 again afterwards."_s);
    parser.process(*app);
    const bool autostart =
        !parser.positionalArguments().isEmpty() && parser.positionalArguments().front() == u"autostart"_s;
    const std::filesystem::path programDir =
        parser.isSet(dirOption) ? std::filesystem::path(parser.value(dirOption).toStdString()) : defaultProgramDir();

    if (batch)
        return runBatch(programDir, autostart);

    korvix::UpdaterWindow window(programDir, autostart, startMainProgram);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           QGuiApplication::primaryScreen()->availableGeometry()));
    korvix::fitOnScreen(window);
    window.show();
    return QCoreApplication::exec();
}
