#pragma once

// The library's windows live in a plugin (libsealapi-console.so, Qt) so that
// libsealapi itself links no widget library. It is loaded on first need, only
// when a display is there, from the folder of libsealapi and then from the
// installed library folder.

#include <string>

#include "sealapi/consoleabi.h"

namespace seal {

// The plugin's table, or nullptr with the reason in whyNot (windows switched off, no display, no
// plugin file, a plugin of another interface version). The display is judged
// on every call (a local X display must answer on its socket); a load is tried
// once per process.
const SealConsolePlugin* ConsolePlugin(std::string& whyNot);

}  // namespace seal
