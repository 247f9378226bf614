#pragma once

// A bounded wait for something another thread or process brings about.

#include <functional>

namespace seal::test {

// True once the condition holds, polled up to 20 s.
bool Eventually(const std::function<bool()>& condition);

}  // namespace seal::test
