#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"
#include "settings/WineRegistry.h"
#include "storage/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace korvix;
using korvix::test::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path kWineFixtures = fs::path(KORVIX2_FIXTURES_DIR) / "wine";

const std::string kFirstStartFile = "[CodExePath]\n"
                                    "5=\n"
                                    "21=\n"
                                    "6=\n"
                                    "22=\n"
                                    "115=\n"
                                    "117=\n"
                                    "118=\n"
                                    "\n"
                                    "[Join]\n"
                                    "noop=0\n"
                                    "min=1\n"
                                    "quit=0\n"
                                    "\n"
                                    "[refresh]\n"
                                    "all=1\n"
                                    "one=0\n"
                                    "2=0\n"
                                    "\n"
                                    "[fade]\n"
                                    "fade=1\n"
                                    "\n"
                                    "[hide]\n"
                                    "tray=0\n"
                                    "\n"
                                    "[save]\n"
                                    "windowpos=1\n"
                                    "\n"
                                    "[table]\n"
                                    "colors=1\n"
                                    "\n"
                                    "[Start]\n"
                                    "param=+exec config.cfg\n"
                                    "command=\n"
                                    "wine=wine\n"
                                    "\n"
                                    "[History]\n"
                                    "days=90\n";

IniFile iniFrom(std::string_view text)
{
    IniFile ini;
    ini.loadText(text);
    return ini;
}

// Takes the IniFile by non-const reference because loadSettings writes into it, and many callers
// check the text afterwards. The default registry argument holds no paths, so rows without a path
// in the file stay empty.
ProgramSettings loadedFrom(IniFile& ini, const RegistryDefaults& registry = {})
{
    ProgramSettings settings;
    settings.loadSettings(ini, registry);
    return settings;
}

// "noop=1 min=0 quit=0": the section's keys and values in file order.
std::string keyLine(const IniFile& ini, std::string_view section)
{
    std::string line;
    // An absent section gives an empty line. A listed key whose value cannot be found would show
    // as "?", so a mismatch between keys() and value() fails the comparison instead of passing
    // unseen.
    for (const auto& key : ini.keys(section))
        line += (line.empty() ? "" : " ") + key + "=" + ini.value(section, key).value_or("?");
    return line;
}

// A Wine prefix in a temporary folder: the fixture system.reg, drive C: as dosdevices/c: -> ../drive_c.
class FakeWinePrefix
{
public:
    // The flags leave out one part each: the registry file, or the link for drive C:. The folder
    // drive_c itself is made in every variant, so driveC() and addFile() work even when the prefix
    // has no usable drive letter.
    explicit FakeWinePrefix(bool withRegistry = true, bool withDriveC = true)
    {
        if (withRegistry)
            fs::copy_file(kWineFixtures / "system.reg", m_dir / "system.reg");
        fs::create_directories(m_dir / "drive_c");
        fs::create_directories(m_dir / "dosdevices");
        // The link target is relative to the dosdevices folder that holds the link, so
        // "../drive_c" reaches the sibling folder wherever the temporary folder lies.
        if (withDriveC)
            fs::create_directory_symlink("../drive_c", m_dir / "dosdevices" / "c:");
    }

    const fs::path& path() const { return m_dir.path(); }
    // Resolved to its canonical form because tests compare these paths for equality with results
    // that went through the drive link. The folder must exist for canonical to succeed, which the
    // constructor ensures.
    fs::path driveC() const { return fs::canonical(m_dir / "drive_c"); }

    // A file below drive_c, e.g. "Games/Call of Duty/CoDMP.exe"; returns its path on this system.
    fs::path addFile(const fs::path& relative) const
    {
        const fs::path file = driveC() / relative;
        fs::create_directories(file.parent_path());
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot
        // be used in a function that returns a path.
        EXPECT_TRUE(files::writeAtomically(file, "MZ"));
        return file;
    }

private:
    TempDir m_dir;
};

// ---------------------------------------------------------------- IniFile

TEST(IniFileTest, NamesIgnoreCaseAndBytesStayUnconverted)
{
    // In Windows-1252 the bytes E9, 80 and 9F are three printable characters, but here they are
    // not valid UTF-8. A conversion on the way in or out would change them and fail the
    // comparison.
    const std::string nameWithCp1252 = "Jos\xE9 \x80 \x9F";
    IniFile ini = iniFrom("[START]\nParam=+set name " + nameWithCp1252 + "\n[join]\nNOOP = 1 \n");

    EXPECT_EQ(ini.readString("start", "PARAM", "-"), "+set name " + nameWithCp1252);
    EXPECT_EQ(ini.readInteger("Join", "noop", 7), 1) << "blanks around names and values do not count";
    EXPECT_TRUE(ini.hasKey("JOIN", "Noop"));
    EXPECT_FALSE(ini.hasKey("Join", "min"));

    ini.writeString("Start", "param", "changed");
    ini.writeBool("JOIN", "noop", false);
    // Writing a value also tidies its line: "NOOP = 1 " becomes "NOOP=0" without the blanks. A
    // blank line is put between the two sections although the input had none.
    EXPECT_EQ(ini.text(), "[START]\nParam=changed\n\n[join]\nNOOP=0\n")
        << "a known section or key keeps the spelling of the file";
}

TEST(IniFileTest, StringsFallBackOnlyWhenTheKeyIsAbsent)
{
    // The key is there with nothing after the equals sign. That counts as a value, so a user's
    // cleared command stays cleared; the default applies only when the key or its whole section is
    // missing.
    const IniFile ini = iniFrom("[Start]\ncommand=\n");
    EXPECT_EQ(ini.readString("Start", "command", "default"), "");
    EXPECT_EQ(ini.readString("Start", "param", "default"), "default");
    EXPECT_EQ(ini.readString("Other", "command", "default"), "default");
    EXPECT_FALSE(ini.value("Start", "param").has_value());
}

TEST(IniFileTest, IntegersAndBooleansTakeTheDefaultForAnythingButANumber)
{
    struct Case
    {
        const char* value;
        std::optional<int> number; // nullopt: not a number
    };
    // The whole value must be one decimal number that fits a 32-bit int, apart from blanks around
    // it. 2147483647 is accepted and 2147483648, one more, is refused instead of wrapping. "1x" is
    // not read as 1, and "- 1" fails because the sign stands apart. The smallest int is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {"1", 1},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"  12  ", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"", {}},
        {"abc", {}},
        {"1x", {}},
        {"1.5", {}},
        {"0x10", {}},
        {"- 1", {}},
        {"true", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        const IniFile ini = iniFrom(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.readOptionalInteger("s", "k"), c.number);
        EXPECT_EQ(ini.readInteger("s", "k", 42), c.number.value_or(42));
        for (bool fallback : {false, true}) {
            // Any number other than 0 is true, so "-3" and "12" are true as well. Running both
            // fallbacks shows that a non-number really yields the caller's default and not a fixed
            // answer.
            const bool expected = c.number ? *c.number != 0 : fallback;
            EXPECT_EQ(ini.readBool("s", "k", fallback), expected) << "default " << fallback;
        }
    }
    // An object that never loaded anything behaves like a file without the key: the typed readers
    // give the default, and the optional reader gives nothing.
    const IniFile empty;
    EXPECT_EQ(empty.readInteger("s", "k", -9), -9);
    EXPECT_TRUE(empty.readBool("s", "k", true));
    EXPECT_FALSE(empty.readOptionalBool("s", "k").has_value());
}

TEST(IniFileTest, KeepsFileOrderAndAppendsInOrderOfFirstWrite)
{
    // The input has comments before and between the sections, and its sections are not in
    // alphabetical order, so sorting or dropping comment lines would show in the text.
    IniFile ini = iniFrom("; written by hand\n\n[b]\nz=1\ny=2\n\n; about a\n[a]\nx=3\n");
    ini.writeString("new2", "k", "1");
    ini.writeString("a", "w", "4");
    ini.writeString("new1", "k", "2");
    ini.writeString("b", "z", "5");
    // Existing sections keep their places, and new ones follow by first write: "new2" was written
    // before "new1", so it stays ahead. The write to [a] between those two does not move that
    // section.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"b", "a", "new2", "new1"}));
    EXPECT_EQ(ini.keys("a"), (std::vector<std::string>{"x", "w"}));
    // "w=4" lands right after the last key of [a], before the blank line that separates the next
    // section. The comment above [a] stays attached to it.
    EXPECT_EQ(ini.text(), "; written by hand\n\n"
                          "[b]\nz=5\ny=2\n\n"
                          "; about a\n[a]\nx=3\nw=4\n\n"
                          "[new2]\nk=1\n\n"
                          "[new1]\nk=2\n");
}

TEST(IniFileTest, TheFirstOfRepeatedKeysIsReadAndAWriteReplacesThemAll)
{
    // The two keys differ only in case, so they count as the same key. Reading takes the first,
    // "fade=0". The write keeps the place and spelling of that first line and removes "FADE=1",
    // while the unrelated key stays.
    IniFile ini = iniFrom("[fade]\nfade=0\nFADE=1\nother=x\n");
    EXPECT_FALSE(ini.readBool("fade", "fade", true));
    ini.writeBool("fade", "Fade", true);
    EXPECT_EQ(ini.text(), "[fade]\nfade=1\nother=x\n");
}

TEST(IniFileTest, LineBreaksInAValueCannotSplitTheFile)
{
    IniFile ini;
    ini.writeString("Start", "command", "run.sh\n[Join]\r\nquit=1");
    // Every CR or LF in the value becomes one space, so the pair "\r\n" leaves two blanks before
    // "quit". Written as they are, the breaks would make "[Join]" a real section on the next load
    // and its "quit=1" a real setting.
    EXPECT_EQ(ini.text(), "[Start]\ncommand=run.sh [Join]  quit=1\n");
    const IniFile again = iniFrom(ini.text());
    EXPECT_FALSE(again.hasKey("Join", "quit"));
}

TEST(IniFileTest, LoadTellsMissingUnreadableAndDamagedFilesApart)
{
    TempDir dir;
    // Filled beforehand so that an empty section list after load proves that the old contents were
    // dropped, not merely that nothing was added.
    IniFile ini = iniFrom("[left]\nover=1\n");

    auto result = ini.load(dir / "config.cfg");
    EXPECT_EQ(result.state, IniFile::LoadState::Missing);
    EXPECT_TRUE(ini.sections().empty()) << "a load replaces earlier contents";

    // A folder under the file's name exists but cannot be read as a file. This gives the
    // unreadable state without relying on permissions, which would not stop a test run as root.
    fs::create_directory(dir / "folder.cfg");
    // The previous load emptied the object, so it is filled again before the next failing load.
    ini = iniFrom("[left]\nover=1\n");
    result = ini.load(dir / "folder.cfg");
    EXPECT_EQ(result.state, IniFile::LoadState::Unreadable);
    EXPECT_NE(result.error.find("folder.cfg"), std::string::npos);
    EXPECT_TRUE(ini.sections().empty());

    ASSERT_TRUE(files::writeAtomically(dir / "good.cfg", "[Join]\nnoop=1\n"));
    result = ini.load(dir / "good.cfg");
    EXPECT_EQ(result.state, IniFile::LoadState::Loaded);
    EXPECT_TRUE(ini.readBool("Join", "noop", false));
}

TEST(IniFileTest, ADamagedFileIsKeptBeforeItCanBeOverwritten)
{
    TempDir dir;
    const auto path = dir / "config.cfg";
    // A readable section header and a key sit among the control bytes. A lenient parser would pick
    // them up, so the empty section list below shows that the file is refused as a whole.
    const std::string garbage =
        test::bytes({0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, '[', 'f', 'a', 'd', 'e', ']', '\n', 'f', '=', '0', 0x1B});
    ASSERT_TRUE(files::writeAtomically(path, garbage));

    IniFile ini;
    const auto result = ini.load(path);
    EXPECT_EQ(result.state, IniFile::LoadState::Damaged);
    // Must hold before the optional is dereferenced on the next line; ASSERT ends the test here if
    // load made no copy.
    ASSERT_TRUE(result.damagedCopy.has_value());
    EXPECT_EQ(*result.damagedCopy, dir / "config.cfg.damaged");
    EXPECT_TRUE(ini.sections().empty()) << "nothing of a damaged file is taken";

    ini.writeBool("fade", "fade", true);
    // The save goes to the path that held the damaged bytes. They survive only because load had
    // already put them into the ".damaged" copy, so that copy must be made while loading and not
    // left to a later step.
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(files::readAll(path), "[fade]\nfade=1\n");
    EXPECT_EQ(files::readAll(dir / "config.cfg.damaged"), garbage);

    // Tabs, line ends and bytes above 7F are ordinary content here, even FF FE at the start.
    // Control bytes such as 00, 01 and 1A mark a file as damaged.
    for (const char* text : {"[a]\nb=c\n", "tab\tand\r\nCRLF=1\r\n", "\xFF\xFE[x]\n"})
        EXPECT_FALSE(IniFile::looksDamaged(text)) << text;
    // The length 3 is given because a string built from a plain literal would stop at the zero
    // byte and leave only "a=", which would not test the zero at all.
    for (const std::string& text : {std::string("a=\0", 3), std::string("a=\x01"), std::string("\x1A")})
        EXPECT_TRUE(IniFile::looksDamaged(text));
}

TEST(IniFileTest, SaveReplacesTheFileOrSaysWhyNot)
{
    TempDir dir;
    IniFile ini = iniFrom("[a]\nb=1\n");
    // The old file has 5000 bytes and the new text 8. If save wrote over the old bytes without
    // replacing the file, a long tail of "x" would remain and the comparison would fail.
    ASSERT_TRUE(files::writeAtomically(dir / "config.cfg", std::string(5000, 'x')));
    ASSERT_TRUE(ini.save(dir / "config.cfg"));
    EXPECT_EQ(files::readAll(dir / "config.cfg"), "[a]\nb=1\n");

    // The parent folder does not exist. Save does not create it, but returns an error that names
    // the path.
    const auto saved = ini.save(dir / "missing" / "config.cfg");
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.error().find("missing"), std::string::npos);
}

// ---------------------------------------------------------------- ProgramSettings

TEST(ProgramSettingsTest, FirstStartWithoutFileOrRegistryWritesEveryDefault)
{
    TempDir dir;
    IniFile ini;
    // A missing file is the normal first start, not a failure: the IniFile is left empty, and
    // loading the settings from it then fills in the defaults.
    ASSERT_EQ(ini.load(dir / "config.cfg").state, IniFile::LoadState::Missing);
    const ProgramSettings settings = loadedFrom(ini);

    for (std::size_t row = 0; row < ProgramSettings::kGameRowCount; ++row)
        EXPECT_EQ(settings.exePaths[row], "") << "row " << row;
    EXPECT_EQ(settings.startParams, "+exec config.cfg");
    EXPECT_EQ(settings.joinCommand, "");
    EXPECT_EQ(settings.joinAction, JoinAction::minimise);
    EXPECT_EQ(settings.pollPolicy, PollPolicy::AllVisible);
    EXPECT_TRUE(settings.fadeIn);
    EXPECT_FALSE(settings.trayOnMinimise);
    EXPECT_TRUE(settings.saveWindowPos);
    EXPECT_TRUE(settings.colouredNames);
    EXPECT_EQ(settings.languageIndex, 0);
    // These are optionals, so the test is whether a value is present. A stored 0 or false would
    // count as present and fail here.
    EXPECT_FALSE(settings.windowPosition.left || settings.windowPosition.top || settings.windowPosition.maximized);

    ASSERT_TRUE(ini.save(dir / "config.cfg"));
    // Loading alone has put every default into the IniFile, so saving before saveSettings has run
    // already gives the complete first-start file.
    EXPECT_EQ(files::readAll(dir / "config.cfg"), kFirstStartFile);

    // The first exit adds the window's place and the language.
    settings.saveSettings(ini, WindowPlacement{120, -8, false});
    // The text written earlier is unchanged and the two new sections are appended, because the
    // settings still equal what was loaded. The top of -8 shows that negative positions are stored
    // as they are.
    EXPECT_EQ(ini.text(), kFirstStartFile + "\n[formpos]\nleft=120\ntop=-8\nmaximized=0\n\n[LNG]\nindex=0\n");

    // A second start reads back what the first one wrote and changes nothing.
    IniFile second = iniFrom(ini.text());
    const ProgramSettings again = loadedFrom(second);
    // Loading is idempotent: with each key already present and well formed, it adds and rewrites
    // nothing.
    EXPECT_EQ(second.text(), ini.text());
    EXPECT_EQ(again.windowPosition.left, 120);
    EXPECT_EQ(again.windowPosition.top, -8);
    // Comparing an optional with false holds only if it contains false, so this also proves that
    // the key was read and is no longer absent.
    EXPECT_EQ(again.windowPosition.maximized, false);
}

TEST(ProgramSettingsTest, GameVersionRowsFollowTheProtocolNumbers)
{
    struct Row
    {
        int protocol;
        const char* label;
        const char* version;
    };
    // The order is part of the contract: the index in this table is the row in kGameVersions and
    // in exePaths. It is not ascending by protocol, since 21 comes before 6, so sorting the table
    // would attach paths to the wrong games.
    const Row rows[] = {{5, "COD1(5)", "1.4"},       {21, "COD1:UO(21)", "1.41"}, {6, "COD1(6)", "1.5"},
                        {22, "COD1:UO(22)", "1.51"}, {115, "COD2(115)", "1.0"},   {117, "COD2(117)", "1.2"},
                        {118, "COD2(118)", "1.3"}};
    // Stops the test before the loops index kGameVersions with rows it may not have.
    ASSERT_EQ(std::size(rows), kGameVersions.size());

    ProgramSettings settings;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(kGameVersions[i].protocol, rows[i].protocol);
        EXPECT_EQ(kGameVersions[i].label, rows[i].label);
        EXPECT_EQ(kGameVersions[i].version, rows[i].version);
        ASSERT_NE(gameVersion(rows[i].protocol), nullptr);
        EXPECT_EQ(gameVersion(rows[i].protocol)->version, rows[i].version);
        EXPECT_EQ(ProgramSettings::rowOfProtocol(rows[i].protocol), i);
        EXPECT_TRUE(settings.setExePathFor(rows[i].protocol, std::string("/games/") + rows[i].version));
    }
    // Read back in a second loop, after all rows are set. If two protocols shared a row, the later
    // write would have replaced the earlier path and one of these checks would fail.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(settings.exePathFor(rows[i].protocol), std::string("/games/") + rows[i].version);

    // Mostly the direct neighbours of known numbers, such as 20 and 23 around 21 and 22, so that a
    // range check in place of an exact match is caught. Unknown protocols answer nothing, and
    // setting a path for one is refused.
    for (int other : {0, 1, 4, 7, 20, 23, 116, 119, -5}) {
        EXPECT_EQ(settings.exePathFor(other), std::nullopt) << other;
        EXPECT_EQ(gameVersion(other), nullptr) << other;
        EXPECT_FALSE(settings.setExePathFor(other, "/x")) << other;
    }
    // Row 1 belongs to protocol 21. An empty string means a known game without a path, and nullopt
    // an unknown protocol, so callers have to tell the two apart.
    settings.exePaths[1].clear();
    EXPECT_EQ(settings.exePathFor(21), "") << "a row without a path answers empty, not nothing";
}

TEST(ProgramSettingsTest, RegistryDefaultsFillOnlyRowsThatTheFileLeftEmpty)
{
    IniFile ini = iniFrom("[CodExePath]\n6=/home/a/cod/CoDMP.exe\n21=\n117=/home/a/cod2/CoD2MP_s.exe\n");
    // Three registry paths serve seven rows: the first goes to protocols 5 and 6, the second to 21
    // and 22, the third to 115, 117 and 118. The file's own paths for 6 and 117 must win, while
    // "21=" is empty and so counts as free to fill.
    const RegistryDefaults registry{"/reg/CoDMP.exe", "/reg/CoDUOMP.exe", "/reg/CoD2MP_s.exe"};
    const ProgramSettings settings = loadedFrom(ini, registry);

    EXPECT_EQ(settings.exePathFor(5), "/reg/CoDMP.exe");
    EXPECT_EQ(settings.exePathFor(21), "/reg/CoDUOMP.exe");
    EXPECT_EQ(settings.exePathFor(6), "/home/a/cod/CoDMP.exe");
    EXPECT_EQ(settings.exePathFor(22), "/reg/CoDUOMP.exe");
    EXPECT_EQ(settings.exePathFor(115), "/reg/CoD2MP_s.exe");
    EXPECT_EQ(settings.exePathFor(117), "/home/a/cod2/CoD2MP_s.exe");
    EXPECT_EQ(settings.exePathFor(118), "/reg/CoD2MP_s.exe");
    // The paths taken from the registry are also stored in the IniFile. Keys that the file had
    // keep their places (6, 21, 117), and the missing ones are appended in row order (5, 22, 115,
    // 118).
    EXPECT_EQ(keyLine(ini, "CodExePath"), "6=/home/a/cod/CoDMP.exe 21=/reg/CoDUOMP.exe 117=/home/a/cod2/CoD2MP_s.exe "
                                          "5=/reg/CoDMP.exe 22=/reg/CoDUOMP.exe 115=/reg/CoD2MP_s.exe "
                                          "118=/reg/CoD2MP_s.exe");
}

TEST(ProgramSettingsTest, UnitedOffensiveFromAWinePrefixFillsAnEmptyRow)
{
    const FakeWinePrefix prefix;
    // Only this executable is created, so the path registered for the first game points at nothing
    // and must be left out.
    const fs::path uo = prefix.addFile("Games/United Offensive/CoDUOMP.exe");

    IniFile ini = iniFrom("[CodExePath]\n6=/home/a/cod/CoDMP.exe\n21=\n");
    const ProgramSettings settings = loadedFrom(ini, readWineRegistryDefaults(prefix.path()));

    EXPECT_EQ(settings.exePathFor(6), "/home/a/cod/CoDMP.exe");
    // Both protocols of the expansion get the one path found. Row 21 was present but empty and row
    // 22 had no key at all, and they are treated alike.
    EXPECT_EQ(settings.exePathFor(21), uo.string());
    EXPECT_EQ(settings.exePathFor(22), uo.string());
    EXPECT_EQ(settings.exePathFor(5), "") << "Call of Duty is registered but its executable is missing";
    EXPECT_EQ(ini.readString("CodExePath", "21", "-"), uo.string());
}

// The keys of a radio group as config.cfg may hold them; nullptr = key absent.
struct RadioCase
{
    // Listed in button order, which must match the names given to radioSection and the enum array
    // in the test, since the selected index refers to all three.
    const char* keys[3];
    int selected; // button index, -1 for none
    // The section right after loading. Each key is normalised by itself to 0 or 1, so several can
    // still be 1 at this point; only the save at exit reduces them to the chosen button.
    const char* afterLoad;
    const char* afterExit;
};

std::string radioSection(const char* section, const std::array<const char*, 3>& names, const RadioCase& c)
{
    std::string text = std::string("[") + section + "]\n";
    for (std::size_t i = 0; i < 3; ++i) {
        // A nullptr leaves the line out, while an empty string writes "key=" with no value. The
        // section header is written even when all three keys are absent.
        if (c.keys[i])
            text += std::string(names[i]) + "=" + c.keys[i] + "\n";
    }
    return text;
}

TEST(ProgramSettingsTest, JoinRadioGroupAppliesItsKeysInOrder)
{
    // Each key is read as a boolean with the defaults 0, 1, 0, and every true key selects its
    // button in turn, so the last true one wins. With "1", "0", "1", noop selects button 0 and
    // quit then selects 2. A lone "noop=1" still ends at button 1, because the absent min defaults
    // to 1. If no key is true, nothing is selected.
    const RadioCase cases[] = {
        {{"0", "1", "0"}, 1, "noop=0 min=1 quit=0", "noop=0 min=1 quit=0"},
        {{"1", "1", "0"}, 1, "noop=1 min=1 quit=0", "noop=0 min=1 quit=0"},
        {{"1", "0", "0"}, 0, "noop=1 min=0 quit=0", "noop=1 min=0 quit=0"},
        {{"1", "0", "1"}, 2, "noop=1 min=0 quit=1", "noop=0 min=0 quit=1"},
        {{"0", "0", "0"}, -1, "noop=0 min=0 quit=0", "noop=0 min=0 quit=0"},
        {{"5", "-1", "0"}, 1, "noop=1 min=1 quit=0", "noop=0 min=1 quit=0"},
        {{nullptr, nullptr, nullptr}, 1, "noop=0 min=1 quit=0", "noop=0 min=1 quit=0"},
        {{"1", nullptr, nullptr}, 1, "noop=1 min=1 quit=0", "noop=0 min=1 quit=0"},
        {{nullptr, "0", nullptr}, -1, "min=0 noop=0 quit=0", "min=0 noop=0 quit=0"},
        {{"yes", "no", "x"}, 1, "noop=0 min=1 quit=0", "noop=0 min=1 quit=0"},
    };
    const JoinAction actions[] = {JoinAction::keepOpen, JoinAction::minimise, JoinAction::quit};
    for (const auto& c : cases) {
        const std::string text = radioSection("Join", {"noop", "min", "quit"}, c);
        SCOPED_TRACE(text);
        IniFile ini = iniFrom(text);
        const ProgramSettings settings = loadedFrom(ini);
        // The sign is checked first because -1 must not be used as an array index.
        EXPECT_EQ(settings.joinAction, c.selected < 0 ? JoinAction::none : actions[c.selected]);
        EXPECT_EQ(keyLine(ini, "Join"), c.afterLoad);
        // The empty placement also goes into the IniFile, which does not matter here since only
        // the [Join] keys are compared.
        settings.saveSettings(ini, {});
        EXPECT_EQ(keyLine(ini, "Join"), c.afterExit);
    }
}

TEST(ProgramSettingsTest, RefreshRadioGroupAppliesItsKeysInOrder)
{
    // Same rule as the join group, but the defaults are 1, 0, 0. With "all" absent, "one=0" and
    // "2=1", the missing key is appended as "all=1" and selects button 0, then "2" selects button
    // 2. The exit then turns "all" back to 0 in its new place at the end. The third key is
    // literally named "2".
    const RadioCase cases[] = {
        {{"1", "0", "0"}, 0, "all=1 one=0 2=0", "all=1 one=0 2=0"},
        {{"0", "0", "0"}, -1, "all=0 one=0 2=0", "all=0 one=0 2=0"},
        {{"0", "1", "0"}, 1, "all=0 one=1 2=0", "all=0 one=1 2=0"},
        {{"1", "1", "1"}, 2, "all=1 one=1 2=1", "all=0 one=0 2=1"},
        {{nullptr, nullptr, nullptr}, 0, "all=1 one=0 2=0", "all=1 one=0 2=0"},
        {{nullptr, "0", "1"}, 2, "one=0 2=1 all=1", "one=0 2=1 all=0"},
        {{"", "1", "?"}, 1, "all=1 one=1 2=0", "all=0 one=1 2=0"},
    };
    const PollPolicy policies[] = {PollPolicy::AllVisible, PollPolicy::SelectedOnly, PollPolicy::TwoAtATime};
    for (const auto& c : cases) {
        const std::string text = radioSection("refresh", {"all", "one", "2"}, c);
        SCOPED_TRACE(text);
        IniFile ini = iniFrom(text);
        const ProgramSettings settings = loadedFrom(ini);
        EXPECT_EQ(settings.pollPolicy, c.selected < 0 ? PollPolicy::None : policies[c.selected]);
        EXPECT_EQ(keyLine(ini, "refresh"), c.afterLoad);
        settings.saveSettings(ini, {});
        EXPECT_EQ(keyLine(ini, "refresh"), c.afterExit);
    }
}

TEST(ProgramSettingsTest, ExitWritesTheGroupsFromTheCurrentChoice)
{
    struct Case
    {
        JoinAction join;
        PollPolicy refresh;
        const char* joinKeys;
        const char* refreshKeys;
    };
    // Loading an empty IniFile has already stored "min=1" and "all=1", so the save must also clear
    // keys that no longer apply. For no choice, all three keys are written as 0 and not removed,
    // because absent keys would bring the defaults back on the next load.
    const Case cases[] = {
        {JoinAction::keepOpen, PollPolicy::AllVisible, "noop=1 min=0 quit=0", "all=1 one=0 2=0"},
        {JoinAction::minimise, PollPolicy::SelectedOnly, "noop=0 min=1 quit=0", "all=0 one=1 2=0"},
        {JoinAction::quit, PollPolicy::TwoAtATime, "noop=0 min=0 quit=1", "all=0 one=0 2=1"},
        {JoinAction::none, PollPolicy::None, "noop=0 min=0 quit=0", "all=0 one=0 2=0"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ProgramSettings settings = loadedFrom(ini);
        settings.joinAction = c.join;
        settings.pollPolicy = c.refresh;
        settings.saveSettings(ini, {});
        EXPECT_EQ(keyLine(ini, "Join"), c.joinKeys);
        EXPECT_EQ(keyLine(ini, "refresh"), c.refreshKeys);
    }
}

TEST(ProgramSettingsTest, CheckBoxesFallBackToTheirDefaultsAndWriteThemBack)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
        // A pointer to member lets one table check several boolean fields with the same loop.
        bool ProgramSettings::*field;
        bool expected;
        const char* writtenBack;
    };
    // Two effects are mixed here. Words such as "abc", "yes" and "off" are not numbers and take
    // the field's own default, so "off" leaves the coloured names on. Numbers count as true unless
    // 0, and "2" or "-1" is rewritten as "1".
    const Case cases[] = {
        {"fade", "fade", "abc", &ProgramSettings::fadeIn, true, "1"},
        {"fade", "fade", "0", &ProgramSettings::fadeIn, false, "0"},
        {"hide", "tray", "yes", &ProgramSettings::trayOnMinimise, false, "0"},
        {"hide", "tray", "2", &ProgramSettings::trayOnMinimise, true, "1"},
        {"save", "windowpos", "", &ProgramSettings::saveWindowPos, true, "1"},
        {"save", "windowpos", "0", &ProgramSettings::saveWindowPos, false, "0"},
        {"table", "colors", "-1", &ProgramSettings::colouredNames, true, "1"},
        {"table", "colors", "off", &ProgramSettings::colouredNames, true, "1"},
        {"table", "colors", "0", &ProgramSettings::colouredNames, false, "0"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n";
        SCOPED_TRACE(text);
        IniFile ini = iniFrom(text);
        const ProgramSettings settings = loadedFrom(ini);
        EXPECT_EQ(settings.*(c.field), c.expected);
        // Checked straight after loading, without a save: it is the load that replaces the
        // unusable text with the value in effect.
        EXPECT_EQ(ini.value(c.section, c.key), c.writtenBack);
    }
}

TEST(ProgramSettingsTest, HistoryDaysAreKeptWithinTheirRange)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"30", 30}, {"0", 0}, {"-5", 0}, {"99999", ProgramSettings::kMaxHistoryDays}, {"many", 90}, {"", 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniFile ini = iniFrom(std::string("[History]\ndays=") + c.value + "\n");
        ProgramSettings settings = loadedFrom(ini);
        EXPECT_EQ(settings.historyDays, c.expected);
        EXPECT_EQ(ini.value("History", "days"), std::to_string(c.expected));
        settings.historyDays = c.expected + 1;
        settings.saveSettings(ini, {});
        EXPECT_EQ(ini.value("History", "days"), std::to_string(c.expected + 1));
    }
}

TEST(ProgramSettingsTest, StartTextsAreReadAsTheyAre)
{
    // Backslashes and quotes have no special meaning in a value, and the byte E4 passes through
    // unconverted. All three keys are present, so the empty ones must not receive their defaults.
    IniFile ini = iniFrom("[Start]\nparam=\ncommand=C:\\tools\\ts.bat \"join\" \xE4\nwine=\n");
    const ProgramSettings settings = loadedFrom(ini);
    EXPECT_EQ(settings.startParams, "") << "an empty value is not an absent key";
    EXPECT_EQ(settings.joinCommand, "C:\\tools\\ts.bat \"join\" \xE4");
    EXPECT_EQ(settings.runner, "") << "an empty runner starts the game itself";
    EXPECT_EQ(keyLine(ini, "Start"), "param= command=C:\\tools\\ts.bat \"join\" \xE4 wine=");
}

TEST(ProgramSettingsTest, NamesInTheFileMatchWithoutRegardToCase)
{
    // Section and key names are spelled differently from the ones the program uses, to show that
    // loading finds them and adds its missing keys to those sections.
    IniFile ini = iniFrom("[JOIN]\nNOOP=1\nMin=0\nQUIT=0\n[codexepath]\n118=/cod2/CoD2MP_s.exe\n[FADE]\nFade=0\n");
    const ProgramSettings settings = loadedFrom(ini);
    EXPECT_EQ(settings.joinAction, JoinAction::keepOpen);
    EXPECT_EQ(settings.exePathFor(118), "/cod2/CoD2MP_s.exe");
    EXPECT_FALSE(settings.fadeIn);

    const std::string text = ini.text();
    // A section created under the program's own spelling would mean that the match failed and the
    // file now holds the same section twice. [codexepath] receives the missing rows, so only the
    // [JOIN] and [FADE] blocks are compared in full.
    EXPECT_EQ(text.find("[Join]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[CodExePath]"), std::string::npos) << text;
    EXPECT_NE(text.find("[JOIN]\nNOOP=1\nMin=0\nQUIT=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[FADE]\nFade=0\n"), std::string::npos) << text;
}

TEST(ProgramSettingsTest, WindowPlaceAndLanguageAreSavedOnlyWhileSaveWindowPosIsOn)
{
    const std::string before = "[save]\nwindowpos=1\n[formpos]\nleft=10\ntop=20\nmaximized=1\n[LNG]\nindex=2\n";
    // Differs from the stored place in every field, so a partial write would be noticed.
    const WindowPlacement current{300, 400, false};

    IniFile ini = iniFrom(before);
    ProgramSettings settings = loadedFrom(ini);
    EXPECT_EQ(settings.languageIndex, 2);
    settings.languageIndex = 5;
    // Switched off during the run. The save then stores the switch itself but leaves the old place
    // and language alone, so the change to language 5 is lost together with the window position.
    settings.saveWindowPos = false;
    settings.saveSettings(ini, current);
    EXPECT_EQ(keyLine(ini, "formpos"), "left=10 top=20 maximized=1");
    EXPECT_EQ(keyLine(ini, "LNG"), "index=2") << "the next start uses the old language";
    EXPECT_EQ(keyLine(ini, "save"), "windowpos=0");

    ini = iniFrom(before);
    settings = loadedFrom(ini);
    settings.languageIndex = 5;
    settings.saveSettings(ini, current);
    EXPECT_EQ(keyLine(ini, "formpos"), "left=300 top=400 maximized=0");
    EXPECT_EQ(keyLine(ini, "LNG"), "index=5");

    // A second save on the same IniFile replaces the values in place, including a negative left
    // edge.
    settings.saveSettings(ini, WindowPlacement{-4, 7, true});
    EXPECT_EQ(keyLine(ini, "formpos"), "left=-4 top=7 maximized=1");
}

TEST(ProgramSettingsTest, FirstTimerTickRestoresTheStoredPlace)
{
    struct Case
    {
        const char* formpos; // section body, nullptr: no section
        bool saveWindowPos;
        std::optional<WindowPlacement> restored;
        const char* afterwards; // keys of [formpos]
    };
    const WindowPlacement current{50, 60, false};
    // A left or top that is missing or no number takes the current one and is written back:
    // "top=abc" becomes "top=60" and the absent left is appended as 50. An unusable "maximized"
    // gives false but is neither corrected nor added, so "yes" stays in the file. With the switch
    // off there is no result and the section is not touched.
    const Case cases[] = {
        {"left=10\ntop=20\nmaximized=1\n", true, WindowPlacement{10, 20, true}, "left=10 top=20 maximized=1"},
        {nullptr, true, WindowPlacement{50, 60, false}, "left=50 top=60"},
        {"top=abc\nmaximized=0\n", true, WindowPlacement{50, 60, false}, "top=60 maximized=0 left=50"},
        {"left=10\ntop=20\nmaximized=yes\n", true, WindowPlacement{10, 20, false}, "left=10 top=20 maximized=yes"},
        {"left=10\ntop=20\nmaximized=1\n", false, std::nullopt, "left=10 top=20 maximized=1"},
        {nullptr, false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formpos ? c.formpos : "no [formpos]");
        IniFile ini = iniFrom(c.formpos ? std::string("[formpos]\n") + c.formpos : std::string());
        ProgramSettings settings;
        settings.saveWindowPos = c.saveWindowPos;
        // Called on its own, without loadSettings or saveSettings, so changes in [formpos] come
        // from this function alone.
        EXPECT_EQ(restoreWindowPosition(ini, settings, current), c.restored);
        EXPECT_EQ(keyLine(ini, "formpos"), c.afterwards);
    }
}

TEST(ProgramSettingsTest, ADamagedConfigGivesDefaultsAndIsKept)
{
    TempDir dir;
    const auto path = dir / "config.cfg";
    // The bytes contain a readable "quit=1", yet the result must be the default, minimise, because
    // nothing is taken from a damaged file.
    const std::string garbage = test::bytes({'[', 'J', 'o', 'i', 'n', ']', 0, 0xFF, 3, 'q', 'u', 'i', 't', '=', '1'});
    ASSERT_TRUE(files::writeAtomically(path, garbage));

    IniFile ini;
    EXPECT_EQ(ini.load(path).state, IniFile::LoadState::Damaged);
    const ProgramSettings settings = loadedFrom(ini);
    EXPECT_EQ(settings.joinAction, JoinAction::minimise);
    ASSERT_TRUE(ini.save(path));
    // From here on a damaged file behaves like a missing one: the saved text equals the
    // first-start file byte for byte, and the old content remains only in the copy.
    EXPECT_EQ(files::readAll(path), kFirstStartFile);
    EXPECT_EQ(files::readAll(dir / "config.cfg.damaged"), garbage);
}

// ---------------------------------------------------------------- Wine registry

TEST(WineRegistryTest, DecodesEscapesAndContinuedLines)
{
    const auto registry = WineRegistry::load(kWineFixtures / "escapes.reg");
    ASSERT_TRUE(registry.has_value());
    const std::string key = "Software\\Korvix2 Fixture\\Escapes";
    struct Case
    {
        const char* name;
        std::optional<std::string> value;
    };
    // Expected strings are UTF-8, so C3 A9 is one accented letter. The literals are split before
    // the "5" because a hex escape would otherwise take that digit in as well. "%ProgramFiles%" is
    // returned unexpanded. Names with nullopt read the same as a missing one, and the values after
    // broken lines must still be found. "quoted" shows that value names ignore case.
    const Case cases[] = {
        {"Quoted", "say \"hi\" \\o/"},
        {"Accented", "Caf\xC3\xA9 costs \xE2\x82\xAC"
                     "5"},
        {"Controls", std::string("a\tb\nc\x01"
                                 "5")},
        {"Wrapped", "first part, second part"},
        {"SplitAfterBackslash", "C:\\Games\\CoD"},
        {"Expand", "%ProgramFiles%\\CoD"},
        {"Cut", "before"},
        {"AfterBroken", "still read"},
        {"AfterBrokenAtBackslash", "still read"},
        {"BrokenAtBackslash", std::nullopt},
        {"quoted", "say \"hi\" \\o/"},
        {"Bytes", std::nullopt},
        {"Number", std::nullopt},
        {"Multi", std::nullopt},
        {"Broken", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry->stringValue(key, c.name), c.value) << c.name;

    // Key paths are matched without regard to case, and a trailing backslash is ignored.
    EXPECT_EQ(registry->stringValue("SOFTWARE\\korvix2 fixture\\escapes\\", "quoted"), "say \"hi\" \\o/");
    EXPECT_EQ(registry->stringValue("Software\\Korvix2 Fixture\\Odd [name]", "Value"), "in a key with brackets");
    // The parent key does not answer for values that belong to its subkey.
    EXPECT_EQ(registry->stringValue("Software\\Korvix2 Fixture", "Quoted"), std::nullopt);
}

TEST(WineRegistryTest, ReadsOnlyWineRegistryFiles)
{
    EXPECT_FALSE(WineRegistry::load(kWineFixtures / "regedit4.reg").has_value());
    EXPECT_FALSE(WineRegistry::load(kWineFixtures / "missing.reg").has_value());
    EXPECT_FALSE(WineRegistry::parse("").has_value());
    EXPECT_FALSE(WineRegistry::parse(test::bytes({0, 1, 2, 0xFF})).has_value());

    // Backslashes are doubled once for C++ and once for the registry format, so the key is A\B and
    // the value x\y. The number after the closing bracket is not part of the key name.
    const auto crlf = WineRegistry::parse("WINE REGISTRY Version 2\r\n\r\n[A\\\\B] 1\r\n\"V\"=\"x\\\\y\"\r\n");
    ASSERT_TRUE(crlf.has_value());
    EXPECT_EQ(crlf->stringValue("a\\b", "v"), "x\\y");
    // The header line alone is enough for parse to succeed. A value that stands before the first
    // key is dropped, and is not filed under an empty key name.
    const auto valuesBeforeAnyKey = WineRegistry::parse("WINE REGISTRY Version 2\n\"V\"=\"x\"\n");
    ASSERT_TRUE(valuesBeforeAnyKey.has_value());
    EXPECT_EQ(valuesBeforeAnyKey->stringValue("", "V"), std::nullopt);
}

TEST(WineRegistryTest, MapsWindowsPathsThroughTheDriveLinks)
{
    const FakeWinePrefix prefix;
    const fs::path exe = prefix.addFile("Games/Call of Duty/CoDMP.exe");
    const fs::path c = prefix.driveC();
    struct Case
    {
        const char* windowsPath;
        std::optional<fs::path> host;
    };
    // Parts that exist are matched without regard to case and returned as spelled on disk. Parts
    // that do not exist keep the given spelling, so "GAMES\New Folder" becomes "Games/New Folder".
    // ".." is resolved in the text, even after a folder that does not exist, and cannot climb
    // above the drive root. An unlinked drive, "C:Games" without a separator, a network path and a
    // relative path give nothing.
    const Case cases[] = {
        {"C:\\Games\\Call of Duty\\CoDMP.exe", exe},
        {"c:\\GAMES\\call of duty\\codmp.EXE", exe},
        {"C:/Games//Call of Duty/./CoDMP.exe", exe},
        {"\"C:\\Games\\Call of Duty\\CoDMP.exe\"", exe},
        {"C:\\Games\\Other\\..\\Call of Duty\\CoDMP.exe", exe},
        {"C:\\..\\Games\\Call of Duty\\CoDMP.exe", exe},
        {"C:\\GAMES\\New Folder\\Game.exe", c / "Games" / "New Folder" / "Game.exe"},
        {"C:\\", c},
        {"D:\\Games\\CoDMP.exe", std::nullopt},
        {"C:Games\\CoDMP.exe", std::nullopt},
        {"\\\\server\\share\\CoDMP.exe", std::nullopt},
        {"Games\\CoDMP.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c2 : cases)
        EXPECT_EQ(windowsPathToHost(prefix.path(), c2.windowsPath), c2.host) << c2.windowsPath;
}

TEST(WineRegistryTest, DefaultsComeFromInstalledGamesOnly)
{
    // The path in its Windows form, expected as it stands when there is no drive link to translate
    // it.
    const std::string cod2Windows = "C:\\Program Files (x86)\\Activision\\Call of Duty 2\\CoD2MP_s.exe";
    {
        SCOPED_TRACE("every game installed, the 32-bit view first");
        const FakeWinePrefix prefix;
        const fs::path cod1 = prefix.addFile("Games/Call of Duty/CoDMP.exe");
        // Lower case on purpose: an earlier test finds "CoDUOMP.exe" through the same fixture
        // registry, so the lookup has to ignore case and return the name as it is on disk.
        const fs::path uo = prefix.addFile("Games/United Offensive/coduomp.exe");
        const RegistryDefaults defaults = readWineRegistryDefaults(prefix.path());
        EXPECT_EQ(defaults.cod1, cod1.string());
        EXPECT_EQ(defaults.cod1uo, uo.string());
        // This file is never created. The path is still translated through the drive link and
        // returned, unlike those of the other two games.
        EXPECT_EQ(defaults.cod2,
                  (prefix.driveC() / "Program Files (x86)/Activision/Call of Duty 2/CoD2MP_s.exe").string());
    }
    {
        SCOPED_TRACE("registered but the executables are gone");
        const FakeWinePrefix prefix;
        // Creates a folder that bears the executable's name, so a check for mere existence would
        // wrongly accept it.
        fs::create_directories(prefix.driveC() / "Games" / "Call of Duty" / "CoDMP.exe");
        const RegistryDefaults defaults = readWineRegistryDefaults(prefix.path());
        EXPECT_EQ(defaults.cod1, "") << "a folder is no executable";
        EXPECT_EQ(defaults.cod1uo, "");
        EXPECT_NE(defaults.cod2, "") << "the Call of Duty 2 value is taken without a check";
    }
    {
        SCOPED_TRACE("no drive C:");
        // Without the drive link the first two paths cannot be confirmed and stay empty, while the
        // third falls back to the untranslated Windows path.
        const FakeWinePrefix prefix(true, false);
        const RegistryDefaults defaults = readWineRegistryDefaults(prefix.path());
        EXPECT_EQ(defaults.cod1, "");
        EXPECT_EQ(defaults.cod1uo, "");
        EXPECT_EQ(defaults.cod2, cod2Windows);
    }
    {
        SCOPED_TRACE("no system.reg");
        // The game file is there but nothing registers it: paths come from the registry, not from
        // a search of the drive.
        const FakeWinePrefix prefix(false, true);
        prefix.addFile("Games/Call of Duty/CoDMP.exe");
        const RegistryDefaults defaults = readWineRegistryDefaults(prefix.path());
        // The three strings joined are empty only if each of them is empty.
        EXPECT_EQ(defaults.cod1 + defaults.cod1uo + defaults.cod2, "");
    }
    TempDir dir;
    // The empty path is what defaultWinePrefix returns when neither variable is set, so it must
    // give no defaults, just like a folder that does not exist.
    for (const fs::path& nothing : {fs::path(), dir / "no-prefix"}) {
        const RegistryDefaults defaults = readWineRegistryDefaults(nothing);
        EXPECT_EQ(defaults.cod1 + defaults.cod1uo + defaults.cod2, "") << nothing;
    }
}

TEST(WineRegistryTest, PrefixComesFromTheEnvironment)
{
    const char* oldPrefix = std::getenv("WINEPREFIX");
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointers from getenv may become invalid when the environment is
    // changed below.
    const std::string savedPrefix = oldPrefix ? oldPrefix : "";
    const std::string savedHome = oldHome ? oldHome : "";

    ::setenv("WINEPREFIX", "/opt/games/prefix", 1);
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(defaultWinePrefix(), fs::path("/opt/games/prefix"));
    ::setenv("WINEPREFIX", "", 1);
    // A WINEPREFIX that is set but empty counts as unset, so the folder below HOME is used.
    EXPECT_EQ(defaultWinePrefix(), fs::path("/home/player/.wine"));
    ::unsetenv("WINEPREFIX");
    EXPECT_EQ(defaultWinePrefix(), fs::path("/home/player/.wine"));
    ::unsetenv("HOME");
    EXPECT_EQ(defaultWinePrefix(), fs::path());

    // No else branch is needed: both variables have been unset by now, which is the right end
    // state if they were absent at the start. The checks above use EXPECT, so a failed one does
    // not skip this restoring.
    if (oldPrefix)
        ::setenv("WINEPREFIX", savedPrefix.c_str(), 1);
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
