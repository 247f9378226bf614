#pragma once

// Why the station with its windows could not start, shown to the person who
// started it: from the menu nobody reads standard error.

#include <string>

namespace seal::gui {

// Shows the reason in a message box and waits for its OK. Makes an
// application for the box when the program has none (any more).
void ShowStartFailure(int argc, char** argv, const std::string& reason);

}  // namespace seal::gui
