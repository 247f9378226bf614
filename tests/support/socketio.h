#pragma once

#include <cstddef>
#include <string>

namespace seal::test {

// Appends exactly count bytes from the socket to into. False when the peer
// closes, fails, or sends nothing for guardMs (a real-time guard so that a
// broken test fails instead of hanging).
bool ReadExactly(int fd, std::string& into, std::size_t count, int guardMs = 20000);

}  // namespace seal::test
