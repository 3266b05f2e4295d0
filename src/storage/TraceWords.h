#pragma once

#include <string>
#include <string_view>

// The trace's words for operations that several files report on, kept in one place: people who read
// traces search for these words, so they stay as they have always been.
namespace korvix::trace::words {

inline constexpr std::string_view kStart = "FormCreate";                     // reading the data folder at start
inline constexpr std::string_view kEnd = "FormClose";                        // saving at the end
inline constexpr std::string_view kAddServer = "AddServer";                  // a server added to the list
inline constexpr std::string_view kRefreshPage = "RefreshAlles2";            // a page read from its server
inline constexpr std::string_view kStatusDone = "getstatus fertig servrid:"; // one status query ended

// "word rest", for trace lines that carry more than the word.
inline std::string with(std::string_view word, std::string_view rest)
{
    std::string text(word);
    text += ' ';
    text += rest;
    return text;
}

} // namespace korvix::trace::words
