#pragma once

#include "updater/UpdateProcedure.h"

#include <QThread>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

class QListWidget;
class QPushButton;

namespace korvix {

// Runs one update in a thread of its own, so that the window stays responsive; the log entries and the
// outcome come back as queued signals.
class UpdateWorker : public QObject
{
    Q_OBJECT

public:
    UpdateWorker(std::filesystem::path programDir, updater::UpdateSettings settings);

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void logged(const QString& entry);
    void finished(bool completed, bool reachedServer, const QString& failure);

private:
    std::filesystem::path m_programDir;
    updater::UpdateSettings m_settings;
};

// "rcon Korvix2 Autoupdate": the log of the run, "UPDATE" and "Schließen".
class UpdaterWindow : public QWidget
{
    Q_OBJECT

public:
    // `restart` starts the main program again after an automatic run.
    UpdaterWindow(std::filesystem::path programDir, bool autostart, std::function<void()> restart);
    ~UpdaterWindow() override;

    // Adds an entry to the list, selected, and to updateLOG.txt.
    void log(const QString& entry);
    // "UPDATE": one run; the buttons wait until it ends.
    void startUpdate();
    bool running() const { return m_thread != nullptr; }

Q_SIGNALS:
    void runFinished(bool completed);

protected:
    // Refused while a run works: the installation must not be left half updated, and after
    // "autostart" Korvix2 is started again only when the run ends.
    void closeEvent(QCloseEvent* event) override;

private:
    // No run is possible: the message is logged, "UPDATE" is off, and after "autostart" the user is
    // told (as an error when `failure`) and Korvix2 is started again.
    void refuseToRun(const QString& message, bool failure);
    // The entry at the end of the list, selected, so that the newest line shows.
    void showEntry(const QString& entry);
    void runEnded(bool completed, bool reachedServer, const QString& failure);

    std::filesystem::path m_programDir;
    bool m_autostart;
    std::function<void()> m_restart;
    updater::UpdateSettings m_settings;
    bool m_ready = false;
    QListWidget* m_log;
    QPushButton* m_update;
    QPushButton* m_close;
    QTimer* m_startTimer;
    QThread* m_thread = nullptr;
};

} // namespace korvix
