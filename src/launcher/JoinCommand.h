#pragma once

#include "platform/ProcessStart.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

// The game's parameter text: +connect "IP:PORT" +password "PASSWORD" +name "NAME" START-PARAMS, the
// password part always present and the texts as the user typed them.
std::string joinParameterText(std::string_view ip, int port, std::string_view password, std::string_view name,
                              std::string_view startParams);

// A command line cut into arguments by the Windows rules, so that Wine rebuilds the same line for the
// game: blanks and tabs separate, double quotes group and are removed ("" is an empty argument), and
// backslashes are literal except before a double quote (2n of them give n and a grouping quote, 2n+1
// give n and a literal quote).
std::vector<std::string> splitCommandLine(std::string_view line);

// "Call of Duty 2 1.3": the game and version of a protocol; nothing for a protocol the program does
// not know.
std::optional<std::string> gameTitle(int protocol);
// "Konnte Call of Duty 2 1.3 EXE nicht finden": the message for a protocol whose program is missing;
// nothing for a protocol the program does not know.
std::optional<std::string> missingProgramMessage(int protocol);

// The start of a Windows program through the runner (itself cut into words, so it may be a command
// with arguments), or of the program itself when the runner is empty; in the program's own folder.
ProgramStart windowsProgramStart(std::string_view runner, const std::string& program,
                                 const std::vector<std::string>& arguments);

} // namespace korvix
