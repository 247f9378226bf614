// Feeds arbitrary bytes through CPConvertBuf between every pair of encodings,
// with the buffer sized exactly n + 1 so any write past it is caught.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codepager/codepager.h"

namespace {

constexpr std::array kNames{"CP1253", "CP737", "UTF8", "UTF7", "ANSI", "Unicode", "ASCII", "other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const char* from = kNames[data[0] & 7];
    const char* to = kNames[(data[0] >> 3) & 7];
    const std::size_t n = size - 1;
    std::vector<char> buffer(n + 1, '\x5a');
    if (n > 0) {
        std::memcpy(buffer.data(), data + 1, n);
    }
    if (CPConvertBuf(from, to, buffer.data(), static_cast<std::int32_t>(n)) != 0) {
        __builtin_trap();  // every byte sequence converts; only bad arguments fail
    }
    return 0;
}
