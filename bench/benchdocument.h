#pragma once

// The document every signing benchmark sends: a receipt of about 1 KiB and
// its 22-field E line, signed on a simulated ESD of this serial.

#include <string>

namespace seal::bench {

inline const std::string kSerial = "ER012345678";
inline const std::string kEData =
    "123456789;987654321;;;;;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0";
// The simulated ESD's daily limit is 5000; the benchmarks close the day before it.
inline constexpr int kDocumentsPerDay = 4000;

inline std::string DocumentBody() {
    std::string body;
    while (body.size() < 900) {
        body += "ITEM " + std::to_string(body.size()) + "     1 x 1.00        1.00\r\n";
    }
    return body + "TOTAL 12.40\r\n";
}

}  // namespace seal::bench
