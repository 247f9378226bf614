#pragma once

// What the library offers its window plugin beyond the exports: its texts,
// sealapidll.cfg, a view of the registry (keys never leave it) and the
// writing of a file a person chose, by the library's rule for outputs.

#include "sealapi/consoleabi.h"

namespace seal {

const SealConsoleHost& ConsoleHost();

}  // namespace seal
