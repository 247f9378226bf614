/*
 * Tells whether a stream's descriptor is a terminal; null is not.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace seal {

bool isTerminal(std::FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) == 1; }

}  // namespace seal
