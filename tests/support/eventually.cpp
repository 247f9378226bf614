/*
 * Polls the condition every 10 ms for 2000 rounds, about 20 s in all, then checks it one last
 * time.
 */
#include "tests/support/eventually.h"

#include <chrono>
#include <thread>

namespace seal::test {

bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace seal::test
