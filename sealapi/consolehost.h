#pragma once

// What the library offers its window plugin beyond the exports: its texts,
// sealapidll.cfg and a view of the registry (keys never leave it).

#include "sealapi/consoleabi.h"

namespace seal {

const SealConsoleHost& ConsoleHost();

}  // namespace seal
