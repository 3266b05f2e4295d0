// The time from `korvix2-cli servers add` to the new row in Korvix2's server grid, with the program
// running in this process on a fresh data folder; and, for comparison, the same command writing the
// folder itself once the program has ended.
// Usage: korvix2-handoverbench CLI [RUNS]
#include "app/ProgramRun.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/MessageBox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Figures
{
    double mean = 0;
    double median = 0;
};

// Takes a copy because the median needs the values sorted. Runs of 1, 2, 3 and 10 ms give a mean
// of 4 and a median of ms[2] = 3, the upper of the two middle values; an empty list gives zeros.
Figures figuresOf(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    for (const double m : ms)
        f.mean += m;
    f.mean /= static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    return f;
}

// The port makes each address new, so that every add can bring a row. With 50 runs the first phase
// takes ports 20000 to 20049 and the second, which passes runs + i, 20050 to 20099.
QStringList addArguments(const QString& data, int run)
{
    return {u"--data-dir"_s, data, u"servers"_s, u"add"_s, u"127.0.0.1:%1"_s.arg(20000 + run), u"--no-lookup"_s};
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform plugin while the QApplication is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvix2-handoverbench CLI [RUNS]\n");
        return 2;
    }
    const QString cli = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for text that is no number; the max raises that to one run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_s).toLocal8Bit());
    const QString data = dir.path() + u"/data"_s;
    korvix::MessageBox::setTestMode(true);

    std::vector<double> toRow;
    {
        // The block ends before the second phase, so that this object and the folder lock it holds
        // are gone when the command writes the folder itself.
        korvix::ProgramRun run(korvix::DataFolder::fromOption(data.toStdString()));
        run.start();
        QAbstractItemModel* grid = run.mainWindow().servergrid()->model();
        for (int i = 0; i < runs; ++i) {
            const int before = grid->rowCount();
            QEventLoop loop;
            QElapsedTimer clock;
            double shownAfter = -1;
            const auto check = [&] {
                if (shownAfter < 0 && grid->rowCount() > before) {
                    shownAfter = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    loop.quit();
                }
            };
            // The grid refreshes its model quietly: look every millisecond.
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &loop, check);
            look.start(1);
            QProcess process;
            // Gives up after 20 s with shownAfter still at -1. Tied to the loop, the timer goes
            // with it when the row came sooner.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            clock.start();
            process.start(cli, addArguments(data, i));
            // The window and its request socket live on this thread's event loop: blocking on the
            // process here instead would leave the command without an answer.
            loop.exec();
            // The row can show before the command has ended, and the exit code counts only after
            // that.
            process.waitForFinished(20000);
            if (shownAfter < 0 || process.exitCode() != 0) {
                std::fprintf(stderr, "run %d: the row did not appear (exit %d, %d rows): %s\n", i, process.exitCode(),
                             grid->rowCount(), process.readAllStandardError().constData());
                return 1;
            }
            toRow.push_back(shownAfter);
        }
        run.mainWindow().close();
        run.finish();
    }

    std::vector<double> alone;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(cli, addArguments(data, runs + i));
        process.waitForFinished(20000);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "run %d without the program failed (exit %d)\n", i, process.exitCode());
            return 1;
        }
        // Covers the command up to its exit, whereas the first phase stops the clock at the row.
        alone.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    const Figures shown = figuresOf(toRow);
    const Figures written = figuresOf(alone);
    std::printf("korvix2-cli servers add to the row in the window, %d runs: mean %.1f ms, median %.1f ms\n", runs,
                shown.mean, shown.median);
    std::printf(
        "korvix2-cli servers add writing the folder itself (no program), %d runs: mean %.1f ms, median %.1f ms\n", runs,
        written.mean, written.median);
    return 0;
}
