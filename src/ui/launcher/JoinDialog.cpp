#include "JoinDialog.h"

#include "core/GameVersions.h"
#include "core/Server.h"
#include "launcher/GameLauncher.h"
#include "launcher/JoinCommand.h"
#include "storage/Numbers.h"
#include "storage/Trace.h"
#include "ui/main/AppServices.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/widgets/ColourCodeLegend.h"
#include "ui/widgets/DesignNames.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RuntimeTexts.h"
#include "ui/widgets/QtText.h"
#include "ui_JoinDialog.h"

#include <QLineEdit>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvix {

namespace {

// The edition of a server whose game is not started from here (the ioquake3 family), or none.
std::optional<GameEdition> otherEngine(const ServerState& server)
{
    const auto edition = editionOfCodVersion(server.status.codVersion);
    if (edition && !isCallOfDuty(*edition))
        return edition;
    return std::nullopt;
}

constexpr int kPreviewDelayMs = 1000;
constexpr int kCaptionIntervalMs = 500;
constexpr int kWaitIntervalMs = 1000;

// The join button's own caption from the language, for the times it is written again.
QString joinCaption()
{
    return runtime::lookup(u"f6.Button1"_s, u"Server betreten"_s);
}

// Selects the last item. Clearing and selecting also change the edit text of an editable box, so
// callers that need a certain text set it again afterwards.
void fillBox(QComboBox* box, const std::vector<std::string>& items)
{
    box->clear();
    for (const auto& item : items)
        box->addItem(fromGameText(item));
    if (!items.empty())
        box->setCurrentIndex(box->count() - 1);
}

void setUpTimer(QTimer& timer, const char* name, const char* design, int intervalMs)
{
    nameControl(&timer, QString::fromLatin1(name), QString::fromLatin1(design));
    timer.setInterval(intervalMs);
}

} // namespace

JoinDialog::JoinDialog(AppServices& services, Hooks hooks, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::JoinDialog>())
    , m_services(services)
    , m_hooks(std::move(hooks))
{
    ui->setupUi(this);
    ui->serverNameBox->setFilled(false);
    const std::array<QLabel*, 10> legend{
        ui->colourCode0Label, ui->colourCode1Label, ui->colourCode2Label, ui->colourCode3Label, ui->colourCode4Label,
        ui->colourCode5Label, ui->colourCode6Label, ui->colourCode7Label, ui->colourCode8Label, ui->colourCode9Label};
    for (const auto& entry : colourCodeLegend()) {
        // The digit is the index into the legend, so it has to lie between 0 and 9.
        QLabel* label = legend[std::size_t(entry.digit)];
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, entry.colour);
        colours.setColor(QPalette::Window, legibleBackground(entry.colour));
        label->setPalette(colours);
    }

    // Created once at start, so the histories are read then.
    m_history = JoinHistory::load(services.data.folder().dir());
    fillBox(ui->passwordBox, m_history.passwords());
    fillBox(ui->playerNameBox, m_history.names());
    if (m_history.names().empty())
        ui->playerNameBox->setEditText(u"^9Kor^1vix^42 ^3User"_s);

    setUpTimer(m_previewTimer, "previewTimer", "Timer1", kPreviewDelayMs);
    // Fires once, a second after a prepare call, and shows the names again, so a server name that
    // changed in the meantime is picked up.
    m_previewTimer.setSingleShot(true);
    setUpTimer(m_captionTimer, "captionTimer", "Timer2", kCaptionIntervalMs);
    setUpTimer(m_waitTimer, "waitTimer", "Timer3", kWaitIntervalMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &JoinDialog::showNames);
    connect(&m_captionTimer, &QTimer::timeout, this, &JoinDialog::updateJoinCaption);
    connect(&m_waitTimer, &QTimer::timeout, this, &JoinDialog::checkForFreeSlot);

    connect(ui->playerNameBox, &QComboBox::editTextChanged, ui->playerNamePreview, &ColourNameBox::setName);
    // Enter in either box reaches the default button, the join button.
    connect(ui->joinButton, &QPushButton::clicked, this, &JoinDialog::join);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->readPasswordButton, &QPushButton::clicked, this, &JoinDialog::readJoinPassword);
    showNames();
}

JoinDialog::~JoinDialog() = default;

Result<void> JoinDialog::rememberJoin(const std::string& name, const std::string& password)
{
    // The boxes keep what the user is typing; only their lists change.
    const QString typedPassword = ui->passwordBox->currentText();
    const QString typedName = ui->playerNameBox->currentText();
    m_history.rememberPassword(password);
    m_history.rememberName(name);
    fillBox(ui->passwordBox, m_history.passwords());
    ui->passwordBox->setEditText(typedPassword);
    fillBox(ui->playerNameBox, m_history.names());
    ui->playerNameBox->setEditText(typedName);
    // The histories and lists stay changed in memory even when saving fails; the caller gets the
    // error.
    return m_history.save(m_services.data.folder().dir());
}

bool JoinDialog::prepareForServer(int serverIndex)
{
    auto server = m_services.data.servers.get(serverIndex);
    // Checked before any member is touched, so that a refused index leaves the dialog prepared as
    // it was.
    if (!server)
        return false;
    m_fromBrowser = false;
    m_serverIndex = serverIndex;
    m_server = std::move(server);
    // Both values are taken in one read(), so that they belong to the same state of the server.
    const auto [passwordSet, joinPassword] = m_server->read([](const ServerState& s) {
        return std::pair{s.status.passwordProtected, s.status.joinPassword};
    });
    // Without a known password the box keeps its present text and the button for reading the
    // password is hidden.
    const bool known = passwordSet && !joinPassword.empty();
    if (known)
        ui->passwordBox->setEditText(fromGameText(joinPassword));
    ui->readPasswordButton->setVisible(known);
    // A wait begun for another server must not go on against this one.
    m_waitTimer.stop();
    ui->joinButton->setEnabled(true);
    updateJoinCaption();
    m_captionTimer.start();
    m_previewTimer.start();
    showNames();
    return true;
}

void JoinDialog::prepareForFoundServer(const FoundServer& record)
{
    m_fromBrowser = true;
    m_record = record;
    // Without a server, serverIsFullWithRcon() and serverHasFreeSlot() both return false, so
    // nothing left from an administered server can lead to a kick or a wait.
    m_server.reset();
    m_serverIndex = -1;
    ui->readPasswordButton->hide();
    m_waitTimer.stop();
    // The caption is fixed for a record, as there is no player count to follow.
    m_captionTimer.stop();
    ui->joinButton->setEnabled(true);
    ui->joinButton->setText(joinCaption());
    m_previewTimer.start();
    showNames();
}

void JoinDialog::showNames()
{
    ui->playerNamePreview->setName(ui->playerNameBox->currentText());
    if (m_fromBrowser)
        ui->serverNameBox->setName(fromGameText(m_record.hostname));
    else if (m_server)
        ui->serverNameBox->setName(fromGameText(m_server->read([](const ServerState& s) { return s.settings.name; })));
}

bool JoinDialog::serverIsFullWithRcon() const
{
    // Nobody is kicked for a game this program does not start.
    return m_server && m_server->read([](const ServerState& s) {
        return s.status.maxClients != 0 && s.status.players.size() >= std::size_t(s.status.maxClients) &&
               !s.settings.rconPassword.empty() && !otherEngine(s);
    });
}

// Not the plain opposite of serverIsFullWithRcon(): with a slot count of 0 both are false, so a
// wait goes on rather than starting the game on an unknown state.
bool JoinDialog::serverHasFreeSlot() const
{
    return m_server && m_server->read([](const ServerState& s) {
        return s.status.maxClients != 0 && s.status.players.size() < std::size_t(s.status.maxClients);
    });
}

void JoinDialog::updateJoinCaption()
{
    ui->joinButton->setText(serverIsFullWithRcon() ? own::text("msg.join.kickhighpinger") + u"\n"_s + joinCaption()
                                                   : joinCaption());
}

void JoinDialog::join()
{
    try {
        if (!ui->joinButton->isEnabled())
            return;
        if (ui->playerNameBox->currentText().isEmpty()) {
            MessageBox::warning(this, windowTitle(), own::text("msg.join.noname"));
            return;
        }
        if (!m_fromBrowser && serverIsFullWithRcon()) {
            m_hooks.kickHighPinger(m_serverIndex);
            m_waitCount = 0;
            m_waitTimer.start();
            ui->joinButton->setEnabled(false);
            m_captionTimer.stop();
            ui->joinButton->setText(own::text("msg.join.wait"));
            return;
        }
        closeAndStartGame();
    } catch (const std::exception& e) {
        trace::failure("Button1Click", e.what());
    }
}

void JoinDialog::checkForFreeSlot()
{
    ++m_waitCount;
    // Ticks 1 to 15 look for a slot, one second apart; tick 16 gives up and brings the button and
    // its caption back, so that the user can try again.
    if (m_waitCount <= kWaitChecks) {
        // Closing the dialog runs done(), which stops this timer, so the game is started once.
        if (serverHasFreeSlot())
            closeAndStartGame();
        return;
    }
    m_waitTimer.stop();
    ui->joinButton->setEnabled(true);
    updateJoinCaption();
    m_captionTimer.start();
}

void JoinDialog::closeAndStartGame()
{
    // Closing comes first, so that the dialog is hidden and its timers are stopped before
    // startGame() may show a message. A modal exec() returns only after startGame() has run too.
    accept();
    startGame();
}

// accept(), reject() and closing the window all pass through here.
void JoinDialog::done(int result)
{
    // A wait for a free slot ends with the dialog: the game must not start after the user closed it.
    m_captionTimer.stop();
    m_waitTimer.stop();
    // join() does nothing while the button is disabled, so an interrupted wait must not leave it
    // that way for the next opening.
    ui->joinButton->setEnabled(true);
    QDialog::done(result);
}

QString JoinDialog::joinProblemText(const JoinProblem& problem)
{
    const QString notStarted = own::text("msg.join.notstarted");
    switch (problem.kind) {
    case JoinProblem::Kind::UnsafeName:
        return own::text("msg.join.unsafename") + u' ' + notStarted;
    case JoinProblem::Kind::UnsafePassword:
        return own::text("msg.join.unsafepassword") + u' ' + notStarted;
    case JoinProblem::Kind::BadAddress:
        return own::text("msg.join.badaddress") + u' ' + notStarted;
    case JoinProblem::Kind::MissingProgram:
        // The design's words alone leave a new user guessing where the program is to be named.
        return own::text("msg.join.noexe").arg(fromGameText(problem.detail)) + u"\n\n" +
               own::text("msg.join.noexe.where");
    case JoinProblem::Kind::StartFailed:
        return own::text("msg.join.startfailed").arg(fromGameText(problem.detail)) + u"\n\n" +
               own::text("msg.join.startfailed.where");
    }
    return notStarted;
}

void JoinDialog::startGame()
{
    JoinRequest request;
    if (m_fromBrowser) {
        // A record read from mservers.dat has no protocol: nothing is started, logged or kept.
        const auto protocol = decimalInt(m_record.protocol);
        if (!protocol || *protocol == 0)
            return;
        request.protocol = *protocol;
        request.ip = m_record.ip;
        request.port = decimalInt(m_record.port).value_or(0);
    } else if (m_server) {
        const ServerState state = m_server->snapshot();
        // The games started from here are the Call of Duty ones; another engine's server is joined
        // from its own game, and the admin is told how rather than left with nothing happening.
        if (const auto edition = otherEngine(state)) {
            const std::string_view title = editionFacts(*edition).title;
            MessageBox::information(
                parentWidget(), u"Korvix 2"_s,
                own::text("msg.join.otherengine")
                    .arg(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())),
                         fromGameText(state.settings.ip + ':' + std::to_string(state.settings.port))));
            return;
        }
        request.protocol = state.status.protocol;
        request.ip = state.settings.ip;
        request.port = state.settings.port;
    } else {
        return;
    }
    request.name = toGameText(ui->playerNameBox->currentText());
    request.password = toGameText(ui->passwordBox->currentText());

    JoinEnvironment environment;
    environment.dataFolder = m_services.data.folder().dir();
    // A join that did not start leaves no trace in JoinLOG.txt or the histories.
    environment.recordOnlyStarted = true;
    QWidget* owner = parentWidget();
    environment.explain = [owner](const JoinProblem& problem) {
        MessageBox::warning(owner, u"Korvix 2"_s, joinProblemText(problem));
    };
    const JoinOutcome outcome = joinServer(request, m_services.settings, m_history, environment);
    for (const auto& error : outcome.fileErrors)
        trace::failure("JoinServer", error);

    fillBox(ui->passwordBox, m_history.passwords());
    ui->passwordBox->setEditText(fromGameText(outcome.password));
    fillBox(ui->playerNameBox, m_history.names());
    ui->playerNameBox->setEditText(fromGameText(outcome.name));
    afterJoin();
}

void JoinDialog::afterJoin()
{
    // After the modal loop has ended, so that closing the main window ends the program cleanly.
    switch (m_services.settings.joinAction) {
    case JoinAction::minimise:
        // With this dialog as context, Qt drops the queued call if the dialog is destroyed first.
        // An unset hook is skipped.
        if (m_hooks.minimiseProgram)
            QMetaObject::invokeMethod(this, m_hooks.minimiseProgram, Qt::QueuedConnection);
        break;
    case JoinAction::quit:
        if (m_hooks.quitProgram)
            QMetaObject::invokeMethod(this, m_hooks.quitProgram, Qt::QueuedConnection);
        break;
    case JoinAction::keepOpen:
    case JoinAction::none:
        break;
    }
}

void JoinDialog::readJoinPassword()
{
    try {
        // An unset hook and a query without a result both empty the password box, so no old
        // password stays behind.
        const auto value = m_hooks.readJoinPassword ? m_hooks.readJoinPassword() : std::nullopt;
        ui->passwordBox->setEditText(fromGameText(value.value_or(std::string())));
    } catch (const std::exception& e) {
        trace::failure("Button3Click", e.what());
    }
}

void JoinDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FadeInEffect::fadeIn(*this, m_services.settings.fadeIn);
}

} // namespace korvix
