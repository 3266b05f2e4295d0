#pragma once

namespace korvix {

// Which servers the background polling talks to; `None` polls no server at all. The values are the
// positions of the settings' radio buttons, in config.cfg's order.
enum class PollPolicy { AllVisible, SelectedOnly, TwoAtATime, None };

} // namespace korvix
