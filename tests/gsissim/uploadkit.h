#pragma once

// Material for uploads to the simulated tax server, made without the
// station's upload code: S files, their encryption and a multipart POST by
// the HTTP library's own client.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace seal::gsissim::test {

inline constexpr std::string_view kSerial = "ER012345678";
inline constexpr std::string_view kOtherSerial = "ER087654321";
inline constexpr std::string_view kKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
inline constexpr std::string_view kOtherKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899AABBCCDDEEFF";
inline constexpr std::string_view kIv = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

// An E line of 23 fields for document n of day z.
std::string ELine(std::string_view serial, int z, int n);
// The day's S file: `documents` E lines, then the D line; CR LF line ends.
std::string SFileText(std::string_view serial, int z, int documents);
// serial + "2412061530" + z as four digits + "_s.txt".
std::string SFileName(std::string_view serial, int z);
// Zero padding to whole blocks, then AES-256-CBC without padding.
std::string Encrypt(std::string_view plain, std::string_view keyHex, std::string_view ivHex);
// The key file's text: [Keys] with each serial's key.
std::string KeyFileText();

struct PostParts {
    std::string fileName;
    std::string content;
    std::string iv = std::string(kIv);
    bool withIv = true;
    bool withFile = true;
};
httplib::Result PostUpload(std::uint16_t port, const PostParts& parts);

// The multipart body of an upload with the boundary "BOUNDARY", written out
// by hand for requests the HTTP library's client would not send.
std::string MultipartBody(const PostParts& parts);

// A bare TCP connection for requests written byte by byte.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server has closed the connection.
    bool send(std::string_view bytes);
    // Everything the server sends until it closes the connection or stays
    // quiet for `wait`.
    std::string readAll(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // True when the server closed the connection within the wait.
    bool closedByServer(std::chrono::milliseconds wait);

private:
    int fd_ = -1;
};

}  // namespace seal::gsissim::test
