#pragma once

namespace korvix {

class Server;

// One tab of the main window's lower panel. The main window tells the page that is shown what to
// show, and nothing else: it never reaches into a page's controls.
class ServerPage
{
public:
    enum class Reason {
        Shown, // another server was selected, the page was shown or the panel resized: start afresh
        Tick,  // the scheduler tick: the selected server's status may have changed
    };

    virtual ~ServerPage() = default;

    // `server` is the selected server, null when the selection is none.
    virtual void showServer(const Server* server, Reason reason) = 0;
};

} // namespace korvix
