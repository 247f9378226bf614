#pragma once

// Every window of the library is modal on a thread that runs Qt's widgets:
// the calling thread, with an application made for the call when the calling
// program has none; or, when the program's own application runs on another
// thread, that thread, with the caller blocked until the window closes.
// Qt makes its application on one thread of a process only: once a thread
// has had one of ours, a call from any other thread gets
// SEAL_CONSOLE_NOT_SHOWN (as does a program whose application has no widgets).

#include <functional>

namespace seal::console {

int RunModal(const std::function<int()>& body);

}  // namespace seal::console
