#pragma once

class QWidget;

namespace korvix {

// SIGTERM (logout, kill) and SIGINT (Ctrl+C in a terminal) end the program the normal way: the main
// window is closed and the event loop ends, so that the close sequence saves every file, also when
// the window is hidden in the notification area. Call once, after the window exists.
void endProgramOnSignals(QWidget* mainWindow);
// Whether a signal asked the program to end. A signal that came while a start-up message box was open
// ended that box's event loop before the program's own loop ran: the caller must not start it then.
bool endRequestedBySignal();

} // namespace korvix
