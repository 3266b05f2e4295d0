// What keeps the grids' cells readable whatever the fonts: colour-coded names with a contrasting
// ring in every grid, host-info lines inside their row, no stand-in picture for a missing flag, and
// the address of a server that has no name yet, whole.
#include "core/Server.h"
#include "core/ServerList.h"
#include "identity/FlagTable.h"
#include "ui/browser/BrowserGrid.h"
#include "ui/launcher/ColourNameBox.h"
#include "ui/main/PlayerGridDelegate.h"
#include "ui/main/PlayerGridModel.h"
#include "ui/main/ServerGridDelegate.h"
#include "ui/main/ServerGridModel.h"
#include "ui/widgets/ColourText.h"
#include "ui/widgets/HostInfoPainter.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using korvix::PlayerGridModel;
using korvix::ServerGridModel;

namespace {

enum class Grid { Servers, Players, PlayerAlias, Browser, JoinPreview };

QFont sharpFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    // Without antialiasing every glyph pixel has the glyph's own colour.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int brightness(QRgb pixel)
{
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <=
           24;
}

struct Contrast
{
    int glyphPixels = 0;
    int darkNeighbours = 0; // dark pixels touching a glyph pixel
};

Contrast contrastAround(const QImage& image, const QColor& glyph)
{
    Contrast found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!near(image.pixel(x, y), glyph))
                continue;
            ++found.glyphPixels;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint at(x + dx, y + dy);
                    if (image.rect().contains(at) && brightness(image.pixel(at)) < 90)
                        ++found.darkNeighbours;
                }
            }
        }
    }
    return found;
}

// Ink: every pixel that is not the background.
QRect inkBounds(const QImage& image, QRgb background)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

bool inkIn(const QImage& image, const QRect& area, QRgb background)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

QImage paintCell(QStyledItemDelegate& delegate, const QModelIndex& index, const QRect& cell, const QFont& font,
                 QSize imageSize = {})
{
    QImage image(imageSize.isValid() ? imageSize : cell.size() + QSize(cell.left(), cell.top()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    option.font = font;
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

class ReadableCellsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourCodedNamesHaveAContrastingRing_data();
    void colourCodedNamesHaveAContrastingRing();
    void hostInfoLinesStayInsideTheirRow_data();
    void hostInfoLinesStayInsideTheirRow();
    void aMissingFlagShowsNothing_data();
    void aMissingFlagShowsNothing();
    void aServerWithoutNameShowsItsAddressWhole_data();
    void aServerWithoutNameShowsItsAddressWhole();

private:
    QImage paintName(Grid grid, const QString& name, const QFont& font);

    korvix::FlagTable m_noFlags;
};

QImage ReadableCellsTest::paintName(Grid grid, const QString& name, const QFont& font)
{
    const QRect cell(0, 0, 240, 24);
    switch (grid) {
    case Grid::Servers: {
        QStandardItemModel model(1, ServerGridModel::ColumnCount);
        model.setData(model.index(0, ServerGridModel::Servername), name);
        model.setData(model.index(0, ServerGridModel::Servername), true, ServerGridModel::OnlineRole);
        model.setData(model.index(0, ServerGridModel::HostPort), u"10.0.0.1:28960"_s);
        korvix::ServerGridDelegate delegate(m_noFlags, {});
        return paintCell(delegate, model.index(0, ServerGridModel::Servername), cell, font);
    }
    case Grid::Players:
    case Grid::PlayerAlias: {
        QStandardItemModel model(1, PlayerGridModel::ColumnCount);
        const int column = grid == Grid::Players ? PlayerGridModel::Name : PlayerGridModel::AliasName;
        model.setData(model.index(0, column), name);
        korvix::PlayerGridDelegate delegate(m_noFlags, {});
        return paintCell(delegate, model.index(0, column), cell, font);
    }
    case Grid::Browser: {
        QStandardItemModel model(1, 4);
        model.setData(model.index(0, 3), name);
        model.setData(model.index(0, 3), true, korvix::BrowserGridModel::AnsweredRole);
        const korvix::HostInfoPainter hostInfo(m_noFlags);
        korvix::BrowserGridDelegate delegate(hostInfo);
        return paintCell(delegate, model.index(0, 3), cell, font);
    }
    case Grid::JoinPreview: {
        korvix::ColourNameBox box;
        box.setFont(font);
        box.setName(name);
        box.resize(cell.size());
        QImage image(cell.size(), QImage::Format_RGB32);
        // The preview's face: the light grey of a button.
        image.fill(QColor(240, 240, 240));
        box.render(&image);
        return image;
    }
    }
    return {};
}

void ReadableCellsTest::colourCodedNamesHaveAContrastingRing_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("glyph");

    const struct
    {
        const char* label;
        Grid grid;
    } grids[] = {{"server grid", Grid::Servers},
                 {"player grid", Grid::Players},
                 {"alias column", Grid::PlayerAlias},
                 {"browser", Grid::Browser},
                 {"join preview", Grid::JoinPreview}};
    for (const auto& g : grids) {
        QTest::addRow("%s, white", g.label) << int(g.grid) << u"^7White ^7Name"_s << QColor(255, 255, 255);
        QTest::addRow("%s, yellow", g.label) << int(g.grid) << u"^3Yellow ^3Name"_s << QColor(192, 183, 3);
    }
}

void ReadableCellsTest::colourCodedNamesHaveAContrastingRing()
{
    QFETCH(int, grid);
    QFETCH(QString, name);
    QFETCH(QColor, glyph);
    for (const int pixels : {11, 16}) {
        const QImage image = paintName(static_cast<Grid>(grid), name, sharpFont(pixels));
        const Contrast contrast = contrastAround(image, glyph);
        QVERIFY2(contrast.glyphPixels > 0, "the name is drawn in its code's colour");
        QVERIFY2(contrast.darkNeighbours > contrast.glyphPixels / 4, "dark pixels edge the light glyphs");
    }
}

void ReadableCellsTest::hostInfoLinesStayInsideTheirRow_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("pixelSize");

    // The grids' rows are 18 pixels; desktops differ in their fonts' sizes.
    QTest::newRow("grid row, small font") << 18 << 9;
    QTest::newRow("grid row, large font") << 18 << 24;
    QTest::newRow("low row") << 12 << 12;
    QTest::newRow("high row") << 40 << 12;
}

void ReadableCellsTest::hostInfoLinesStayInsideTheirRow()
{
    QFETCH(int, rowHeight);
    QFETCH(int, pixelSize);
    const korvix::HostInfoPainter hostInfo(m_noFlags);
    // Room above and below the cell shows whatever leaves it.
    const QRect cell(0, 20, 200, rowHeight);
    QImage image(200, rowHeight + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        hostInfo.paintHostInfo(painter, cell, sharpFont(pixelSize), u"DE"_s, u"Germany"_s, u"Telekom Group"_s);
    }
    const QRect ink = inkBounds(image, QColor(Qt::white).rgb());
    QVERIFY(!ink.isEmpty());
    QVERIFY2(
        cell.contains(ink),
        qPrintable(u"ink %1..%2, cell %3..%4"_s.arg(ink.top()).arg(ink.bottom()).arg(cell.top()).arg(cell.bottom())));
    // Both lines are there: the country in the upper half, the provider in the lower.
    const int middle = cell.top() + rowHeight / 2;
    QVERIFY(inkIn(image, QRect(QPoint(20, cell.top()), QPoint(199, middle - 1)), QColor(Qt::white).rgb()));
    QVERIFY(inkIn(image, QRect(QPoint(20, middle), QPoint(199, cell.bottom())), QColor(Qt::white).rgb()));
}

void ReadableCellsTest::aMissingFlagShowsNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("no country") << QString() << false;
    QTest::newRow("country without picture") << u"XK"_s << false;
    QTest::newRow("country with picture") << u"de"_s << true;
}

void ReadableCellsTest::aMissingFlagShowsNothing()
{
    QFETCH(QString, code);
    QFETCH(bool, drawn);
    // The shipped set's shape: a neutral "00" sorting first, flags of 16 × 11.
    QTemporaryDir dir;
    QImage neutral(16, 11, QImage::Format_RGB32);
    neutral.fill(QColor(128, 128, 128));
    QVERIFY(neutral.save(dir.filePath(u"00.bmp"_s), "BMP"));
    QImage german(16, 11, QImage::Format_RGB32);
    german.fill(QColor(255, 0, 0));
    QVERIFY(german.save(dir.filePath(u"de.bmp"_s), "BMP"));
    korvix::FlagTable flags;
    flags.load(QDir(dir.path()).filesystemAbsolutePath());
    QCOMPARE(flags.size(), std::size_t(2));

    const korvix::HostInfoPainter hostInfo(flags);
    const QRect cell(0, 0, 200, 18);
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        hostInfo.paintHostInfo(painter, cell, sharpFont(12), code, QString(), QString());
    }
    const QRect flagArea(2, 0, 16, 18);
    if (!drawn) {
        QVERIFY2(!inkIn(image, flagArea, QColor(Qt::white).rgb()), "nothing where the flag would be");
        return;
    }
    const QRect ink = inkBounds(image, QColor(Qt::white).rgb());
    // At its own size: no black margin under a flag lower than 16 pixels.
    QCOMPARE(ink, QRect(2, 3, 16, 11));
    QCOMPARE(image.pixelColor(2 + 8, 3 + 5), QColor(255, 0, 0));
}

void ReadableCellsTest::aServerWithoutNameShowsItsAddressWhole_data()
{
    QTest::addColumn<int>("pixelSize");

    QTest::newRow("small font") << 9;
    QTest::newRow("grid font") << 12;
    QTest::newRow("large font") << 20;
}

void ReadableCellsTest::aServerWithoutNameShowsItsAddressWhole()
{
    QFETCH(int, pixelSize);
    korvix::ServerList servers;
    korvix::ServerSettings settings;
    settings.ip = "203.113.255.254";
    settings.port = 28960;
    servers.append(std::make_shared<korvix::Server>(settings));
    settings.ip = "10.0.0.2";
    settings.name = "^1Named";
    servers.append(std::make_shared<korvix::Server>(settings));
    ServerGridModel model(servers);
    const QString address = u"203.113.255.254:28960"_s;
    QCOMPARE(model.index(0, ServerGridModel::Servername).data().toString(), address);
    QCOMPARE(model.index(0, ServerGridModel::HostPort).data().toString(), address);
    QCOMPARE(model.index(1, ServerGridModel::Servername).data().toString(), u"^1Named"_s);

    // Both cells, at the grids' default width of 100, end inside their cell instead of at its edge.
    korvix::ServerGridDelegate delegate(m_noFlags, {});
    QFont font;
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    const QRect cell(0, 0, 100, 18);
    for (const int column : {int(ServerGridModel::Servername), int(ServerGridModel::HostPort)}) {
        const QImage image = paintCell(delegate, model.index(0, column), cell, font);
        const QRgb background = image.pixel(cell.right(), 0);
        QImage text = image.convertToFormat(QImage::Format_RGB32);
        const QRect ink = inkBounds(text, background);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.right() < cell.right() - 1, qPrintable(u"column %1 ends at %2"_s.arg(column).arg(ink.right())));
    }
    const QFont fitted = korvix::ServerGridDelegate::fittingFont(font, address, 96);
    QVERIFY2(QFontMetrics(fitted).horizontalAdvance(address) <= 96,
             qPrintable(u"%1 pixels wide"_s.arg(QFontMetrics(fitted).horizontalAdvance(address))));
}

QTEST_MAIN(ReadableCellsTest)
#include "ReadableCellsTest.moc"
