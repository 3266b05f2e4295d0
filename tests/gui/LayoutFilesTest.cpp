#include "QuietPlatform.h"
#include "settings/IniFile.h"
#include "ui/widgets/DesignNames.h"
#include "storage/DataFolder.h"
#include "ui/main/AppServices.h"
#include "ui/main/LayoutFiles.h"
#include "ui/widgets/MessageBox.h"
#include "ui/main/MainWindow.h"

#include <QFile>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::string_view_literals;
using korvix::LayoutFiles;

namespace {

// The default makes a missing key appear as "(absent)", distinct from a key with an empty value.
QByteArray iniValue(const korvix::IniFile& ini, std::string_view section, std::string_view key)
{
    return QByteArray::fromStdString(ini.readString(section, key, "(absent)"));
}

} // namespace

namespace korvix {

// QCOMPARE finds this by argument-dependent lookup, which is why it stands in namespace korvix. It
// prints both positions when they differ. The string is allocated by QTest::toString and freed by
// QCOMPARE.
char* toString(const LayoutFiles::ObjectPositions& p)
{
    return QTest::toString(u"infogrid %1/%2, panel %3 %4, upper area %5, window %6x%7"_s.arg(p.infoGridColumn0)
                               .arg(p.infoGridColumn1)
                               .arg(p.infoPanelWidth)
                               .arg(p.infoPanelVisible ? u"shown"_s : u"hidden"_s)
                               .arg(p.upperAreaHeight)
                               .arg(p.formWidth)
                               .arg(p.formHeight));
}

} // namespace korvix

class LayoutFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutFiles();
    void storedColumnWidths();
    void savingKeepsGridsThatDoNotExist();
    void objectPositionsRoundTrip_data();
    void objectPositionsRoundTrip();
    void hiddenInfoPanelStaysHidden();
    void restoreMainWindowPosition_data();
    void restoreMainWindowPosition();
    void damagedFilesAreToldOnceAndNeverLostUnkept();
    void damagedConfigWithoutACopyIsNeverSavedOver();

private:
    void writeFile(const QString& name, const QByteArray& text);
    korvix::IniFile readFile(const QString& name) const;
    std::unique_ptr<korvix::MainWindow> newForm();
    // Looks in the current m_form, so after newForm() the pointer has to be fetched again.
    QSplitter* splitter(const QString& name) const { return korvix::findDesigned<QSplitter>(*m_form, name); }
    QWidget* infoPanel() const { return korvix::findDesigned<QWidget>(*m_form, u"Panel5"_s); }

    std::unique_ptr<QTemporaryDir> m_homeDir;
    std::unique_ptr<QTemporaryDir> m_dataDir;
    // Declared before m_form, which holds on to the services: members are destroyed in reverse
    // order.
    std::unique_ptr<korvix::AppServices> m_services;
    std::unique_ptr<korvix::MainWindow> m_form;
    std::unique_ptr<LayoutFiles> m_layout;
};

void LayoutFilesTest::initTestCase()
{
    m_homeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_homeDir->isValid());
    qputenv("XDG_CONFIG_HOME", m_homeDir->filePath(u"config"_s).toLocal8Bit());
    qputenv("WINEPREFIX", m_homeDir->filePath(u"wine"_s).toLocal8Bit());
    korvix::MessageBox::setTestMode(true);
    quietenPlatformMessages();
}

void LayoutFilesTest::init()
{
    m_dataDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataDir->isValid());
    const std::filesystem::path dir = m_dataDir->path().toStdString();
    // Both folders are the temporary one, so no shipped file can supply values. The services are
    // not started here, because some tests must write config.cfg before that.
    m_services = std::make_unique<korvix::AppServices>(korvix::DataFolder(dir, dir));
    // New for each test, so notices from an earlier test are not carried over.
    m_layout = std::make_unique<LayoutFiles>(dir);
    m_form = newForm();
}

void LayoutFilesTest::cleanup()
{
    // The window goes before the services it was built with, and the folder last.
    m_form.reset();
    m_services.reset();
    m_dataDir.reset();
}

std::unique_ptr<korvix::MainWindow> LayoutFilesTest::newForm()
{
    return std::make_unique<korvix::MainWindow>(*m_services);
}

void LayoutFilesTest::writeFile(const QString& name, const QByteArray& text)
{
    // Opening for writing empties an existing file. The text is on disk once the QFile is
    // destroyed at the end of the function, before a test loads it.
    QFile file(m_dataDir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

korvix::IniFile LayoutFilesTest::readFile(const QString& name) const
{
    korvix::IniFile ini;
    // The result is not looked at; a file that could not be read shows itself in the comparisons
    // that follow.
    ini.load(m_dataDir->filePath(name).toStdString());
    return ini;
}

void LayoutFilesTest::damagedFilesAreToldOnceAndNeverLostUnkept()
{
    // The control bytes are what marks the text as damaged, although the section and its key could
    // still be read.
    const QByteArray damaged("[servergrid]\x01\x02\r\n1=250\r\n");
    writeFile(u"objectpos.cfg"_s, damaged);
    writeFile(u"colwidths.cfg"_s, damaged);
    // No copy of colwidths.cfg can be kept: the place for it is taken by a link that leads nowhere.
    std::filesystem::create_symlink("colwidths.cfg.damaged",
                                    m_dataDir->filePath(u"colwidths.cfg.damaged"_s).toStdString());
    m_layout->loadObjectPositions(*m_form);
    // Damage is no error of the load: it succeeds and leaves a notice instead.
    QVERIFY(m_layout->loadColumnWidths(LayoutFiles::findGrids()));
    const auto notices = m_layout->takeNotices();
    // One notice for each file, in the order of loading. The first names the copy that was kept,
    // the second says that the file will not be saved over.
    QCOMPARE(notices.size(), std::size_t(2));
    QVERIFY2(notices[0].find("objectpos.cfg.damaged") != std::string::npos, notices[0].c_str());
    QVERIFY2(notices[1].find("not saved over") != std::string::npos, notices[1].c_str());

    // Saved at the end: the kept copy lets objectpos.cfg be written anew; colwidths.cfg stays.
    QVERIFY(m_layout->saveObjectPositions(*m_form));
    // Reports success although the file is deliberately left as it is; the next lines compare its
    // bytes.
    QVERIFY(m_layout->saveColumnWidths(LayoutFiles::findGrids()));
    QFile widths(m_dataDir->filePath(u"colwidths.cfg"_s));
    QVERIFY(widths.open(QIODevice::ReadOnly));
    QCOMPARE(widths.readAll(), damaged);
    // A width above 0 can only come from the new save, since the damaged text has no form1
    // section.
    QCOMPARE(readFile(u"objectpos.cfg"_s).readInteger("form1", "width", 0) > 0, true);
    QVERIFY2(m_layout->takeNotices().empty(), "each file is told once");
}

void LayoutFilesTest::defaultsWithoutFiles()
{
    m_layout->loadObjectPositions(*m_form);
    const auto loaded = m_layout->loadColumnWidths(LayoutFiles::findGrids());
    QVERIFY2(loaded, loaded.error().c_str());
    m_form->show();
    // Sizes of panels and splitters are final only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    // Starts at 1, as column 0 has a fixed width and is not stored.
    for (int column = 1; column <= 6; ++column)
        QCOMPARE(m_form->servergrid()->columnWidth(column), 100);
    QCOMPARE(infoPanel()->width(), 300);
    QVERIFY(m_form->isInfoPanelVisible());
    // Splitter2 divides the window vertically and its first size is the height of the upper area.
    // value(0) gives 0 rather than failing if the list is empty.
    QCOMPARE(splitter(u"Splitter2"_s)->sizes().value(0), 209);
    QCOMPARE(m_form->infogrid()->columnWidth(0), 100);
    QCOMPARE(m_form->infogrid()->columnWidth(1), 500);
    QCOMPARE(m_form->size(), QSize(789, 569));

    // The first start writes every key, also of the grids that do not exist yet; the icon column of
    // the mod grids keeps its 16 pixels and is written so.
    QVERIFY(QFile::exists(m_dataDir->filePath(u"colwidths.cfg"_s)));
    const korvix::IniFile widths = readFile(u"colwidths.cfg"_s);
    int keys = 0;
    for (const auto& grid : LayoutFiles::kGrids) {
        // An exact count, so surplus keys are noticed too: servergrid has columns 1 to 6, hence 6
        // - 1 + 1 = 6 keys.
        QCOMPARE(widths.keys(grid.section).size(), std::size_t(grid.lastColumn - grid.firstColumn + 1));
        for (int column = grid.firstColumn; column <= grid.lastColumn; ++column, ++keys) {
            const bool icon = column == 0 && (grid.section == "modvars"sv || grid.section == "modexec"sv);
            QCOMPARE(iniValue(widths, grid.section, std::to_string(column)), QByteArray(icon ? "16" : "100"));
        }
    }
    // The six grids have 34 keys together. This fails if a grid is added to kGrids or its column
    // range changes.
    QCOMPARE(keys, 6 + 8 + 3 + 10 + 4 + 3);
    QVERIFY(!widths.hasKey("servergrid", "0"));
}

void LayoutFilesTest::storedColumnWidths()
{
    // Covers a valid width, one that is not a number, missing keys, and a grid that has no window
    // yet.
    writeFile(u"colwidths.cfg"_s, "[servergrid]\n1=150\n2=abc\n6=44\n[masterserver]\n5=33\n");
    QVERIFY(m_layout->loadColumnWidths(LayoutFiles::findGrids()));

    // Column 0 keeps its fixed 36 pixels. "abc" in column 2 and the missing columns 3 to 5 become
    // 100.
    const QList<int> expected{36, 150, 100, 100, 100, 100, 44};
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(m_form->servergrid()->columnWidth(column), expected.at(column));

    // Loading has already rewritten the file: 2=abc is now 2=100, and masterserver got its missing
    // key 4 while its 33 stayed.
    const korvix::IniFile widths = readFile(u"colwidths.cfg"_s);
    QCOMPARE(iniValue(widths, "servergrid", "1"), QByteArray("150"));
    QCOMPARE(iniValue(widths, "servergrid", "2"), QByteArray("100"));
    QCOMPARE(iniValue(widths, "servergrid", "6"), QByteArray("44"));
    QCOMPARE(iniValue(widths, "masterserver", "5"), QByteArray("33"));
    QCOMPARE(iniValue(widths, "masterserver", "4"), QByteArray("100"));
}

void LayoutFilesTest::savingKeepsGridsThatDoNotExist()
{
    writeFile(u"colwidths.cfg"_s, "[masterserver]\n5=33\n[modexec]\n2=250\n[playergrid]\n7=61\n");
    // A grid that exists now, with fewer columns than the file keeps.
    QTableView modvars;
    modvars.setObjectName(u"modvars"_s);
    // Two columns only, while the file holds keys up to 3 for this grid. The view is the parent of
    // the model and deletes it.
    modvars.setModel(new QStandardItemModel(0, 2, &modvars));
    // Contains the grids that exist now: servergrid belongs to the window from init(),
    // masterserver does not exist yet.
    LayoutFiles::Grids grids = LayoutFiles::findGrids();
    QVERIFY(grids.contains("servergrid"));
    QVERIFY(!grids.contains("masterserver"));
    grids["modvars"] = &modvars;
    QVERIFY(m_layout->loadColumnWidths(grids));

    // Changed after loading, so 222 and 77 can reach the file only through the save.
    m_form->servergrid()->setColumnWidth(3, 222);
    modvars.setColumnWidth(1, 77);
    const auto saved = m_layout->saveColumnWidths(grids);
    QVERIFY2(saved, saved.error().c_str());

    const korvix::IniFile widths = readFile(u"colwidths.cfg"_s);
    QCOMPARE(iniValue(widths, "servergrid", "3"), QByteArray("222"));
    QCOMPARE(iniValue(widths, "servergrid", "4"), QByteArray("100"));
    QCOMPARE(iniValue(widths, "modvars", "1"), QByteArray("77"));
    // The view has no column 3, so its width must come from what the file already held.
    QCOMPARE(iniValue(widths, "modvars", "3"), QByteArray("100"));
    // Grids without a view keep their stored widths, here 33, 250 and 61, and are not set back to
    // 100.
    QCOMPARE(iniValue(widths, "masterserver", "5"), QByteArray("33"));
    QCOMPARE(iniValue(widths, "modexec", "2"), QByteArray("250"));
    QCOMPARE(iniValue(widths, "playergrid", "7"), QByteArray("61"));
    QCOMPARE(iniValue(widths, "playergrid", "0"), QByteArray("100"));
}

void LayoutFilesTest::objectPositionsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QByteArray>("expected");

    // Used as input and as expected output, so these rows demand that nothing changes. hv/left is
    // the width of the info panel.
    const QByteArray custom = "[infogrid]\ncol0=80\ncol1=320\n[hv]\nleft=250\n[panel3]\nheight=180\n"
                              "[panel5]\nVisible=1\n[form1]\nheight=600\nwidth=900\n";
    // The window never appears, so its real sizes are not laid out; the loaded values must be
    // saved all the same.
    QTest::newRow("custom, not shown") << custom << false << custom;
    QTest::newRow("custom, shown") << custom << true << custom;
    QTest::newRow("no file") << QByteArray() << true
                             << QByteArray("[infogrid]\ncol0=100\ncol1=500\n[hv]\nleft=300\n[panel3]\nheight=209\n"
                                           "[panel5]\nVisible=1\n[form1]\nheight=569\nwidth=789\n");
    // The file has only two keys. The panel width of 260 is kept although the panel is hidden, and
    // the rest is filled with defaults.
    QTest::newRow("panel hidden") << QByteArray("[hv]\nleft=260\n[panel5]\nVisible=0\n") << true
                                  << QByteArray("[infogrid]\ncol0=100\ncol1=500\n[hv]\nleft=260\n[panel3]\n"
                                                "height=209\n[panel5]\nVisible=0\n[form1]\nheight=569\nwidth=789\n");
    // Each unreadable value falls back to its own default: "wide" to 300, "yes" to 1 and the empty
    // width to 789.
    QTest::newRow("not numbers") << QByteArray("[hv]\nleft=wide\n[panel5]\nVisible=yes\n[form1]\nwidth=\n") << false
                                 << QByteArray("[infogrid]\ncol0=100\ncol1=500\n[hv]\nleft=300\n[panel3]\n"
                                               "height=209\n[panel5]\nVisible=1\n[form1]\nheight=569\nwidth=789\n");
}

void LayoutFilesTest::objectPositionsRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, shown);
    QFETCH(QByteArray, expected);
    // An empty text stands for no file at all, not for an empty file.
    if (!file.isEmpty())
        writeFile(u"objectpos.cfg"_s, file);

    m_layout->loadObjectPositions(*m_form);
    korvix::IniFile expectedIni;
    expectedIni.loadText(expected.toStdString());
    // The expected text goes through the program's own reader, which yields numbers to compare
    // with the window.
    const LayoutFiles::ObjectPositions positions = LayoutFiles::readObjectPositions(expectedIni);
    if (shown) {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(m_form->size(), QSize(positions.formWidth, positions.formHeight));
        QCOMPARE(m_form->infogrid()->columnWidth(0), positions.infoGridColumn0);
        QCOMPARE(m_form->infogrid()->columnWidth(1), positions.infoGridColumn1);
        QCOMPARE(splitter(u"Splitter2"_s)->sizes().value(0), positions.upperAreaHeight);
        QCOMPARE(infoPanel()->isVisible(), positions.infoPanelVisible);
        // handle(1) is the bar between the two panes. It has to disappear with the panel, or an
        // empty grip would remain.
        QCOMPARE(splitter(u"Splitter1"_s)->handle(1)->isVisible(), positions.infoPanelVisible);
        // A hidden panel gets no space in the layout, so its own width says nothing.
        if (positions.infoPanelVisible)
            QCOMPARE(infoPanel()->width(), positions.infoPanelWidth);
    }
    // Holds for windows not shown as well, where the values must be the loaded ones.
    QCOMPARE(LayoutFiles::currentObjectPositions(*m_form), positions);

    const auto written = m_layout->saveObjectPositions(*m_form);
    QVERIFY2(written, written.error().c_str());
    const korvix::IniFile saved = readFile(u"objectpos.cfg"_s);
    // Walks over the expected keys only; further keys in the saved file are not an error.
    for (const std::string& section : expectedIni.sections())
        for (const std::string& key : expectedIni.keys(section))
            QCOMPARE(iniValue(saved, section, key), iniValue(expectedIni, section, key));
}

void LayoutFilesTest::hiddenInfoPanelStaysHidden()
{
    m_layout->loadObjectPositions(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->isInfoPanelVisible());
    QSplitter* infoSplitter = splitter(u"Splitter1"_s);
    const int total = infoSplitter->sizes().value(0) + infoSplitter->sizes().value(1);
    // The two sizes add up to the space there is, so Qt does not have to scale them and the panel
    // gets exactly 240.
    infoSplitter->setSizes({total - 240, 240});
    // The new size may arrive only after events have been processed, so the check is repeated
    // until it fits.
    QTRY_COMPARE(infoPanel()->width(), 240);
    auto* toggle = korvix::findDesigned<QToolButton>(*m_form, u"Image2"_s);
    QVERIFY(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!infoPanel()->isVisible());
    m_form->close();
    // Saved with the panel hidden and the window closed, so 240 must be the remembered width, not
    // one measured now.
    QVERIFY(m_layout->saveObjectPositions(*m_form));
    const korvix::IniFile saved = readFile(u"objectpos.cfg"_s);
    QCOMPARE(iniValue(saved, "panel5", "Visible"), QByteArray("0"));
    QCOMPARE(iniValue(saved, "hv", "left"), QByteArray("240"));

    // The old window is destroyed here, and infoSplitter and toggle with it; below, both are
    // looked up anew.
    m_form = newForm();
    m_layout->loadObjectPositions(*m_form);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(!m_form->isInfoPanelVisible());
    QVERIFY(!infoPanel()->isVisible());
    QVERIFY(!splitter(u"Splitter1"_s)->handle(1)->isVisible());

    // Shown again, the panel has the width it had before it was hidden.
    QTest::mouseClick(korvix::findDesigned<QToolButton>(*m_form, u"Image2"_s), Qt::LeftButton);
    QVERIFY(infoPanel()->isVisible());
    QTRY_VERIFY(splitter(u"Splitter1"_s)->handle(1)->isVisible());
    QTRY_COMPARE(infoPanel()->width(), 240);
}

void LayoutFilesTest::restoreMainWindowPosition_data()
{
    QTest::addColumn<bool>("savePosition");
    QTest::addColumn<QByteArray>("formpos");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("maximized");
    // Where the window ends: the stored place, kept within the screen.
    QTest::addColumn<QPoint>("place");

    const QPoint stored(40, 30);
    QTest::newRow("stored place") << true << QByteArray("left=40\ntop=30\nmaximized=0\n") << true << false << stored;
    QTest::newRow("maximised") << true << QByteArray("left=40\ntop=30\nmaximized=1\n") << true << true << stored;
    QTest::newRow("no place stored") << true << QByteArray() << false << false << QPoint();
    QTest::newRow("saving off") << false << QByteArray("left=40\ntop=30\nmaximized=1\n") << false << false << QPoint();
    QTest::newRow("above and left of the screen")
        << true << QByteArray("left=-300\ntop=-200\nmaximized=0\n") << true << false << QPoint(0, 0);
}

void LayoutFilesTest::restoreMainWindowPosition()
{
    QFETCH(bool, savePosition);
    QFETCH(QByteArray, formpos);
    QFETCH(bool, moves);
    QFETCH(bool, maximized);
    QFETCH(QPoint, place);

    writeFile(u"config.cfg"_s,
              QByteArray("[save]\nwindowpos=") + (savePosition ? "1" : "0") + "\n[formpos]\n" + formpos);
    m_services->start();
    const QPoint stored(m_services->config.readInteger("formpos", "left", 0),
                        m_services->config.readInteger("formpos", "top", 0));
    QFile::remove(m_dataDir->filePath(u"config.cfg"_s));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QPoint before = m_form->pos();

    LayoutFiles::restoreMainWindowPosition(*m_form, *m_services);

    QCOMPARE(m_form->windowState().testFlag(Qt::WindowMaximized), maximized);
    if (moves && !maximized) {
        QTRY_COMPARE(m_form->pos(), place);
        QVERIFY(m_form->screen()->availableGeometry().contains(m_form->frameGeometry()));
    }
    if (!moves)
        QCOMPARE(m_form->pos(), before);
    // config.cfg is saved with the place written back only when the place was restored.
    QCOMPARE(QFile::exists(m_dataDir->filePath(u"config.cfg"_s)), savePosition);
    if (savePosition) {
        const korvix::IniFile config = readFile(u"config.cfg"_s);
        const QPoint expected = moves ? stored : before;
        QCOMPARE(iniValue(config, "formpos", "left"), QByteArray::number(expected.x()));
        QCOMPARE(iniValue(config, "formpos", "top"), QByteArray::number(expected.y()));
    }
}

// config.cfg is written at start, by the window's place and at the end: none of them may replace a
// damaged file of which no copy could be kept.
void LayoutFilesTest::damagedConfigWithoutACopyIsNeverSavedOver()
{
    // Contains a real setting as well, which would be lost if the file were replaced.
    const QByteArray damaged("[CodExePath]\x01\x02\r\n5=/games/cod\r\n");
    writeFile(u"config.cfg"_s, damaged);
    std::filesystem::create_symlink("config.cfg.damaged", m_dataDir->filePath(u"config.cfg.damaged"_s).toStdString());
    const auto messages = m_services->start();
    // Exactly one message, which must say that the file will not be saved over.
    QCOMPARE(messages.size(), std::size_t(1));
    QVERIFY2(messages[0].find("not saved over") != std::string::npos, messages[0].c_str());
    LayoutFiles::restoreMainWindowPosition(*m_form, *m_services);
    // The last of the three occasions to write. It may leave the file alone without naming it
    // again, as start() has already told of it.
    const auto atEnd = m_services->finish({10, 20, false});
    for (const auto& message : atEnd)
        QVERIFY2(message.find("config.cfg") == std::string::npos, message.c_str());
    QFile config(m_dataDir->filePath(u"config.cfg"_s));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite with the same settings would fail.
    QCOMPARE(config.readAll(), damaged);
}

// Runs the private slots in the order of their declaration. Those ending in _data only supply rows
// for the test of the same name.
QTEST_MAIN(LayoutFilesTest)
#include "LayoutFilesTest.moc"
