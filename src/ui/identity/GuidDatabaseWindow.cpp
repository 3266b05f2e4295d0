#include "GuidDatabaseWindow.h"

#include "GuidGridModel.h"
#include "identity/GuidDatabase.h"
#include "identity/GuidExchange.h"
#include "identity/GuidSearch.h"
#include "settings/ProgramSettings.h"
#include "storage/AtomicFile.h"
#include "storage/Trace.h"
#include "ui/widgets/OwnTexts.h"
#include "ui/widgets/FadeInEffect.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/GridRows.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/QtText.h"
#include "ui_GuidDatabaseWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLayout>
#include <QStringListModel>

using namespace Qt::StringLiterals;

namespace korvix {
namespace {

const QString kProposedName = u"guidliste.gid"_s;
const QString kSuffix = u"gid"_s;

// Uses Qt's own encoding for file names, so that a name with umlauts reaches the file functions as
// the bytes QFile would use.
std::filesystem::path localPath(const QString& file)
{
    return QFile::encodeName(file).toStdString();
}

} // namespace

GuidDatabaseWindow::GuidDatabaseWindow(GuidDatabase& guids, ProgramSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::GuidDatabaseWindow>())
    , m_guids(guids)
    , m_settings(settings)
    , m_gridModel(new GuidGridModel(this))
    , m_results(new QStringListModel(this))
    , m_folder(QDir::homePath())
{
    ui->setupUi(this);
    // Never smaller than the controls need with the desktop's fonts.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(400, 340)));
    resize(QSize(520, 480).expandedTo(minimumSize()));

    ui->guidgrid->setModel(m_gridModel);
    ui->guidgrid->setColumnWidth(GuidGridModel::GuidColumn, 60);
    ui->guidgrid->setColumnWidth(GuidGridModel::NameColumn, 400);
    pinRowHeight(ui->guidgrid, 16);
    ui->resultsList->setModel(m_results);

    connect(ui->searchButton, &QPushButton::clicked, this, &GuidDatabaseWindow::search);
    connect(ui->searchEdit, &QLineEdit::returnPressed, this, &GuidDatabaseWindow::search);
    connect(ui->clearDatabaseButton, &QPushButton::clicked, this, &GuidDatabaseWindow::clearDatabase);
    connect(ui->exportButton, &QPushButton::clicked, this, &GuidDatabaseWindow::exportList);
    connect(ui->importButton, &QPushButton::clicked, this, &GuidDatabaseWindow::importList);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Beyond the design: an own text, no design key.
    m_historyButton = new QPushButton(this);
    m_historyButton->setObjectName(u"playerHistoryButton"_s);
    m_historyButton->setAutoDefault(false);
    own::bind(m_historyButton, own::Role::Text, "guids.history");
    ui->buttonLayout->insertWidget(0, m_historyButton);
    connect(m_historyButton, &QPushButton::clicked, this, [this] {
        if (const QString guid = chosenGuid(); !guid.isEmpty())
            Q_EMIT historyRequested(guid);
    });
    m_watchButton = new QPushButton(this);
    m_watchButton->setObjectName(u"watchGuidButton"_s);
    m_watchButton->setAutoDefault(false);
    own::bind(m_watchButton, own::Role::Text, "guids.watch");
    ui->buttonLayout->insertWidget(1, m_watchButton);
    connect(m_watchButton, &QPushButton::clicked, this, [this] {
        if (const QString guid = chosenGuid(); !guid.isEmpty())
            Q_EMIT watchRequested(guid);
    });
    showCount();
}

GuidDatabaseWindow::~GuidDatabaseWindow() = default;

void GuidDatabaseWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FadeInEffect::fadeIn(*this, m_settings.fadeIn);
}

void GuidDatabaseWindow::hideEvent(QHideEvent* event)
{
    // Closed, not minimised: the copy is taken again at the next opening and until then would only
    // hold memory.
    if (!event->spontaneous())
        m_gridModel->setRecords({});
    QDialog::hideEvent(event);
}

void GuidDatabaseWindow::showRecords()
{
    m_gridModel->setRecords(m_guids.records());
    showCount();
}

void GuidDatabaseWindow::showCount()
{
    // The caption before the number is the label's own, so that a language file's text stays.
    QString caption = ui->countLabel->text();
    // Removes the number of the last call: "Guids in Datenbank: 128" loses 8, 2 and 1 and stops at
    // the space, then the new count is appended. Without this the numbers would pile up behind
    // each other.
    while (!caption.isEmpty() && caption.back().isDigit())
        caption.chop(1);
    // Reached when the label was empty or held digits alone.
    if (caption.isEmpty())
        caption = u"Guids in Datenbank: "_s;
    ui->countLabel->setText(caption + QString::number(m_gridModel->rowCount()));
}

void GuidDatabaseWindow::search()
{
    const GuidSearch query(toGameText(ui->searchEdit->text()));
    // Filters the records as they are now, not the grid's copy, so a GUID recorded after opening
    // can be found. The old result list is replaced as a whole; no match leaves it empty.
    const std::vector<GuidRecord> found = query.filter(m_guids.records());
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(found.size()));
    for (const auto& r : found)
        lines.append(QString::number(r.guid) + u" / "_s + fromGameText(r.name));
    m_results->setStringList(lines);
}

QString GuidDatabaseWindow::chosenGuid() const
{
    // A found record is the one searched for; else the grid's current row.
    if (const QModelIndex found = ui->resultsList->currentIndex(); found.isValid()) {
        const QString line = found.data().toString();
        return line.left(line.indexOf(u" / "_s));
    }
    const QModelIndex row = ui->guidgrid->currentIndex();
    if (!row.isValid() || std::size_t(row.row()) >= m_gridModel->records().size())
        return {};
    return QString::number(m_gridModel->records()[std::size_t(row.row())].guid);
}

void GuidDatabaseWindow::clearDatabase()
{
    if (MessageBox::question(this, own::text("msg.guids.deletecaption"), own::text("msg.guids.deleteall")) !=
        QMessageBox::Yes)
        return;
    m_guids.clear();
    showRecords();
}

void GuidDatabaseWindow::exportList()
{
    const QString caption = own::text("msg.guids.exportcaption");
    const QString file =
        FileDialog::getSaveFileName(this, caption, proposedFile(), own::text("msg.guids.filter"), kSuffix);
    if (file.isEmpty())
        return;
    rememberFolder(file);
    const std::string text = guidexchange::exportText(m_guids.records());
    if (const auto written = files::writeAtomically(localPath(file), text); !written) {
        trace::failure("GuidDatabaseWindow::exportList", written.error());
        MessageBox::critical(this, caption,
                             own::text("msg.guids.exportfailed").arg(QString::fromStdString(written.error())));
    }
}

void GuidDatabaseWindow::importList()
{
    const QString caption = own::text("msg.guids.importcaption");
    const QString file = FileDialog::getOpenFileName(this, caption, proposedFile(), own::text("msg.guids.filter"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    rememberFolder(file);
    const auto text = files::readAll(localPath(file));
    if (!text) {
        trace::failure("GuidDatabaseWindow::importList", text.error());
        MessageBox::critical(this, caption,
                             own::text("msg.guids.importfailed").arg(QString::fromStdString(text.error())));
        return;
    }
    guidexchange::importText(m_guids, guidexchange::exchangeFileText(*text));
    showRecords();
}

QString GuidDatabaseWindow::proposedFile() const
{
    return QDir(m_folder).filePath(kProposedName);
}

void GuidDatabaseWindow::rememberFolder(const QString& file)
{
    // Keeps the folder alone: "/srv/lists/a.gid" becomes "/srv/lists", to which proposedFile()
    // adds "guidliste.gid". Export and import share it; it is held in memory only and starts as
    // the home folder.
    m_folder = QFileInfo(file).absolutePath();
}

} // namespace korvix
