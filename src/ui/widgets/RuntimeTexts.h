#pragma once

#include <QString>

#include <functional>

namespace korvix::runtime {

// The program's message vocabulary: grid headings, message boxes, dialog prompts and the busy label,
// kept under the keys "strarr0" to "strarr55" of the language files. Built-in texts are German; a
// language replaces them all at once. Main thread only.
// The texts by what they are for; the number of each is its key's number.
enum class Text {
    ServerInfoHeading,        // strarr0
    ServerNameHeading,        // strarr1
    ServerPingHeading,        // strarr2
    ServerMapHeading,         // strarr3
    ServerPlayersHeading,     // strarr4
    ServerAddressHeading,     // strarr5
    ServerHostInfoHeading,    // strarr6
    InfoVariableHeading,      // strarr7
    InfoValueHeading,         // strarr8
    PlayerNameHeading,        // strarr9
    PlayerPingHeading,        // strarr10
    PlayerScoreHeading,       // strarr11
    PlayerGuidHeading,        // strarr12
    PlayerAliasHeading,       // strarr13
    PlayerAddressHeading,     // strarr14
    PlayerHostInfoHeading,    // strarr15
    VariableNameHeading,      // strarr16
    VariableValueHeading,     // strarr17
    DescriptionHeading,       // strarr18
    BrowserAddressHeading,    // strarr19
    BrowserNameHeading,       // strarr20
    BrowserMapHeading,        // strarr21
    BrowserPlayersHeading,    // strarr22
    BrowserMaxPingHeading,    // strarr23
    BrowserModHeading,        // strarr24
    BrowserPureHeading,       // strarr25
    BrowserPasswordHeading,   // strarr26
    BrowserVoiceHeading,      // strarr27
    CommandHeading,           // strarr28
    BrowserPingHeading,       // strarr29
    AddressBoxHint,           // strarr30
    AddFailed,                // strarr31
    AddFailedFormat,          // strarr32
    AddFailedExample,         // strarr33
    AddFailedFiltered,        // strarr34
    KickReasonCaption,        // strarr35
    TextGoesToPlayer,         // strarr36
    KickNote,                 // strarr37
    BanNote,                  // strarr38
    BanReasonCaption,         // strarr39
    TempBanReasonCaption,     // strarr40
    TempBanNote,              // strarr41
    MessagePlayerCaption,     // strarr42
    MessageAllCaption,        // strarr43
    TextGoesToAll,            // strarr44
    DeleteAllServersQuestion, // strarr45
    DeleteAllServersCaption,  // strarr46
    KickAllQuestion,          // strarr47
    KickAllCaption,           // strarr48
    KickAllReasonCaption,     // strarr49
    KickAllPrompt,            // strarr50
    KickAllNote,              // strarr51
    TransferActive,           // strarr52
    GametypeChangeQuestion,   // strarr53
    GametypeChangeCaption,    // strarr54
    PlayerRateHeading,        // strarr55
};
inline constexpr int kCount = 56;

// The current text.
QString text(Text key);
// The German text the program is built with.
QString builtIn(Text key);
// The language file's key: "strarr" and the number.
QString keyOf(Text key);
void set(Text key, const QString& text);
// Back to the built-in texts.
void reset();

// A text of the program's own beyond the design's vocabulary (window titles, box items, messages,
// notices), under a key of its own in the language files: looked up each time it is shown, so it
// follows a language change at once; a key the file lacks is appended with the German `builtIn`.
// Keys are lower case and dotted by window or subject ("f6.caption", "msg.join.noexe").
QString lookup(const QString& key, const QString& builtIn);
// Who answers `lookup`: the language setup while it lives. Unset, every lookup gives `builtIn`.
using Lookup = std::function<QString(const QString& key, const QString& builtIn)>;
void setLookup(Lookup lookup);

} // namespace korvix::runtime
