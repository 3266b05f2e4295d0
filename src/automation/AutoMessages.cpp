/*
 * Sends each server's automatic message one line at a time, driven by a periodic call that passes
 * in the current time. Each tick copies the message settings and the position in the cycle from
 * the server, queues at most one "say" command, and writes the new position back. The position
 * consists of the next line, its due time and the mark of the last queued command.
 */
#include "AutoMessages.h"

#include "core/ServerList.h"

namespace korvix {

std::vector<std::string> autoMessageLines(std::string_view text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    // Each search resumes two characters on, past the CR LF: "a\r\nb" gives "a" and "b", while
    // "a\r\n" gives "a" and an empty line.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
        lines.emplace_back(text.substr(start, end - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

void sendAutoMessages(const ServerList& servers, std::chrono::steady_clock::time_point now)
{
    for (std::size_t i = 0; i < servers.count(); ++i) {
        const std::shared_ptr<Server> server = servers.at(i);
        // Copies only the fields used below; the rest of the state keeps its defaults and must not
        // be relied on.
        const ServerState state = server->read([](const ServerState& s) {
            ServerState wanted;
            wanted.settings.autoMessageEnabled = s.settings.autoMessageEnabled;
            wanted.settings.autoMessage = s.settings.autoMessage;
            wanted.settings.autoMessageInterval = s.settings.autoMessageInterval;
            wanted.settings.autoMessageLineInterval = s.settings.autoMessageLineInterval;
            wanted.status.autoMessageDue = s.status.autoMessageDue;
            wanted.status.autoMessageLine = s.status.autoMessageLine;
            wanted.status.autoMessageMark = s.status.autoMessageMark;
            return wanted;
        });
        const ServerSettings& settings = state.settings;
        if (!settings.autoMessageEnabled)
            continue;
        const std::vector<std::string> lines = autoMessageLines(settings.autoMessage);
        if (lines.empty() || now < state.status.autoMessageDue)
            continue;
        // Mark 0 means no queued line is being waited for.
        if (state.status.autoMessageMark != 0 && !server->commandTaken(state.status.autoMessageMark))
            continue;

        // The message may have become shorter since the last tick, so a position outside it starts
        // again at the first line.
        int line = state.status.autoMessageLine;
        if (line < 0 || std::size_t(line) >= lines.size())
            line = 0;
        // Stays 0 unless queueCommand() sets it, and then the next tick does not wait for a
        // command that was never queued.
        std::uint64_t mark = 0;
        server->queueCommand("say " + lines[std::size_t(line)], &mark);
        ++line;
        // With two lines, a line interval of 5 and a message interval of 60, the first line makes
        // the second due 5 seconds later; the second sets the position back to 0, due after 60
        // seconds.
        auto due = now + std::chrono::seconds(settings.autoMessageLineInterval);
        if (std::size_t(line) >= lines.size()) {
            line = 0;
            due = now + std::chrono::seconds(settings.autoMessageInterval);
        }
        server->update([&](ServerState& s) {
            s.status.autoMessageLine = line;
            s.status.autoMessageDue = due;
            s.status.autoMessageMark = mark;
        });
    }
}

} // namespace korvix
