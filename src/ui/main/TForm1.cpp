#include "TForm1.h"

#include "ui_TForm1.h"

#include <QIcon>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>

using namespace Qt::StringLiterals;

// The pictures sit in a static library: nothing else references them, so the linker would drop them.
static void initUiResources()
{
    Q_INIT_RESOURCE(korvix2_ui);
}

namespace korvix {

namespace {

constexpr int clientWidth = 800;
constexpr int clientHeight = 532;
constexpr int defaultInfoPanelWidth = 300;
constexpr int defaultUpperAreaHeight = 209;
constexpr int serverGridInfoColumnWidth = 36;
constexpr int defaultColumnWidth = 100;

QStandardItemModel* headerOnlyModel(const QStringList& titles, QObject* parent)
{
    auto* model = new QStandardItemModel(0, int(titles.size()), parent);
    model->setHorizontalHeaderLabels(titles);
    return model;
}

} // namespace

TForm1::TForm1(DataFolder dataFolder, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , m_dataFolder(std::move(dataFolder))
{
    initUiResources();
    ui->setupUi(this);

    // Until the status model exists the grids only need their column titles.
    ui->servergrid->setModel(headerOnlyModel(
        {u"Info"_s, u"Servername"_s, u"Ping"_s, u"Karte/Modus"_s, u"Spieler"_s, u"Host:Port"_s, u"Hostinfo"_s}, this));
    ui->servergrid->setColumnWidth(0, serverGridInfoColumnWidth);
    for (int column = 1; column < ui->servergrid->model()->columnCount(); ++column)
        ui->servergrid->setColumnWidth(column, defaultColumnWidth);
    ui->infogrid->setModel(headerOnlyModel({u"Variable"_s, u"Inhalt"_s}, this));
    ui->infogrid->setColumnWidth(0, 100);
    ui->infogrid->setColumnWidth(1, 500);

    connect(ui->Image2, &QToolButton::clicked, this, &TForm1::Image2Click);
    connect(ui->Button15, &QPushButton::clicked, this, &TForm1::Button15Click);
    connect(ui->Beenden1, &QAction::triggered, this, &TForm1::close);

    // Growing the window widens the server list and the pages; the info panel and the upper area
    // keep their size.
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 0);
    ui->Splitter2->setStretchFactor(0, 0);
    ui->Splitter2->setStretchFactor(1, 1);

    // The client area excludes the menu bar, which Qt counts as part of the window.
    resize(clientWidth, clientHeight + menuBar()->sizeHint().height());
    setInfoPanelVisible(true);
    ui->Splitter1->setSizes({clientWidth - defaultInfoPanelWidth, defaultInfoPanelWidth});
    ui->Splitter2->setSizes({defaultUpperAreaHeight, clientHeight - defaultUpperAreaHeight});

    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size(), screen->availableGeometry()));
}

TForm1::~TForm1() = default;

QTableView* TForm1::servergrid() const
{
    return ui->servergrid;
}

QTableView* TForm1::infogrid() const
{
    return ui->infogrid;
}

QTableView* TForm1::playergrid() const
{
    return ui->playergrid;
}

bool TForm1::isInfoPanelVisible() const
{
    return !ui->Panel5->isHidden();
}

void TForm1::setInfoPanelVisible(bool visible)
{
    // QSplitter hides the handle of a hidden panel and gives the panel its old width back when it
    // reappears, so the server list ends where it ended before.
    ui->Panel5->setVisible(visible);
    ui->Image2->setIcon(QIcon(visible ? u":/images/infopanel-hide.png"_s : u":/images/infopanel-show.png"_s));
}

void TForm1::ShowTransferActive()
{
    ui->Label15->setText(u"Datenübertragung aktiv"_s);
    ui->Button15->show();
}

void TForm1::HideTransferActive()
{
    ui->Label15->clear();
    ui->Button15->hide();
}

void TForm1::Image2Click()
{
    setInfoPanelVisible(!isInfoPanelVisible());
}

void TForm1::Button15Click()
{
    Q_EMIT abortRequested();
}

} // namespace korvix
