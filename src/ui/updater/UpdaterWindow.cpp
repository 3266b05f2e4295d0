#include "UpdaterWindow.h"

#include "updater/QtHttpClient.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/MessageBox.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvix {

UpdateWorker::UpdateWorker(std::filesystem::path programDir, updater::UpdateSettings settings)
    : m_programDir(std::move(programDir))
    , m_settings(std::move(settings))
{
}

void UpdateWorker::run()
{
    // Created here and not in the constructor, so that the client belongs to the worker thread
    // that uses it.
    updater::QtHttpClient http;
    updater::LinuxProcessControl processes;
    updater::UpdateEnvironment environment{
        http, processes, [](std::chrono::milliseconds wait) { QThread::msleep(wait.count()); },
        [this](const std::string& entry) { Q_EMIT logged(QString::fromStdString(entry)); }};
    // Blocks this thread until the run is over; waits sleep here too, so the window's thread is
    // not held up.
    const updater::UpdateOutcome outcome = updater::runUpdate(m_programDir, m_settings, environment);
    Q_EMIT finished(outcome.completed, outcome.reachedServer, QString::fromStdString(outcome.failure));
}

UpdaterWindow::UpdaterWindow(std::filesystem::path programDir, bool autostart, std::function<void()> restart)
    : m_programDir(std::move(programDir))
    , m_autostart(autostart)
    , m_restart(std::move(restart))
    , m_log(new QListWidget(this))
    , m_update(new QPushButton(u"UPDATE"_s, this))
    , m_close(new QPushButton(u"Schließen"_s, this))
    , m_startTimer(new QTimer(this))
{
    nameControl(this, u"UpdaterWindow"_s, u"TForm1"_s);
    setWindowTitle(u"rcon Korvix2 Autoupdate"_s);

    auto* header = new QFrame(this);
    nameControl(header, u"headerPanel"_s, u"Panel1"_s);
    header->setAutoFillBackground(true);
    header->setStyleSheet(u"#headerPanel { background: #1f3a5f; } QLabel { color: white; }"_s);
    auto* title = new QLabel(u"Korvix2 Autoupdate"_s, header);
    nameControl(title, u"titleLabel"_s, u"Label1"_s);
    QFont big = title->font();
    big.setPointSize(16);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QLabel(QStringLiteral("v" KORVIX2_VERSION), header);
    nameControl(version, u"versionLabel"_s, u"Label2"_s);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(version, 0, Qt::AlignBottom);

    nameControl(m_log, u"logList"_s, u"log1"_s);
    m_log->setStyleSheet(u"QListWidget { background: silver; color: black; }"_s);
    nameControl(m_update, u"updateButton"_s, u"Button2"_s);
    nameControl(m_close, u"closeButton"_s, u"Button1"_s);
    connect(m_update, &QPushButton::clicked, this, &UpdaterWindow::startUpdate);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_update);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(m_log, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    setFixedSize(520, 380);

    switch (updater::keeperOf(m_programDir)) {
    case updater::Keeper::PackageManager:
        refuseToRun(u"Korvix2 wurde als Paket installiert: diese Installation wird über die Paketverwaltung "
                    u"aktualisiert."_s,
                    false);
        return;
    case updater::Keeper::Nobody:
        // A system-wide installation belongs to the package manager.
        refuseToRun(u"Der Programmordner "_s + QString::fromStdString(m_programDir.string()) +
                        u" ist nicht beschreibbar: diese Installation wird über die Paketverwaltung aktualisiert."_s,
                    false);
        return;
    case updater::Keeper::Updater:
        break;
    }
    const auto settings = updater::loadSettings(m_programDir);
    if (!settings) {
        // The trust anchor is not replaced by defaults: nothing runs until the user mends it.
        refuseToRun(u"Fehler: "_s + QString::fromStdString(settings.error()), true);
        return;
    }
    m_settings = *settings;
    m_ready = true;
    log(u"Init OK"_s);
    nameControl(m_startTimer, u"startTimer"_s, u"Timer1"_s);
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(1000);
    connect(m_startTimer, &QTimer::timeout, this, [this] {
        if (m_autostart)
            startUpdate();
    });
    m_startTimer->start();
}

void UpdaterWindow::refuseToRun(const QString& message, bool failure)
{
    log(message);
    m_update->setEnabled(false);
    // Without "autostart" the window stays open with the message in its list. Otherwise the rest
    // is put off to the event loop, because the constructor calls this and a modal box must not
    // open before it has returned.
    if (!m_autostart)
        return;
    // Korvix2 ended for this update: it is told why nothing happened and comes back.
    QTimer::singleShot(0, this, [this, message, failure] {
        if (failure)
            MessageBox::critical(this, windowTitle(), message);
        else
            MessageBox::information(this, windowTitle(), message);
        if (m_restart)
            m_restart();
        close();
    });
}

UpdaterWindow::~UpdaterWindow()
{
    // quit() takes effect only when run() has returned to the thread's event loop, so wait() lasts
    // until a working run is over. Destroying a QThread that still runs would abort the program.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    if (!m_thread) {
        event->accept();
        return;
    }
    event->ignore();
    MessageBox::information(this, windowTitle(), u"Das Update läuft noch. Bitte warten, bis es beendet ist."_s);
}

void UpdaterWindow::log(const QString& entry)
{
    // A package's installation gets no updateLOG.txt: dpkg would leave it behind on removal.
    if (updater::keeperOf(m_programDir) == updater::Keeper::Updater)
        updater::appendLogLine(m_programDir, entry.toStdString());
    showEntry(entry);
}

void UpdaterWindow::showEntry(const QString& entry)
{
    m_log->addItem(entry);
    m_log->setCurrentRow(m_log->count() - 1);
    m_log->scrollToBottom();
}

void UpdaterWindow::startUpdate()
{
    // Also covers the start timer: when the user clicks "UPDATE" within the first second, the
    // timeout finds m_thread set and starts no second run.
    if (!m_ready || m_thread)
        return;
    m_update->setEnabled(false);
    m_close->setEnabled(false);
    m_thread = new QThread(this);
    // The worker has no parent, because Qt does not move an object that has one to another thread;
    // the thread's finished signal deletes it instead. It holds its own copies of the folder and
    // the settings, so the two threads share neither.
    auto* worker = new UpdateWorker(m_programDir, m_settings);
    worker->moveToThread(m_thread);
    // The worker lives in the new thread, so run() executes there, while its signals are queued to
    // this window's thread, where widgets may be touched.
    connect(m_thread, &QThread::started, worker, &UpdateWorker::run);
    connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    // The run writes updateLOG.txt itself; the window only shows its entries.
    connect(worker, &UpdateWorker::logged, this, &UpdaterWindow::showEntry);
    connect(worker, &UpdateWorker::finished, this, &UpdaterWindow::runEnded);
    m_thread->start();
}

void UpdaterWindow::runEnded(bool completed, bool reachedServer, const QString& failure)
{
    // The worker emits finished as its last step, so this wait is short. m_thread must be null
    // before the boxes and close() below, or closeEvent would refuse to close.
    m_thread->quit();
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    // The next run starts from the settings now in the folder; when they cannot be loaded, the
    // previous ones stay.
    if (const auto reread = updater::loadSettings(m_programDir))
        m_settings = *reread;
    m_update->setEnabled(true);
    m_close->setEnabled(true);
    Q_EMIT runFinished(completed);
    // A failure after the server was reached keeps the window open and starts nothing again, even
    // after "autostart". A server that was not reached is treated like a completed run: no box,
    // and an automatic run goes on to the restart.
    if (!completed && reachedServer) {
        MessageBox::critical(this, windowTitle(), failure);
        return;
    }
    if (m_autostart) {
        // The main program comes back once the new files are in place.
        QTimer::singleShot(3000, this, [this] {
            if (m_restart)
                m_restart();
            close();
        });
    }
}

} // namespace korvix
