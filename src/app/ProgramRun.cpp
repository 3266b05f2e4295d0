#include "app/ProgramRun.h"

#include "app/FolderRequestServer.h"
#include "app/ProgramWindows.h"
#include "storage/AtomicFile.h"
#include "storage/Trace.h"
#include "storage/TraceWords.h"
#include "ui/automation/QuickCommandWindow.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/main/AppServices.h"
#include "ui/main/HookLibrary.h"
#include "ui/main/LayoutFiles.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProgramEndSignals.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/MessageBox.h"

#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <iostream>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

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

ProgramRun::ProgramRun(const DataFolder& folder, PollTiming timing, FolderLock lock)
    : m_folder(folder)
    , m_lock(std::move(lock))
    , m_hook(std::make_unique<HookLibrary>())
    , m_services(std::make_unique<AppServices>(folder, timing))
    , m_layout(std::make_unique<LayoutFiles>(folder.dir()))
{
}

ProgramRun::~ProgramRun() = default;

MainWindow& ProgramRun::mainWindow()
{
    return m_windows->mainWindow();
}

void ProgramRun::start()
{
    if (!m_lock.held()) {
        std::string error;
        if (!m_folder.ensureExists(&error))
            trace::failure(trace::words::kStart, error);
        else if (auto taken = FolderLock::tryTake(m_folder.dir()); !taken)
            trace::failure(trace::words::kStart, taken.error());
        else
            m_lock = std::move(*taken);
    }
    // Nobody else saves in a folder whose lock this program holds: what a save left there is stale.
    if (m_lock.held()) {
        if (const std::size_t removed = files::removeStaleTemporaries(m_folder.dir()))
            trace::line(trace::words::with(trace::words::kStart,
                                           std::to_string(removed) + " files of interrupted saves removed"));
    }
    m_hook->load(HookLibrary::defaultPath());
    auto messages = m_services->start();
    m_windows = std::make_unique<ProgramWindows>(*m_services);
    m_requests = std::make_unique<FolderRequestServer>(*m_windows);
    MainWindow& mainWindow = m_windows->mainWindow();
    m_layout->loadObjectPositions(mainWindow);
    if (const auto widths = m_layout->loadColumnWidths(LayoutFiles::findGrids()); !widths)
        trace::failure(trace::words::kStart, widths.error());
    m_windows->browserWindow().setFlagColumnWidth();
    // Damaged or unreadable layout and window files are told once, with the start-up messages.
    for (const auto& notices : {m_layout->takeNotices(), m_windows->browserWindow().takeNotices(),
                                m_windows->quickCommandWindow().takeNotices()})
        messages.insert(messages.end(), notices.begin(), notices.end());
    // The player history's news (a damaged file, a full disk) comes from its writer while the program
    // runs; polling goes on whatever it says.
    QObject::connect(&m_services->workerSignals, &WorkerSignals::historyNotice, &mainWindow,
                     [&mainWindow](const QString& key, const QString& detail) {
        if (!endRequestedBySignal())
            MessageBox::warning(&mainWindow, u"Korvix 2"_s, own::text(key.toStdString()).arg(detail));
    });
    QTimer::singleShot(10, &mainWindow,
                       [&mainWindow, this] { LayoutFiles::restoreMainWindowPosition(mainWindow, *m_services); });
    if (qEnvironmentVariableIsSet("KORVIX2_EXIT_AFTER_SHOW")) {
        mainWindow.winId();
        mainWindow.windowHandle()->installEventFilter(new ExitWhenExposed(&mainWindow));
    }
    // Before the first message box, so that a signal ends the program also while one is open.
    endProgramOnSignals(&mainWindow);
    // Only the folder's owner answers there; without the lock another program is the owner. Once the
    // socket is there, the window exists and a signal ends the program the normal way.
    if (m_lock.held())
        m_requests->listen(m_folder.dir());
    mainWindow.show();
    for (const auto& message : messages) {
        if (endRequestedBySignal())
            return;
        MessageBox::information(&mainWindow, u"Korvix 2"_s, QString::fromStdString(message));
    }
    if (endRequestedBySignal())
        return;
    mainWindow.startScheduler();
    m_windows->startQuickCommands(m_hook->available() ? m_hook.get() : nullptr);
}

bool ProgramRun::endRequested() const
{
    return endRequestedBySignal();
}

void ProgramRun::finish()
{
    // A command arriving from now on waits for the lock, and so sees the files as saved here.
    if (m_requests)
        m_requests->close();
    // The hook ends with the main window, before anything else is saved.
    m_hook->end();
    MainWindow& mainWindow = m_windows->mainWindow();
    if (mainWindow.endingForUpdate())
        return;
    std::vector<std::string> failed;
    for (const auto& saved :
         {m_layout->saveColumnWidths(LayoutFiles::findGrids()), m_layout->saveObjectPositions(mainWindow)}) {
        if (!saved)
            failed.push_back(saved.error());
    }
    m_services->browserFilter = m_windows->browserWindow().currentFilter();
    // The frame's corner, as move() takes it when the position is restored.
    for (const auto& message : m_services->finish({mainWindow.x(), mainWindow.y(), mainWindow.isMaximized()}))
        failed.push_back(message);
    // After config.cfg: what the run looked up and the language file lacked is added to it.
    if (const std::string language = m_windows->saveLanguage(); !language.empty())
        failed.push_back(language);
    tellSaveFailures(failed, mainWindow);
}

void ProgramRun::tellSaveFailures(const std::vector<std::string>& failed, QWidget& window)
{
    if (failed.empty())
        return;
    std::string lines;
    for (const auto& line : failed) {
        trace::failure(trace::words::kEnd, line);
        std::cerr << "Korvix2: " << line << '\n';
        lines += line + '\n';
    }
    std::cerr.flush();
    // A signal (logout, kill) wants the program gone: a box would hold the end up, so stderr tells it.
    if (!endRequestedBySignal())
        MessageBox::critical(&window, u"Korvix 2"_s, own::text("msg.end.notsaved").arg(QString::fromLocal8Bit(lines)));
}

} // namespace korvix
