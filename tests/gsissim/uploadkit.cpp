/*
 * Builds uploads for the simulated tax server without the station's code. ELine and SFileText
 * compose the plain S text, SFileName gives its name, and Encrypt zero-pads that text to 16-byte
 * blocks and encrypts it with a hex key and IV. PostUpload or MultipartBody then carry the result
 * as the IV and S_TXT_FILE form parts. KeyFileText puts both test serials and their keys under one
 * [Keys] section, matching the constants the uploads use. RawConnection wraps a loopback socket
 * for requests written by hand and reads until the server closes or falls quiet.
 */
#include "tests/gsissim/uploadkit.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "cryptbridge/cryptbridge.h"
#include "tests/support/socketio.h"

namespace seal::gsissim::test {
namespace {

// Reads the hex text two digits at a time with std::stoi in base 16. For example, "0A1F" gives the
// bytes 0x0A and 0x1F.
std::vector<unsigned char> bytes(std::string_view hex) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Zero-fills z to four digits, so 12 becomes "0012". The same text appears both in the file name
// and in the E lines.
std::string four(int z) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", z);
    return text;
}

}  // namespace

std::string ELine(std::string_view serial, int z, int n) {
    // Joins 23 fields with ';'. Only the serial, z as four digits and the document number n vary,
    // and n also sets the seventh field to 100 + n. The fifth field repeats the date and time that
    // SFileName uses.
    const std::string fields[] = {"123456789", "", std::string(serial), "", "2412061530", std::to_string(n),
                                  std::to_string(100 + n), four(z), "173", "A", std::to_string(n), "10.00", "0.00",
                                  "0.00", "0.00", "0.00", "2.40", "0.00", "0.00", "0.00", "12.40", "EUR",
                                  "9F86D081884C7D659A2FEAA0C55AD015"};
    std::string line = fields[0];
    for (std::size_t i = 1; i < std::size(fields); ++i) line += ";" + fields[i];
    return line;
}

std::string SFileText(std::string_view serial, int z, int documents) {
    std::string text;
    for (int n = 1; n <= documents; ++n) text += ELine(serial, z, n) + "\r\n";
    // Each E line and the closing line end in CR LF, and the closing line repeats the serial and
    // the four-digit z.
    return text + "Z " + std::string(serial) + " " + four(z) + " 12.40 2.40\r\n";
}

std::string SFileName(std::string_view serial, int z) { return std::string(serial) + "2412061530" + four(z) + "_s.txt"; }

std::string Encrypt(std::string_view plain, std::string_view keyHex, std::string_view ivHex) {
    std::string padded(plain);
    // Rounds the length up to a multiple of 16 with '\0' bytes, so 100 bytes become 112. An empty
    // text stays empty and gives an empty cipher.
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    std::string cipher(padded.size(), '\0');
    const auto key = bytes(keyHex);
    const auto iv = bytes(ivHex);
    // Any result other than 1 throws, so a test never goes on with a cipher of zero bytes.
    if (AES256CBCNoPaddingEncrypt(key.data(), iv.data(), reinterpret_cast<unsigned char*>(cipher.data()),
                                  reinterpret_cast<const unsigned char*>(padded.data()),
                                  static_cast<int32_t>(padded.size())) != 1) {
        throw std::runtime_error("test encryption failed");
    }
    return cipher;
}

std::string KeyFileText() {
    return "[Keys]\n" + std::string(kSerial) + "=" + std::string(kKey) + "\n" + std::string(kOtherSerial) + "=" +
           std::string(kOtherKey) + "\n";
}

httplib::Result PostUpload(std::uint16_t port, const PostParts& parts) {
    httplib::Client client("127.0.0.1", port);
    // The ten-second read timeout is longer than the server's normal answers. The fault test
    // therefore builds its own client when it needs a shorter timeout.
    client.set_read_timeout(std::chrono::seconds(10));
    httplib::MultipartFormDataItems items;
    // withIv and withFile leave out a whole part rather than sending it empty. The server answers
    // a missing part with HTTP 400.
    if (parts.withIv) items.push_back({"IV", parts.iv, "", ""});
    if (parts.withFile) items.push_back({"S_TXT_FILE", parts.content, parts.fileName, "multipart/form-data"});
    return client.Post("/upload", items);
}

std::string MultipartBody(const PostParts& parts) {
    return "--BOUNDARY\r\nContent-Disposition: form-data; name=\"IV\"\r\n\r\n" + parts.iv +
           "\r\n--BOUNDARY\r\nContent-Disposition: form-data; name=\"S_TXT_FILE\"; filename=\"" + parts.fileName +
           "\"\r\nContent-Type: multipart/form-data\r\n\r\n" + parts.content + "\r\n--BOUNDARY--\r\n";
}

RawConnection::RawConnection(std::uint16_t port) : fd_(seal::test::ConnectLoopback(port)) {}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
        // SIGPIPE. The loop resends whatever remains after a partial send.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string RawConnection::readAll(std::chrono::milliseconds wait) {
    std::string received;
    char buffer[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // The wait restarts after each chunk, so it limits the silence between chunks rather than
        // the total time. A timeout or poll error returns what has arrived so far.
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return received;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

bool RawConnection::closedByServer(std::chrono::milliseconds wait) { return seal::test::ClosedByPeer(fd_, wait); }

}  // namespace seal::gsissim::test
