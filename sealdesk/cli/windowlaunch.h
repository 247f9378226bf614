#pragma once

// The station with windows is its own program, sealdesk-gui, beside sealdesk:
// the headless program and the administration commands link no widget
// library, and `sealdesk` without --headless hands over to it.

#include <string>

namespace seal::station::cli {

inline constexpr const char* kWindowProgram = "sealdesk-gui";

// True when a display is there to show windows on: an X or Wayland display,
// or a Qt platform chosen by QT_QPA_PLATFORM (offscreen in tests).
bool DisplayAvailable();

// The line that says there is no display, and what to do instead.
std::string NoDisplayMessage();

// Replaces this process by the window program for home. Returns only when it
// cannot: kExitFailed with the reason printed. False in found when this build
// has no window program, and nothing is printed.
int RunWithWindows(const std::string& home, bool& found);

}  // namespace seal::station::cli
