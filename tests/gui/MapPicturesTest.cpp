// The map picture store: which files of the mappic folders it takes, in which order, and how a
// server's map finds its picture.
#include "storage/DataFolder.h"
#include "storage/Trace.h"
#include "ui/widgets/MapPictures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using korvix::MapPictures;

namespace {

// A file for the folder: "good:NAME" a JPEG, "png:NAME" a PNG, "junk:NAME" bytes that are no
// picture, "empty:NAME" nothing; NAME may lie in a subfolder.
void writeFile(const QString& folder, const QString& file, const QColor& colour = Qt::darkGreen)
{
    const QString kind = file.section(u':', 0, 0);
    // Everything after the first colon is the path, so "good:sub/f.jpg" gives kind "good" and the
    // file sub/f.jpg below the folder.
    const QString path = folder + u'/' + file.section(u':', 1);
    // Creates the folder itself as well as subfolders. A test that writes no file therefore leaves
    // the folder missing.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    if (kind == u"good"_s) {
        // The format is given explicitly, so the suffix does not decide it: "png:b.jpg" puts PNG
        // data into a file named .jpg. A failed QVERIFY marks the test as failed but returns only
        // from this helper.
        QVERIFY(image.save(path, "JPG"));
    } else if (kind == u"png"_s) {
        QVERIFY(image.save(path, "PNG"));
    } else {
        QFile file(path);
        // Opening for writing already creates the file, which is all that "empty" needs.
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"junk"_s)
            file.write("\xFF\xD8\xFF\xE0 not really a picture");
    }
}

// Lists the keys in the store's own order, so comparing the result checks selection and order at
// once.
QStringList keys(const MapPictures& pictures)
{
    QStringList list;
    for (int i = 0; i < pictures.size(); ++i)
        list << pictures.at(i).key;
    return list;
}

// JPEG keeps colours only roughly.
bool near(const QColor& a, const QColor& b)
{
    // Each channel may differ by up to 15. A red decoded as 254,0,0 still counts as 255,0,0, while
    // red and blue stay far apart.
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

} // namespace

class MapPicturesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesTheJpegFilesOfTheFolder_data();
    void takesTheJpegFilesOfTheFolder();
    void userPicturesWinOverShippedOnes();
    void mapFindsItsPictureByExactKey_data();
    void mapFindsItsPictureByExactKey();
    void picturesAreKeptAtTileSize();
    void brokenPictureIsTraced();
};

void MapPicturesTest::takesTheJpegFilesOfTheFolder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    // A.JPG is taken, so the suffix is matched without regard to case, but .jpeg is not accepted.
    // A.JPG and a.jpg must be two files, so this row needs a case-sensitive file system, as does
    // the next.
    QTest::newRow("jpg files only, in name order, no subfolders")
        << QStringList{u"good:b.jpg"_s, u"png:c.png"_s,      u"good:d.jpeg"_s, u"junk:e.txt"_s,
                       u"good:A.JPG"_s, u"good:sub/f.jpg"_s, u"good:a.jpg"_s}
        << QStringList{u"A"_s, u"a"_s, u"b"_s};
    // Only the last suffix is cut off: v1.2.jpg gives the key v1.2. Upper case sorts before lower
    // case.
    QTest::newRow("keys keep their case and dots")
        << QStringList{u"good:COD2_MP_Toujane.jpg"_s, u"good:cod2_mp_toujane.jpg"_s, u"good:v1.2.jpg"_s}
        << QStringList{u"COD2_MP_Toujane"_s, u"cod2_mp_toujane"_s, u"v1.2"_s};
    // b.jpg holds a valid PNG and is still skipped: the content has to be JPEG, not just the name.
    QTest::newRow("broken pictures are skipped, the rest is loaded")
        << QStringList{u"junk:a.jpg"_s, u"png:b.jpg"_s, u"empty:c.jpg"_s, u"good:d.jpg"_s} << QStringList{u"d"_s};
    QTest::newRow("no folder") << QStringList{} << QStringList{};
}

void MapPicturesTest::takesTheJpegFilesOfTheFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString folder = dir.path() + u"/mappic"_s;
    for (const QString& file : files)
        writeFile(folder, file);
    MapPictures pictures;
    pictures.loadFolders({folder.toStdString()});
    QCOMPARE(keys(pictures), expected);
}

// Both folders hold the same key in different colours, so the colour of the loaded picture tells
// which file won. nomap exists only in the shipped folder and must still appear, so the folders
// are merged file by file.
void MapPicturesTest::userPicturesWinOverShippedOnes()
{
    QTemporaryDir user;
    QTemporaryDir shipped;
    writeFile(user.path() + u"/mappic"_s, u"good:COD2_mp_toujane.jpg"_s, Qt::red);
    writeFile(shipped.path() + u"/mappic"_s, u"good:COD2_mp_toujane.jpg"_s, Qt::blue);
    writeFile(shipped.path() + u"/mappic"_s, u"good:nomap.jpg"_s, Qt::gray);

    MapPictures pictures;
    // load() is given the two base folders and finds the pictures in the mappic folder below each;
    // loadFolders() in the other tests takes the picture folders directly.
    pictures.load(korvix::DataFolder(user.path().toStdString(), shipped.path().toStdString()));
    QCOMPARE(keys(pictures), (QStringList{u"COD2_mp_toujane"_s, u"nomap"_s}));
    const QImage* toujane = pictures.pictureFor(u"COD2"_s, u"mp_toujane"_s);
    QVERIFY(toujane);
    // The stored tile is 166 by 102 pixels, so 80,50 lies near its middle, away from the edges.
    QVERIFY(near(toujane->pixelColor(80, 50), Qt::red));
    QVERIFY(near(pictures.pictureFor(u"COD2"_s, u"mp_carentan"_s)->pixelColor(80, 50), Qt::gray));
}

void MapPicturesTest::mapFindsItsPictureByExactKey_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("codVersion");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("expected"); // the key of the picture drawn, empty for none

    const QStringList all{u"good:COD2_mp_toujane.jpg"_s, u"good:cod2_mp_carentan.jpg"_s, u"good:COD1UO_mp_arnhem.jpg"_s,
                          u"good:nomap.jpg"_s};
    // The key is edition, underscore and map: COD2 and mp_toujane give COD2_mp_toujane. Without an
    // exact match the picture named nomap is used.
    QTest::newRow("own picture") << all << u"COD2"_s << u"mp_toujane"_s << u"COD2_mp_toujane"_s;
    QTest::newRow("edition in other case: nomap") << all << u"COD2"_s << u"mp_carentan"_s << u"nomap"_s;
    QTest::newRow("map in other case: nomap") << all << u"COD2"_s << u"MP_Toujane"_s << u"nomap"_s;
    QTest::newRow("other edition: nomap") << all << u"COD1"_s << u"mp_toujane"_s << u"nomap"_s;
    QTest::newRow("United Offensive") << all << u"COD1UO"_s << u"mp_arnhem"_s << u"COD1UO_mp_arnhem"_s;
    QTest::newRow("edition unknown yet") << all << QString() << u"mp_toujane"_s << u"nomap"_s;
    // With neither an own picture nor nomap in the folder, the lookup gives a null pointer.
    QTest::newRow("neither picture") << QStringList{u"good:COD2_mp_toujane.jpg"_s} << u"COD2"_s << u"mp_harbor"_s
                                     << QString();
}

void MapPicturesTest::mapFindsItsPictureByExactKey()
{
    QFETCH(QStringList, files);
    QFETCH(QString, codVersion);
    QFETCH(QString, map);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString& file : files)
        writeFile(dir.path(), file);
    MapPictures pictures;
    pictures.loadFolders({dir.path().toStdString()});
    const QImage* picture = pictures.pictureFor(codVersion, map);
    if (expected.isEmpty()) {
        QVERIFY(!picture);
        return;
    }
    const int index = pictures.indexOf(expected);
    QVERIFY(index >= 0);
    // Compares addresses: the store must hand out its own picture, and it must be the one stored
    // under the expected key.
    QCOMPARE(picture, &pictures.at(index).picture);
}

// One source is larger than a tile and one smaller; both must come out at exactly the tile size,
// although 1024 by 768 has a ratio of 1.33 and 166 by 102 one of about 1.63.
void MapPicturesTest::picturesAreKeptAtTileSize()
{
    QTemporaryDir dir;
    QImage large(1024, 768, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    QVERIFY(large.save(dir.path() + u"/COD1_mp_depot.jpg"_s, "JPG"));
    QImage small(32, 20, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QVERIFY(small.save(dir.path() + u"/COD1_mp_ship.jpg"_s, "JPG"));

    MapPictures pictures;
    pictures.loadFolders({dir.path().toStdString()});
    // The loop would pass on an empty store, so the count is checked first.
    QCOMPARE(pictures.size(), 2);
    for (int i = 0; i < pictures.size(); ++i)
        QCOMPARE(pictures.at(i).picture.size(), MapPictures::kPictureSize);
    QCOMPARE(MapPictures::kPictureSize, QSize(166, 102));
}

void MapPicturesTest::brokenPictureIsTraced()
{
    QTemporaryDir dir;
    writeFile(dir.path(), u"junk:COD2_mp_broken.jpg"_s);
    const QString traceFile = dir.path() + u"/trace.txt"_s;
    // The trace has to be open before the folder is loaded and is closed before the file is read
    // back. It lies in the picture folder itself, where its .txt suffix keeps it out of the store.
    QVERIFY(korvix::trace::open(traceFile.toStdString()));
    MapPictures pictures;
    pictures.loadFolders({dir.path().toStdString()});
    korvix::trace::close();
    QCOMPARE(pictures.size(), 0);
    QFile trace(traceFile);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(trace.readAll().contains("COD2_mp_broken.jpg"));
}

// QImage and QColor work without a GUI application, so a QCoreApplication is enough here. A test
// that used QPixmap or widgets would need QTEST_MAIN.
QTEST_GUILESS_MAIN(MapPicturesTest)
#include "MapPicturesTest.moc"
