#pragma once

// Whether an output stream is a terminal a person watches, so that progress
// lines that redraw themselves go only there and never into logs or pipes.

#include <cstdio>

namespace seal {

bool isTerminal(std::FILE* stream);

}  // namespace seal
