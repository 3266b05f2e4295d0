#include "app/ProgramRun.h"
#include "app/QtPlatform.h"
#include "core/FolderRequests.h"
#include "storage/FolderOwner.h"
#include "storage/DataFolder.h"
#include "storage/Trace.h"
#include "ui/widgets/MessageBox.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>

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

} // namespace

int main(int argc, char* argv[])
{
    if (const auto platform = korvix::requiredQtPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", QByteArray(platform->data(), static_cast<qsizetype>(platform->size())));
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
    // For demos and install checks: messages go to standard error, questions are answered "No".
    if (qEnvironmentVariableIsSet("KORVIX2_NO_MODAL"))
        korvix::MessageBox::setUnattended(true);

    // One program owns a data folder: a Korvix2 already running on it comes to the front instead.
    auto turn = korvix::reachFolderOwner(dataFolder.dir(), korvix::encodeRequest(korvix::FolderRequest::named("show")));
    if (!turn) {
        korvix::trace::failure("main", turn.error());
        korvix::MessageBox::critical(
            nullptr, u"Korvix 2"_s,
            u"Der Datenordner wird von einem anderen Programm benutzt, das nicht antwortet.\n\n"_s +
                QString::fromLocal8Bit(turn.error()));
        korvix::trace::close();
        return 1;
    }
    if (turn->answer) {
        korvix::trace::close();
        return 0;
    }
    dataFolder.seedLanguageFiles();

    korvix::ProgramRun run(dataFolder, {}, std::move(turn.value().lock));
    run.start();
    const int exitCode = run.endRequested() ? 0 : QApplication::exec();
    run.finish();
    korvix::trace::close();
    return exitCode;
}
