#include "TestSupport.h"

#include "automation/AutoMessages.h"
#include "automation/MapAliases.h"
#include "automation/QuickCommands.h"
#include "core/ServerList.h"
#include "settings/IniFile.h"
#include "storage/AtomicFile.h"

#include <gtest/gtest.h>

using namespace korvix;
using korvix::test::TempDir;
using namespace std::chrono_literals;

namespace {

using Words = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// In the file the modifier is a number: Ctrl is written as 1, Alt as 0 and None as 4. Other
// numbers would make files that are already saved load with different hotkeys.
TEST(QuickCommandSettingsTest, DefaultsAndRoundTrip)
{
    IniFile empty;
    QuickCommandSettings settings;
    settings.load(empty);
    EXPECT_EQ(settings, QuickCommandSettings());
    EXPECT_EQ(settings[QuickHotkey::FastRestart], (HotkeySetting{HotkeyModifier::Ctrl, "R"}));
    EXPECT_EQ(settings[QuickHotkey::Gametype], (HotkeySetting{HotkeyModifier::Ctrl, "G"}));
    EXPECT_FALSE(settings.enabled);

    settings[QuickHotkey::Reload] = {HotkeyModifier::Alt, "9"};
    settings[QuickHotkey::MapChange] = {HotkeyModifier::None, ""};
    settings.enabled = true;
    IniFile ini;
    settings.save(ini);
    // The text is compared whole, so the order of sections and keys is fixed too. The emptied key
    // is still written as "key=", and the cleared hotkey comes back cleared in the reload below.
    EXPECT_EQ(ini.text(), "[fastrestart]\nctrl=1\nkey=R\n\n[reload]\nctrl=0\nkey=9\n\n[change]\nctrl=4\nkey=\n\n"
                          "[gametype]\nctrl=1\nkey=G\n\n[master]\nenabled=1\n");
    QuickCommandSettings again;
    IniFile reread;
    reread.loadText(ini.text());
    again.load(reread);
    EXPECT_EQ(again, settings);

    // The two kinds of bad value end differently: an unknown number turns the hotkey off, while
    // text that is no number counts as if the entry were absent.
    IniFile odd;
    odd.loadText("[reload]\nctrl=7\n[change]\nctrl=x\n");
    QuickCommandSettings oddSettings;
    oddSettings.load(odd);
    EXPECT_EQ(oddSettings[QuickHotkey::Reload].modifier, HotkeyModifier::None) << "no such item";
    EXPECT_EQ(oddSettings[QuickHotkey::MapChange].modifier, HotkeyModifier::Ctrl) << "not a number: the default";
}

// shortcutctrl.cfg keeps each key as the character of its Windows virtual-key code. A file in that
// format, with keys whose codes fall on punctuation, lower-case letters and bytes above 0x7F, loads to
// those codes and is written back byte for byte.
TEST(QuickCommandSettingsTest, KeysAreVirtualKeyCodesAndSurviveARoundTrip)
{
    const std::string file = "[fastrestart]\nctrl=1\nkey=p\n\n" // F1
                             "[reload]\nctrl=0\nkey=a\n\n"      // numpad 1
                             "[change]\nctrl=2\nkey=#\n\n"      // End
                             "[gametype]\nctrl=3\nkey=\xBA\n\n" // the key of ';'
                             "[master]\nenabled=1\n";
    struct Expected
    {
        QuickHotkey hotkey;
        HotkeyModifier modifier;
        int virtualKey;
    };
    const Expected expected[] = {
        {QuickHotkey::FastRestart, HotkeyModifier::Ctrl, 0x70},
        {QuickHotkey::Reload, HotkeyModifier::Alt, 0x61},
        {QuickHotkey::MapChange, HotkeyModifier::Shift, 0x23},
        {QuickHotkey::Gametype, HotkeyModifier::Win, 0xBA},
    };
    TempDir dir;
    const auto path = dir.path() / "shortcutctrl.cfg";
    ASSERT_TRUE(files::writeAtomically(path, file));

    IniFile ini;
    ASSERT_EQ(ini.load(path).state, IniFile::LoadState::Loaded);
    QuickCommandSettings settings;
    settings.load(ini);
    for (const Expected& e : expected) {
        EXPECT_EQ(settings[e.hotkey].modifier, e.modifier) << QuickCommandSettings::sectionOf(e.hotkey);
        EXPECT_EQ(settings[e.hotkey].virtualKey(), e.virtualKey) << QuickCommandSettings::sectionOf(e.hotkey);
    }
    EXPECT_TRUE(settings.enabled);

    // As the window saves: the file read again, the settings written over it.
    IniFile saved;
    saved.load(path);
    settings.save(saved);
    ASSERT_TRUE(saved.save(path));
    EXPECT_EQ(*files::readAll(path), file);

    // The same file with Windows' line ends holds the same keys.
    std::string windowsFile;
    for (const char c : file)
        windowsFile += c == '\n' ? std::string("\r\n") : std::string(1, c);
    IniFile windowsIni;
    windowsIni.loadText(windowsFile);
    QuickCommandSettings fromWindows;
    fromWindows.load(windowsIni);
    EXPECT_EQ(fromWindows, settings);

    // Written afresh, each key is still its code's one character.
    IniFile fresh;
    settings.save(fresh);
    IniFile reread;
    reread.loadText(fresh.text());
    QuickCommandSettings again;
    again.load(reread);
    EXPECT_EQ(again, settings);
}

// An earlier build wrote the character Qt reported. Characters that are no key's code are read as the
// key they were; every other character is the code it is, as a file in the format means it.
TEST(QuickCommandSettingsTest, KeysOfAnEarlierBuildAreReadAsTheirKeys)
{
    struct Case
    {
        std::string stored;
        int virtualKey;
    };
    const Case cases[] = {
        {":", 0xBA},
        {";", 0xBA},
        {"=", 0xBB},
        {"<", 0xBC},
        {">", 0xBE},
        {"?", 0xBF},
        {"@", '2'},
        {"^", '6'},
        {"\xC4", 0xDE}, // Ä
        {"\xD6", 0xC0}, // Ö
        // Codes of keys: kept.
        {"R", 'R'},
        {"7", '7'},
        {"!", 0x21},
        {"p", 0x70},
        {"\xDC", 0xDC},
        {"", 0},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.loadText("[reload]\nkey=" + c.stored + "\n");
        QuickCommandSettings settings;
        settings.load(ini);
        EXPECT_EQ(settings[QuickHotkey::Reload].virtualKey(), c.virtualKey) << c.stored;
    }
}

TEST(QuickCommandSettingsTest, NoHotkeyIsGrabbedWhileNotActivated)
{
    QuickCommandSettings settings;
    for (const bool enabled : {false, true}) {
        settings.enabled = enabled;
        for (const QuickHotkey hotkey :
             {QuickHotkey::FastRestart, QuickHotkey::Reload, QuickHotkey::MapChange, QuickHotkey::Gametype})
            EXPECT_EQ(hotkeyWanted(settings, hotkey), enabled) << int(hotkey) << " enabled " << enabled;
    }
    // The loop above ended with enabled set to true, so the missing modifier alone makes the
    // answer false.
    settings[QuickHotkey::Gametype].modifier = HotkeyModifier::None;
    EXPECT_FALSE(hotkeyWanted(settings, QuickHotkey::Gametype)) << "no modifier: no hotkey";
}

// key() returns a text when Return ends the typing. For the keys before that, and when start() was
// not called, it returns nothing.
TEST(QuickTypingTest, KeysAreCollectedOnlyBetweenTheHotkeyAndReturn)
{
    QuickTyping typing;
    const Clock::time_point t0{};
    EXPECT_FALSE(typing.key('a', t0)) << "not typing";
    typing.start(TypingMode::Gametype, t0);
    for (const char c : std::string(" TdM "))
        EXPECT_FALSE(typing.key(c, t0));
    EXPECT_EQ(typing.key(QuickTyping::kReturn, t0), "tdm") << "trimmed and lowered";
    EXPECT_FALSE(typing.isTyping());

    // Backspace drops the whole text, not one character. The Return after it finds no typing in
    // progress, so a cancelled text cannot become a command.
    typing.start(TypingMode::Map, t0);
    typing.key('x', t0);
    typing.key(QuickTyping::kBackspace, t0);
    EXPECT_FALSE(typing.isTyping()) << "Backspace cancels";
    EXPECT_FALSE(typing.key(QuickTyping::kReturn, t0));

    typing.start(TypingMode::Map, t0);
    // The key code is wider than a char: 0x1E4 & 0xFF leaves 0xE4, a single byte.
    typing.key(0x1E4, t0); // low 8 bits
    EXPECT_EQ(typing.text(), "\xE4");
    EXPECT_FALSE(typing.expire(t0 + 29s));
    // This key moves the end of the wait from 30 s to 59 s: at 58 s there have been 29 s of
    // silence, at 59 s the full 30.
    typing.key('a', t0 + 29s);
    EXPECT_FALSE(typing.expire(t0 + 58s)) << "each key starts the wait anew";
    EXPECT_TRUE(typing.expire(t0 + 59s));
    EXPECT_FALSE(typing.isTyping());
}

TEST(QuickTypingTest, TypedTextsBecomeCommands)
{
    MapAliases aliases;
    ASSERT_EQ(aliases.add("mp_toujane", "tj"), MapAliases::AddResult::Added);
    ASSERT_EQ(aliases.add("mp_carentan", "car"), MapAliases::AddResult::Added);
    ASSERT_EQ(aliases.add("mp_burgundy", "Bu"), MapAliases::AddResult::Added);
    // mp_burgundy is not in this list, so "bu" can reach it through the alias alone.
    const Words maps{"mp_toujane", "mp_carentan", "mp_dawnville", "mp_railyard", "mp_downtown"};
    struct Case
    {
        TypingMode mode;
        const char* typed;
        Words lines;
    };
    // A text also matches when each letter comes doubled: "ttddmm" counts as "tdm", and "aaii" as
    // "ai", which is found in mp_railyard. A game type must match whole, so "tdmx" gives nothing,
    // but a map text may be a part of a name: "wn" is in mp_dawnville and mp_downtown and gives a
    // line for each, in list order. "car" is an alias and also part of mp_carentan, yet gives one
    // line.
    const Case cases[] = {
        {TypingMode::Gametype, "dm", {"set g_gametype dm", "map_restart"}},
        {TypingMode::Gametype, "ttddmm", {"set g_gametype tdm", "map_restart"}},
        {TypingMode::Gametype, "rree", {"set g_gametype re", "map_restart"}},
        {TypingMode::Gametype, "tdmx", {}},
        {TypingMode::Gametype, "mp_toujane", {}},
        {TypingMode::Map, "tj", {"map mp_toujane"}},
        {TypingMode::Map, "ttjj", {"map mp_toujane"}},
        {TypingMode::Map, "bu", {"map mp_burgundy"}},
        {TypingMode::Map, "car", {"map mp_carentan"}},
        {TypingMode::Map, "wn", {"map mp_dawnville", "map mp_downtown"}},
        {TypingMode::Map, "aaii", {"map mp_railyard"}},
        {TypingMode::Map, "xyz", {}},
        {TypingMode::Map, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(quickCommandLines(c.mode, c.typed, aliases.items(), maps), c.lines);
    }
    // An alias of blanks is trimmed to an empty text and still stored. It gives the empty input a
    // match, which the last case above did not have.
    MapAliases withEmpty;
    withEmpty.add("mp_harbor", "  ");
    EXPECT_EQ(quickCommandLines(TypingMode::Map, "", withEmpty.items(), maps), Words{"map mp_harbor"})
        << "Return at once matches only an empty alias";
}

TEST(MapAliasesTest, AliasesAreUniqueWhateverTheirCaseAndBlanks)
{
    MapAliases aliases;
    EXPECT_EQ(aliases.add("mp_toujane", " TJ "), MapAliases::AddResult::Added);
    // Next to the trimmed and lowered alias the item holds its doubled form, "ttjj" for "tj".
    EXPECT_EQ(aliases.items()[0], (MapAlias{"tj", "ttjj", "mp_toujane"}));
    // The alias alone decides: it is refused for a different map too, and the first entry stays.
    EXPECT_EQ(aliases.add("mp_other", "tj"), MapAliases::AddResult::Double);
    EXPECT_EQ(aliases.add("mp_other", "Tj\t"), MapAliases::AddResult::Double);
    EXPECT_EQ(aliases.add(" mp_matmata ", "mm"), MapAliases::AddResult::Added);
    EXPECT_EQ(aliases.items()[1].map, " mp_matmata ") << "the map name is kept as entered";
    EXPECT_TRUE(aliases.removeAt(0));
    EXPECT_FALSE(aliases.removeAt(5));
    EXPECT_EQ(aliases.size(), 1u);
}

TEST(MapAliasesTest, FileRoundTripAndDamage)
{
    TempDir dir;
    MapAliases aliases;
    aliases.add("mp_toujane", "tj");
    aliases.add("mp_dawnville", "dv");
    ASSERT_TRUE(aliases.save(dir / "mapaliases.dat"));
    const std::string bytes = files::readAll(dir / "mapaliases.dat").value();
    // The file starts with the record count in four bytes, lowest first. The explicit length is
    // needed because a plain literal would end at the first zero byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_NE(bytes.find("Tshortmapitem"), std::string::npos);
    EXPECT_NE(bytes.find("Pmapalias2"), std::string::npos);

    MapAliases loaded;
    EXPECT_TRUE(loaded.load(dir / "mapaliases.dat").ok());
    EXPECT_EQ(loaded.items(), aliases.items());

    MapAliases none;
    ASSERT_TRUE(none.save(dir / "empty.dat"));
    EXPECT_EQ(files::readAll(dir / "empty.dat").value(), std::string("\0\0\0\0", 4)) << "written also when empty";
    // loaded still holds two aliases here. Loading replaces the list, and a missing file counts as
    // an empty one, not as an error.
    EXPECT_TRUE(loaded.load(dir / "missing.dat").ok());
    EXPECT_TRUE(loaded.items().empty());

    // The cut hits the second and last record, so mp_toujane is still read in full.
    ASSERT_TRUE(files::writeAtomically(dir / "cut.dat", bytes.substr(0, bytes.size() - 5)));
    const auto damaged = loaded.load(dir / "cut.dat");
    EXPECT_FALSE(damaged.ok());
    EXPECT_EQ(loaded.size(), 1u) << "the record before the damage";
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.dat.damaged"));
}

// The separator is CR and LF together. Each break starts another line, even an empty one at the
// end, but an empty text has no line at all.
TEST(AutoMessagesTest, LinesAreCutAtEveryLineBreak)
{
    EXPECT_EQ(autoMessageLines(""), Words{});
    EXPECT_EQ(autoMessageLines("one"), Words{"one"});
    EXPECT_EQ(autoMessageLines("one\r\ntwo"), (Words{"one", "two"}));
    EXPECT_EQ(autoMessageLines("one\r\n"), (Words{"one", ""}));
    EXPECT_EQ(autoMessageLines("\r\n\r\nx"), (Words{"", "", "x"}));
    EXPECT_EQ(autoMessageLines("lf\nonly"), Words{"lf\nonly"});
}

// A server with an automatic message and a queue that the test empties as a worker would.
class AutoMessageTimingTest : public ::testing::Test
{
protected:
    ServerList servers;
    // The list gets this same server, so what a test changes through the pointer is what
    // sendAutoMessages works with.
    std::shared_ptr<Server> server;
    Clock::time_point t0 = Clock::now();

    void SetUp() override
    {
        ServerSettings settings;
        settings.ip = "10.0.0.1";
        settings.port = 28960;
        settings.rconPassword = "pw";
        settings.autoMessageEnabled = true;
        settings.autoMessage = "one\r\ntwo\r\nthree";
        settings.autoMessageInterval = 10;
        settings.autoMessageLineInterval = 2;
        server = std::make_shared<Server>(settings);
        // With the due time reset, the first tick at t0 sends at once.
        server->update([](ServerState& s) { s.status.autoMessageDue = {}; });
        servers.append(server);
    }

    // One tick at t0 + seconds; what it queued, taken as the worker of the selected server takes it.
    Words tick(int seconds)
    {
        sendAutoMessages(servers, t0 + std::chrono::seconds(seconds));
        const auto queued = server->takeCommands();
        return Words(queued.begin(), queued.end());
    }

    void change(const std::function<void(ServerSettings&)>& edit)
    {
        // Edits the settings and leaves the status alone, so the current line and the due time
        // carry over a change.
        server->update([&](ServerState& s) { edit(s.settings); });
    }
};

TEST_F(AutoMessageTimingTest, LinesFollowThePauseAndTheCycleTheInterval)
{
    EXPECT_EQ(tick(0), Words{"say one"});
    EXPECT_EQ(tick(1), Words{});
    EXPECT_EQ(tick(2), Words{"say two"});
    // This is the last line, so the interval counts from here: 4 + 10 = 14, and 13 is still too
    // early.
    EXPECT_EQ(tick(4), Words{"say three"});
    EXPECT_EQ(tick(13), Words{});
    EXPECT_EQ(tick(14), Words{"say one"});
}

TEST_F(AutoMessageTimingTest, PauseZeroSendsOneLinePerTickAndATrailingBreakAnEmptySay)
{
    // The text has three lines: "a", "b" and the empty one after the last break. After that one
    // the interval runs from 2 to 12, so the tick at 3 is silent.
    change([](ServerSettings& s) {
        s.autoMessageLineInterval = 0;
        s.autoMessage = "a\r\nb\r\n";
    });
    EXPECT_EQ(tick(0), Words{"say a"});
    EXPECT_EQ(tick(1), Words{"say b"});
    EXPECT_EQ(tick(2), Words{"say "});
    EXPECT_EQ(tick(3), Words{});
}

TEST_F(AutoMessageTimingTest, AShorterTextRestartsAtTheFirstLine)
{
    EXPECT_EQ(tick(0), Words{"say one"});
    EXPECT_EQ(tick(2), Words{"say two"});
    // Two lines are out, so the position is past the end of a text with one line and has to go
    // back to 0 before it is used.
    change([](ServerSettings& s) { s.autoMessage = "only"; });
    EXPECT_EQ(tick(4), Words{"say only"});
    EXPECT_EQ(tick(6), Words{}) << "after the last line the interval";
    EXPECT_EQ(tick(14), Words{"say only"});
}

TEST_F(AutoMessageTimingTest, SwitchedOffItWaitsAndGoesOnWithTheNextLine)
{
    EXPECT_EQ(tick(0), Words{"say one"});
    change([](ServerSettings& s) { s.autoMessageEnabled = false; });
    EXPECT_EQ(tick(2), Words{});
    EXPECT_EQ(tick(3), Words{});
    change([](ServerSettings& s) { s.autoMessageEnabled = true; });
    EXPECT_EQ(tick(5), Words{"say two"});
    // The next line is due at 5 + 2 = 7, so at 9 it is the empty text and not the pause that keeps
    // the server silent.
    change([](ServerSettings& s) { s.autoMessage.clear(); });
    EXPECT_EQ(tick(9), Words{}) << "an empty text has no lines";
}

TEST_F(AutoMessageTimingTest, AServerHoldsAtMostOnePendingLine)
{
    // Not the selected server: nobody takes its queue.
    sendAutoMessages(servers, t0);
    // The second line falls due at 2, but "say one" still waits in the queue. The position must
    // stay put meanwhile, or lines would be skipped unsent.
    for (int s = 2; s <= 60; s += 2)
        sendAutoMessages(servers, t0 + std::chrono::seconds(s));
    auto queued = server->takeCommands();
    EXPECT_EQ(Words(queued.begin(), queued.end()), Words{"say one"});
    // Once it went out, the cycle goes on with the next line, not with a backlog.
    sendAutoMessages(servers, t0 + 62s);
    queued = server->takeCommands();
    EXPECT_EQ(Words(queued.begin(), queued.end()), Words{"say two"});
}

TEST_F(AutoMessageTimingTest, WithoutRconPasswordTheCycleMovesOn)
{
    // Without a password nothing is queued, yet each due line counts as done: two ticks leave the
    // position at 2. A line still waiting in the queue, in contrast, holds the position.
    server->setRconPassword("");
    sendAutoMessages(servers, t0);
    sendAutoMessages(servers, t0 + 2s);
    EXPECT_EQ(server->read([](const ServerState& s) { return s.status.autoMessageLine; }), 2);
    EXPECT_TRUE(server->takeCommands().empty());
}

} // namespace
