#pragma once

// Every window of the library is modal on a thread that runs Qt's widgets.
// When the program has its own application: on its thread, the caller
// blocked until the window closes. Else on the calling thread, with an
// application the plugin makes on the first call and keeps; a call from any
// other thread then gets SEAL_CONSOLE_NOT_SHOWN (as does a program whose
// application has no widgets).

#include <functional>

namespace seal::console {

int RunModal(const std::function<int()>& body);

}  // namespace seal::console
