#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvix {

class ServerList;

// The lines of an automatic message: the text before each CR LF, and the rest after the last one even
// when it is empty; an empty text has none.
std::vector<std::string> autoMessageLines(std::string_view text);

// One tick of the automatic messages, for every server with its message switched on: when its next
// line is due, "say LINE" is queued for it and the next line (or, after the last, the first one after
// the interval) becomes due. A server holds at most one automatic line in its queue: while the last
// one waits to be sent (its queue goes out only while it is the selected server), nothing more is
// queued and its cycle does not move on. A server without rcon password cannot queue; its cycle moves
// on as if the line had gone out.
void sendAutoMessages(const ServerList& servers, std::chrono::steady_clock::time_point now);

} // namespace korvix
