#pragma once

// The serial port under the link's serial mode: a termios port set up as the
// device expects (8 data bits, no parity, 1 stop bit, DTR off, RTS on, no
// output XON/XOFF flow, input XON/XOFF flow on, raw bytes: nothing dropped or
// translated). The link polls it from its waiting loop, so received bytes are
// handled on the caller's thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace seal {

class SerialPort {
public:
    // Opens and configures the port. Throws std::runtime_error with the
    // system's message when it cannot, or when the rate has no termios speed.
    SerialPort(const std::string& name, int baudRate);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Writes every byte; throws std::runtime_error on failure.
    void Write(std::span<const std::uint8_t> bytes);
    // The bytes received and not read yet, without waiting; throws on failure.
    std::vector<std::uint8_t> ReadAvailable();
    // Drops the bytes received and not read yet.
    void DiscardInput();

    // Rates with a termios speed: every rate the link probes, and the other
    // standard rates from 1200 up.
    static bool IsSupportedRate(int baudRate);

private:
    int fd_ = -1;
};

}  // namespace seal
