// The upload's multipart body: byte for byte for a fixed time, unchanged on
// the wire, and read back by an independent multipart reader (the simulated
// tax server's HTTP library).

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/multipartformdata.h"
#include "common/sendhttp.h"
#include "platform/datetime.h"
#include "tests/support/tempdir.h"
#include "tools/gsissim/server.h"
#include "tools/gsissim/sfilecheck.h"

namespace {

using namespace std::string_literals;

// A wall clock that always reads the same time.
class FixedClock final : public seal::Clock {
public:
    // wallNow always returns this time, so a boundary built from the clock is fixed and can be
    // written out in the expected text.
    explicit FixedClock(std::chrono::system_clock::time_point at) : at_(at) {}
    // The steady clock stays real, so elapsed-time checks in the code under test still advance;
    // only the wall time is frozen.
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return at_; }
    // Returns at once, so any wait between attempts costs no time under this clock.
    void sleepFor(std::chrono::milliseconds) override {}

private:
    std::chrono::system_clock::time_point at_;
};

// Goes through seal::fromLocal, so the expected boundaries are written in local calendar fields
// whatever zone the machine is in.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond) {
    return seal::fromLocal({year, month, day, hour, minute, second, millisecond});
}

// Worked case: 2024-12-06 15:30:45.012 gives 12, 06, 24, 153045 and 012 after eight hyphens. The
// 2009 case shows that every field is zero-padded and the year keeps two digits.
TEST(MultipartBody, BoundaryIsEightHyphensAndTheLocalTimeAsMonthDayYearTime) {
    struct Case {
        seal::LocalDateTime at;
        const char* boundary;
    };
    const Case cases[] = {
        {{2024, 12, 6, 15, 30, 45, 12}, "--------120624153045012"},
        {{2009, 1, 2, 3, 4, 5, 6}, "--------010209030405006"},
        {{2031, 11, 30, 23, 59, 59, 999}, "--------113031235959999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seal::MakeBoundary(seal::fromLocal(c.at)), c.boundary);
    }
}

TEST(MultipartBody, IsByteExactForAFixedTime) {
    // The body's delimiter lines put two more hyphens before this boundary, giving ten, and the
    // closing line adds two after it.
    seal::TMultipartFormData form(seal::MakeBoundary(localTime(2024, 12, 6, 15, 30, 45, 12)));
    form.addField("IV", "00112233445566778899AABBCCDDEEFF");
    // The content holds NUL, CR LF and a byte above 0x7F, so the comparison proves binary bytes
    // pass unchanged. The s suffix keeps the NUL, where a C string would end.
    form.addFile("S_TXT_FILE", "ER01234567824120615300001_s.txt", "multipart/form-data", "\x01\x00\r\n\xff"s);
    form.finish();
    form.finish();  // a second closing changes nothing

    // After the file bytes come CR LF and then one more CR LF before the closing delimiter. The
    // last test shows that an independent reader counts that extra pair as file content.
    const std::string expected =
        "----------120624153045012\r\n"
        "Content-Disposition: form-data; name=\"IV\"\r\n"
        "\r\n"
        "00112233445566778899AABBCCDDEEFF\r\n"
        "----------120624153045012\r\n"
        "Content-Disposition: form-data; name=\"S_TXT_FILE\"; filename=\"ER01234567824120615300001_s.txt\"\r\n"
        "Content-Type: multipart/form-data\r\n"
        "\r\n"
        "\x01\x00\r\n\xff\r\n"
        "\r\n"
        "----------120624153045012--\r\n"s;
    EXPECT_EQ(form.body(), expected);
    EXPECT_EQ(form.size(), expected.size());
    // The header names the boundary without the two hyphens the body adds in front of it.
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=--------120624153045012");
}

TEST(MultipartBody, RefusesTextsThatWouldBreakItsLines) {
    // Each lambda builds a fresh form, so a throw from one check leaves no state behind for the
    // next.
    const auto field = [](std::string name) {
        seal::TMultipartFormData form("--------120624153045012");
        form.addField(name, "v");
    };
    const auto file = [](std::string fileName, std::string type) {
        seal::TMultipartFormData form("--------120624153045012");
        form.addFile("S_TXT_FILE", fileName, type, "bytes");
    };
    // Each bad text holds a CR, an LF or a double quote. Any of these could end a header line or
    // close a quoted name early; the first one would add a Content-Type header of its own.
    for (const std::string bad : {"a\r\nContent-Type: x", "a\"b", "a\nb", "a\rb"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(field(bad), std::invalid_argument);
        EXPECT_THROW(file(bad, "multipart/form-data"), std::invalid_argument);
        EXPECT_THROW(file("s.txt", bad), std::invalid_argument);
    }
    // The boundary is checked as well, since a CR LF in it would break every delimiter line.
    EXPECT_THROW(seal::TMultipartFormData("--a\r\n"), std::invalid_argument);

    seal::TMultipartFormData closed("--------120624153045012");
    closed.finish();
    // After finish, adding a part throws, so the closing delimiter stays the last line.
    EXPECT_THROW(closed.addField("IV", "v"), std::invalid_argument);
    // Values are data: a percent sign or a line break there is carried as it is.
    seal::TMultipartFormData values("B");
    values.addField("IV", "100%\r\n");
    // The searched text spans the blank line after the part header, the value with its own CR LF,
    // and the CR LF that ends the part.
    EXPECT_NE(values.body().find("\r\n\r\n100%\r\n\r\n"), std::string::npos);
}

TEST(MultipartBody, FilePartTakesTheFileNameWithoutItsFolder) {
    seal::test::TempDir dir;
    const auto path = dir.write("sub/ER01234567824120615300001_s.txt", "abc");
    seal::TMultipartFormData form("B");
    // Reads the file from disk and names the part after the last path component only.
    form.addFileFromPath("S_TXT_FILE", path, "multipart/form-data");
    EXPECT_NE(form.body().find("filename=\"ER01234567824120615300001_s.txt\"\r\n"), std::string::npos);
    EXPECT_EQ(form.body().find("sub/"), std::string::npos);
    // A missing file is reported as runtime_error rather than giving an empty part.
    EXPECT_THROW(form.addFileFromPath("S_TXT_FILE", dir.path() / "missing", "x"), std::runtime_error);
}

// One HTTP request exactly as it arrived on the socket, read without any
// HTTP library: the header block as text and the body by Content-Length.
class CapturingServer {
public:
    // Binding port 0 on loopback lets the system pick a free port, which getsockname reads back.
    // The serving thread starts only once port_ is set, so url() is valid as soon as construction
    // returns.
    CapturingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("listener");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down the listener lets a serve thread still blocked in accept return when accept
    // fails, so join can finish even if no request arrived.
    ~CapturingServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
    // Waits for the request to be served.
    std::pair<std::string, std::string> request() {
        // Joining first means head_ and body_ are read only after serve has finished writing them.
        // The empty thread put in its place keeps the destructor's join valid.
        thread_.join();
        thread_ = std::thread([] {});
        return {head_, body_};
    }

private:
    // Handles exactly one connection: it reads the header block and then Content-Length body
    // bytes, records both, answers 200 OK, half-closes and drains until the client closes.
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        std::string data;
        char buffer[65536];
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        while (true) {
            // The header end is searched for only until it is found. head_ keeps the last header
            // line's CR LF (headEnd + 2) but not the blank line.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                head_ = data.substr(0, headEnd + 2);
                const auto at = head_.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", and stoul stops at the following CR.
                // Without that header the length is 0 and the request ends at the blank line.
                length = at == std::string::npos ? 0 : std::stoul(head_.substr(at + 16));
            }
            // Example: with the header ending at offset 200 and a length of 10, reading stops once
            // 214 bytes are held.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            // A closed or failed connection ends the read with whatever has arrived; the body
            // check then shows the shortfall.
            if (got <= 0) break;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        // The body is everything after the blank line, so any bytes beyond Content-Length would
        // also show up in the comparison.
        if (headEnd != std::string::npos) body_ = data.substr(headEnd + 4);
        // A fixed length with Connection: close lets the client read exactly the two bytes OK and
        // finish.
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
        // Draining until the client closes avoids closing with unread data, which on TCP resets
        // the connection and can cost the client the reply.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string head_;
    std::string body_;
};

TEST(MultipartBody, PostFormSendsTheBodyUnchangedEvenAboveOneMebibyte) {
    CapturingServer server;
    seal::test::TempDir dir;
    // 1.5 MiB is above one mebibyte, so any size limit or chunking at that size would show.
    std::string bytes(1536 * 1024, '\0');  // NUL bytes: a text length would stop at the first
    // 7 is odd and so coprime to 256, so the truncated i * 7 runs through all 256 byte values, NUL
    // and CR LF included; for example, i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const auto file = dir.write("ER01234567824120615300001_s.txt", bytes);

    // The fixed clock makes PostForm choose the boundary --------120624153045012, so its body can
    // be rebuilt exactly below.
    FixedClock clock(localTime(2024, 12, 6, 15, 30, 45, 12));
    seal::TTaskDescRec task;
    task.url = server.url();
    task.fileName = file.filename().string();
    // The FILE entry carries a path whose file PostForm reads, while the field entry carries its
    // value as text; both become parts in this order.
    task.fields = {{"field", "IV", "00112233445566778899AABBCCDDEEFF"}, {"FILE", "S_TXT_FILE", file.string()}};
    seal::PostOptions options;
    options.clock = &clock;
    EXPECT_EQ(seal::PostForm(task, options), seal::kPostAccepted);
    const auto [head, body] = server.request();

    // The same parts and the same time give the same bytes, which went out unchanged.
    seal::TMultipartFormData expected("--------120624153045012");
    expected.addField("IV", "00112233445566778899AABBCCDDEEFF");
    expected.addFile("S_TXT_FILE", file.filename().string(), "multipart/form-data", bytes);
    expected.finish();
    // Comparing with == keeps a failure message to the two sizes instead of printing 1.5 MiB of
    // bytes.
    EXPECT_TRUE(body == expected.body()) << "received " << body.size() << " of " << expected.size() << " bytes";
    EXPECT_TRUE(head.starts_with("POST /upload HTTP/1.1\r\n")) << head;
    for (const std::string& line : std::vector<std::string>{"Content-Type: multipart/form-data; boundary=--------120624153045012\r\n",
                                   "Content-Length: " + std::to_string(expected.size()) + "\r\n",
                                   "Accept: text/html, */*\r\n",
                                   "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"}) {
        EXPECT_NE(head.find(line), std::string::npos) << line << " missing in\n" << head;
    }
    // Neither header may appear, so the body goes out as one block of the stated length, which is
    // all CapturingServer can read.
    for (const std::string& absent : std::vector<std::string>{"Expect:", "Transfer-Encoding:"}) {
        EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in\n" << head;
    }
}

TEST(MultipartBody, TheSimulatedServerReadsAndAcceptsTheStationsUpload) {
    constexpr const char* key = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
    seal::test::TempDir dir;
    seal::gsissim::Options options;
    // The server finds the key for serial ER012345678 in this file, and the same key is given to
    // the sender below.
    options.keyFile = dir.write("keys.ini", "[Keys]\nER012345678="s + key + "\n");
    seal::gsissim::Server server(options);
    server.start();

    const std::string sText =
        "123456789;;ER012345678;;2412061530;1;101;0001;173;A;1;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;"
        "12.40;EUR;9F86D081884C7D659A2FEAA0C55AD015\r\nZ ER012345678 0001 12.40\r\n";
    const auto sFile = dir.write("abc/ER01234567824120615300001_s.txt", sText);
    seal::TSRptRec rec;
    rec.EsdNo = "ER012345678";
    rec.sFile = sFile.string();
    rec.iv = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    seal::SendSFileSetup setup;
    // seen.path below is /upload, so server.url() already ends in a slash.
    setup.url = server.url() + "upload";
    setup.aesKey = key;
    setup.tempFolder = dir.folder();
    ASSERT_TRUE(seal::SendSFile(rec, setup));
    // The cipher is produced separately, with the same file, key and IV, so the server's digest
    // can be checked against bytes that did not travel.
    const std::string cipher = [&] {
        const auto copy = dir.path() / "cipher";
        EXPECT_TRUE(seal::EncryptSFile(rec.sFile, copy.string(), key, rec.iv));
        return seal::test::TempDir::read(copy);
    }();

    const auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& seen = uploads[0];
    EXPECT_EQ(seen.path, "/upload");
    // The real clock is used here, so only the boundary's shape is checked: eight hyphens and
    // fifteen digits, as MakeBoundary builds it.
    EXPECT_TRUE(std::regex_match(seen.contentType, std::regex(R"(multipart/form-data; boundary=-{8}[0-9]{15})")))
        << seen.contentType;
    EXPECT_EQ(seen.partCount, 2u);
    EXPECT_EQ(seen.iv, rec.iv);
    EXPECT_EQ(seen.fileName, "ER01234567824120615300001_s.txt");
    EXPECT_EQ(seen.fileContentType, "multipart/form-data");
    EXPECT_EQ(seen.fileDigest, seal::gsissim::Digest(cipher + "\r\n"))
        << "the extra CR LF before the closing line stays with the file";
    // The plain digest matching the original text shows that the server decrypted the upload with
    // the IV it received in the other part.
    EXPECT_EQ(seen.plainDigest, seal::gsissim::Digest(sText));
    EXPECT_EQ(seen.answer, "OK");
    // SendSFile stores the server's answer in the record, so the caller sees the reply without a
    // second request.
    EXPECT_EQ(rec.Reply, "OK");
}

}  // namespace
