// The S-file upload: encryption and its padding, the reply and its messages,
// the clock decision, and posts over 127.0.0.1 to the simulated tax server
// and to servers that misbehave in ways it does not (garbage, endless bodies,
// silence, a certificate nobody trusts).

#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/pubfunc.h"
#include "common/sendhttp.h"
#include "common/uploadreply.h"
#include "platform/datetime.h"
#include "platform/messages.h"
#include "tests/gsissim/uploadkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/selfsignedcertificate.h"
#include "tests/support/tempdir.h"
#include "tools/gsissim/server.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using seal::gsissim::test::kIv;
using seal::gsissim::test::kKey;
using seal::gsissim::test::kOtherKey;
using seal::gsissim::test::kSerial;

// ------------------------------------------------------------------ helpers

std::string bytesOfHex(std::string_view hex) {
    // Digits are read in pairs, and a trailing odd digit is dropped because the loop needs both i
    // and i + 1 in range. For example, "0a1" gives the single byte 0x0a. Each pair is parsed by
    // std::stoi in base 16, which throws when a pair does not begin with a hexadecimal digit.
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// AES-256-CBC without padding by libcrypto itself, to read what was encrypted.
std::string decryptNoPadding(const std::string& cipher, std::string_view keyHex, std::string_view ivHex) {
    // Only the first 64 key digits and 32 vector digits are used. These give the 32-byte key and
    // 16-byte vector that AES-256-CBC takes, so a longer input decrypts the same as its prefix.
    const std::string key = bytesOfHex(keyHex.substr(0, 64));
    const std::string iv = bytesOfHex(ivHex.substr(0, 32));
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // One spare block beyond the cipher length leaves room for what DecryptUpdate and DecryptFinal
    // may write together. The resize below then trims the string to written + last.
    std::string plain(cipher.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // Padding removal is off, so the zero fill that EncryptSFile adds comes back as plain data
    // instead of being checked as PKCS#7 padding.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last);
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

// An HTTP server on 127.0.0.1 whose every POST runs the given handler.
class ScriptedServer {
public:
    // Passing an httplib::SSLServer gives a TLS server; without one, a plain HTTP server is made.
    // The pattern registers the handler for POST on every path of this port.
    explicit ScriptedServer(httplib::Server::Handler handler, std::unique_ptr<httplib::Server> server = nullptr)
        : server_(server ? std::move(server) : std::make_unique<httplib::Server>()) {
        server_->Post(R"(/.*)", std::move(handler));
        // Binding to any free loopback port lets servers run side by side without a fixed port. A
        // non-positive result means nothing was bound, and construction throws.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("bind");
        // listen_after_bind blocks, so it runs on its own thread. The loop below waits, a
        // millisecond at a time, until the server reports running, so url() can be posted to as
        // soon as the constructor returns.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ScriptedServer() {
        // stop has to come before join: it makes listen_after_bind return, and joining first would
        // wait forever.
        server_->stop();
        thread_.join();
    }
    // Passing "https" names the TLS address of the same port; the path is always /gsis.
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/gsis";
    }

private:
    // The server is owned here and used by the listening thread through this. It outlives that
    // thread because the destructor joins before members are destroyed.
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// A TCP listener on 127.0.0.1 that is no HTTP server: it reads the request
// and then answers bytes that are not HTTP, or nothing at all.
class RawServer {
public:
    // In Garbage mode the server answers with non-HTTP bytes once the request headers are in. In
    // Silent mode it never answers and only drains the socket until the client goes.
    enum class Mode { Garbage, Silent };

    explicit RawServer(Mode mode) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays zero from value initialisation, so bind lets the kernel choose a free
        // loopback port, which getsockname then reads back into address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("raw listener");
        }
        port_ = ntohs(address.sin_port);
        // The thread starts only after port_ is known, so url() is already correct when the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        const int client = client_.exchange(-1);
        if (client >= 0) ::shutdown(client, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/gsis"; }

private:
    // serve takes one connection and then returns; any later connection is left unanswered in the
    // backlog.
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        // The descriptor is published in client_ so the destructor can interrupt a blocking recv
        // on it.
        client_ = client;
        std::string request;
        char buffer[4096];
        // Reading stops at the blank line that ends the headers, or when the peer closes or fails.
        // In Garbage mode any request body is left unread.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        if (mode_ == Mode::Garbage) {
            // These bytes cannot start an HTTP status line, so the client gets no response it can
            // parse.
            const std::string garbage = "\x16\x03\x01 not a status line\r\n\xff\xfe\r\n\r\nOK\r\n"s;
            ::send(client, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        } else {
            // The client sees a connection that accepts its bytes and never replies, until the
            // client gives up or the destructor shuts the socket.
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        }
        // Whichever of serve and the destructor takes the descriptor first does the shutdown. The
        // close stays here, in the thread that accepted it.
        if (client_.exchange(-1) >= 0) ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    // This field is atomic because the destructor reads it from the test thread while serve writes
    // it; -1 means there is no connection to interrupt.
    std::atomic<int> client_{-1};
    std::thread thread_;
};

// A port where nobody listens: bound once, then released.
std::string closedPortUrl() {
    // Port zero makes bind choose a free port. Closing the socket without listening releases it,
    // so nothing listens on the returned URL unless another process takes the port in the
    // meantime.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/gsis";
}

// ------------------------------------------------------------------ encryption

TEST(EncryptSFile, PadsWithZeroBytesToWholeBlocksOnly) {
    seal::test::TempDir dir;
    // The sizes sit around block edges: 1 and 16 fill one block, 32 fills two, 33 and 47 fill
    // three. A size that is already a multiple of 16 gets no extra block.
    for (const std::size_t size : {1u, 16u, 32u, 33u, 47u}) {
        SCOPED_TRACE(size);
        std::string plain(size, 'S');
        plain[0] = '\0';  // a NUL inside the file is data, not an end
        const auto source = dir.write("s.txt", plain).string();
        const auto target = (dir.path() / "s.enc").string();
        ASSERT_TRUE(seal::EncryptSFile(source, target, kKey, kIv));
        const std::string cipher = seal::test::TempDir::read(target);
        // Rounds up to a multiple of 16. For example, 33 gives (33 + 15) / 16 = 3 blocks, 48
        // bytes, of which 15 are fill.
        const std::size_t blocks = (size + 15) / 16 * 16;
        ASSERT_EQ(cipher.size(), blocks);
        // Decrypting without padding removal exposes the fill itself, which must be zero bytes
        // after the original text, its leading NUL included.
        EXPECT_EQ(decryptNoPadding(cipher, kKey, kIv), plain + std::string(blocks - size, '\0'));
    }
}

TEST(EncryptSFile, KeyAndVectorAreLengthOverTwoBytesOfHexadecimalPairs) {
    seal::test::TempDir dir;
    const auto source = dir.write("s.txt", std::string(33, 'S')).string();
    const std::string key(kKey);
    const std::string iv(kIv);
    struct Case {
        const char* what;
        std::string key;
        std::string iv;
        seal::EncryptResult result;
    };
    // The table fixes the length rule as digits / 2 bytes, which must be 32 for the key and 16 for
    // the vector. A 65-digit key still gives 32 bytes and passes, while 66 and 63 digits give 33
    // and 31, so both are BadKey. A 33-digit vector gives 16 bytes, and 31 digits give 15.
    const Case cases[] = {
        {"64 and 32 digits", key, iv, seal::EncryptResult::Done},
        {"key of 65 digits: the last is ignored", key + "7", iv, seal::EncryptResult::Done},
        {"vector of 33 digits: the last is ignored", key, iv + "C", seal::EncryptResult::Done},
        {"lower case", "0a" + key.substr(2), iv, seal::EncryptResult::Done},
        {"key of 63 digits", key.substr(1), iv, seal::EncryptResult::BadKey},
        {"key of 66 digits", key + "00", iv, seal::EncryptResult::BadKey},
        {"key with a letter beyond F", "G" + key.substr(1), iv, seal::EncryptResult::BadKey},
        {"empty key", "", iv, seal::EncryptResult::BadKey},
        {"vector of 31 digits", key, iv.substr(1), seal::EncryptResult::BadIv},
        {"vector with a blank", key, " " + iv.substr(1), seal::EncryptResult::BadIv},
    };
    std::string reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = dir.path() / "s.enc";
        // The target is removed before each case, so exists() reflects only this call; a refused
        // case must leave no file behind.
        std::filesystem::remove(target);
        EXPECT_EQ(seal::EncryptSFileResult(source, target.string(), c.key, c.iv), c.result);
        EXPECT_EQ(std::filesystem::exists(target), c.result == seal::EncryptResult::Done);
        // Only cases whose key and vector start with the unaltered ones are compared. The first
        // such cipher becomes the reference, so an appended, ignored digit must yield the same
        // bytes.
        if (c.result == seal::EncryptResult::Done && c.key.starts_with(key) && c.iv.starts_with(iv)) {
            const std::string cipher = seal::test::TempDir::read(target);
            if (reference.empty()) reference = cipher;
            EXPECT_EQ(cipher, reference) << "the ignored digit changes nothing";
        }
    }
}

// An empty file and a missing path both count as BadSource, and neither creates the target.
TEST(EncryptSFile, RefusesAnEmptyOrMissingSource) {
    seal::test::TempDir dir;
    const auto empty = dir.write("empty.txt", "").string();
    const auto target = (dir.path() / "s.enc").string();
    EXPECT_EQ(seal::EncryptSFileResult(empty, target, kKey, kIv), seal::EncryptResult::BadSource);
    EXPECT_EQ(seal::EncryptSFileResult((dir.path() / "none").string(), target, kKey, kIv),
              seal::EncryptResult::BadSource);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// ------------------------------------------------------------------ replies

TEST(ServerReply, BodyLinesBecomeOneTrimmedTextJoinedByBlanks) {
    struct Case {
        std::string body;
        std::string reply;
    };
    // Lines end at \r\n, \n or a lone \r and are joined with one blank each, so "a\rb\r\n\r\nc"
    // yields a, b, an empty line and c. The result is trimmed at both ends: trailing line ends and
    // blanks leave nothing, and a leading \x01 goes while a trailing \x7f stays.
    const Case cases[] = {
        {"OK\r\n", "OK"},
        {"ERR;3\r\n12\r\n", "ERR;3 12"},
        {"ERR;3\n12", "ERR;3 12"},
        {"a\rb\r\n\r\nc", "a b  c"},  // an empty line still adds its blank
        {"  ok \t\r\n\r\n", "ok"},
        {"\x01OK\x7f", "OK\x7f"},  // trimmed up to the blank only
        {"", ""},
        {"\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seal::ReplyText(seal::ReplyLines(c.body)), c.reply) << c.body;
    }
}

TEST(ServerReply, MessageIsChosenByTheSecondPiece) {
    struct Case {
        std::string reply;
        bool accepted;
        std::string_view message;
    };
    // A reply is accepted only when the whole reply is OK in any letter case; "OK;" is not
    // accepted. For a refusal, the message depends on the second ;-separated piece alone. Codes 1,
    // 2, 3 and 4 each have their own text, while 7, 99, negatives, trailing letters, non-digits
    // and a value too large for a 32-bit int all give unknown error.
    const Case cases[] = {
        {"OK", true, ""},
        {"ok", true, ""},
        {"Ok", true, ""},
        {"OK;", false, "unknown error"},
        {"ERR;1", false, "Wrong file name S.TXT "},
        {"ERR;2", false, "Error of S/N ESD"},
        {"ERR;3", false, "Z has already been sent"},
        {"ERR;3;12", false, "Z has already been sent"},
        {"ERR;4", false, "Missing previous Z"},
        {"ERR;7", false, "unknown error"},
        {"ERR;99", false, "unknown error"},
        {"ERR;-1", false, "unknown error"},
        {"ERR;x", false, "unknown error"},
        {"ERR;3x", false, "unknown error"},
        {"ERR;99999999999", false, "unknown error"},
        {"ERR", false, "unknown error"},
        {"<html>Service Unavailable</html>", false, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(seal::IsAcceptedReply(c.reply), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(seal::ServerMessage(c.reply), c.message);
        }
    }
}

TEST(ServerReply, VerdictForTheSendingWalk) {
    using seal::ReplyKind;
    struct Case {
        std::string reply;
        ReplyKind kind;
        std::optional<int> heldUpTo;
    };
    // AlreadyHeld needs code 3 and a third piece that is a plain number once blanks are trimmed.
    // Leading zeros are fine, so 0012 reads as 12, and 9999 is taken. A sign, a letter, an inner
    // blank, 0 or 12345 make the verdict Unknown. Code 99 is a KeyError whatever follows it.
    const Case cases[] = {
        {"OK", ReplyKind::Accepted, {}},
        {"ok", ReplyKind::Accepted, {}},
        {"ERR;3;12", ReplyKind::AlreadyHeld, 12},
        {"ERR;3; 12 ", ReplyKind::AlreadyHeld, 12},
        {"ERR;3;0012", ReplyKind::AlreadyHeld, 12},
        {"ERR;3;9999", ReplyKind::AlreadyHeld, 9999},
        // How far the server got is unknown: the walk stops instead of guessing.
        {"ERR;3", ReplyKind::Unknown, {}},
        {"ERR;3;", ReplyKind::Unknown, {}},
        {"ERR;3;12a", ReplyKind::Unknown, {}},
        {"ERR;3;abc", ReplyKind::Unknown, {}},
        {"ERR;3;-5", ReplyKind::Unknown, {}},
        {"ERR;3;+5", ReplyKind::Unknown, {}},
        {"ERR;3;0", ReplyKind::Unknown, {}},
        {"ERR;3;12345", ReplyKind::Unknown, {}},
        {"ERR;3;1 2", ReplyKind::Unknown, {}},
        {"ERR;99", ReplyKind::KeyError, {}},
        {"ERR;99;anything", ReplyKind::KeyError, {}},
        {"ERR;4", ReplyKind::Unknown, {}},
        {"ERR", ReplyKind::Unknown, {}},
        {"FAIL;3;12", ReplyKind::Unknown, {}},
        {"", ReplyKind::Unknown, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto verdict = seal::ClassifyReply(c.reply);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.heldUpTo, c.heldUpTo);
    }
}

// ------------------------------------------------------------------ clock

TEST(ClockSync, SetOnlyWhenMoreThanSixtySecondsApart) {
    const seal::LocalDateTime esd{2024, 12, 6, 15, 30, 0, 0};
    const auto esdTime = seal::fromLocal(esd);
    struct Case {
        std::chrono::milliseconds serverAhead;
        bool set;
    };
    // The gap counts in whole seconds and must exceed 60 either way. So 60 s and 60.999 s leave
    // the clock alone, while 61 s and -61 s set it.
    const Case cases[] = {
        {61s, true},  {60s, false}, {-60s, false}, {-61s, true},
        {0s, false},  {60s + 999ms, false},  // whole seconds count
        {24h, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seal::EsdClockNeedsSetting(esd, esdTime + c.serverAhead), c.set) << c.serverAhead.count() << " ms";
    }
}

TEST(ClockSync, ReadsTheEsdClockAndSetsItToTheServerTime) {
    const auto server = seal::fromLocal({2024, 12, 6, 15, 31, 1, 0});
    std::vector<std::string> setTo;
    // Each access reads a fixed clock text and records every text passed to set, returning
    // setWorks. setTo is shared by reference across all the accesses built here.
    auto access = [&](std::optional<std::string> clock, bool setWorks) {
        seal::EsdClockAccess a;
        a.read = [clock] { return clock; };
        a.set = [&setTo, setWorks](const std::string& text) {
            setTo.push_back(text);
            return setWorks;
        };
        return a;
    };
    using seal::ClockSyncResult;
    using seal::UploadHost;
    // The ESD's clock reads "ssnnhhddmmyy".
    EXPECT_EQ(seal::SyncEsdClock(server, access("000015061224", true), UploadHost::Library), ClockSyncResult::Set);
    EXPECT_EQ(seal::SyncEsdClock(server, access("000015061224", false), UploadHost::Station),
              ClockSyncResult::SetFailed);
    // "000015…" reads 15:00:00 against the server's 15:31:01, which is 1861 s apart. So both calls
    // try "013115…" (seconds 01, minutes 31, hour 15). The second call reports SetFailed because
    // set returns false, yet its attempt is still recorded.
    EXPECT_EQ(setTo, (std::vector<std::string>{"013115061224", "013115061224"}));
    setTo.clear();
    // "013015…" reads 15:30:01, exactly 60 s behind the server, which is not more than 60, so set
    // is not called.
    EXPECT_EQ(seal::SyncEsdClock(server, access("013015061224", true), UploadHost::Library),
              ClockSyncResult::NotNeeded);
    EXPECT_EQ(seal::SyncEsdClock(server, access(std::nullopt, true), UploadHost::Library),
              ClockSyncResult::ReadFailed);
    // Seconds 99 and minutes 60 are no time, so this reading fails just like an absent one.
    EXPECT_EQ(seal::SyncEsdClock(server, access("996015061224", true), UploadHost::Library),
              ClockSyncResult::ReadFailed);
    // Neither a needless nor a failed reading ever reaches set.
    EXPECT_TRUE(setTo.empty());
}

// ------------------------------------------------------------------ posting

class PostFormTest : public ::testing::Test {
protected:
    // Each call writes a fresh encrypted S file for Z 1 into the fixture folder and points the
    // task's file field at it. The IV field carries the vector that file was encrypted with.
    seal::TTaskDescRec task(const std::string& url) {
        seal::TTaskDescRec t;
        t.url = url;
        t.fileName = seal::gsissim::test::SFileName(kSerial, 1);
        const auto file = dir_.write(t.fileName, seal::gsissim::test::Encrypt(
                                                     seal::gsissim::test::SFileText(kSerial, 1, 2), kKey, kIv));
        t.fields = {{"FIELD", "IV", std::string(kIv)}, {"FILE", "S_TXT_FILE", file.string()}};
        return t;
    }

    seal::test::TempDir dir_;
};

TEST_F(PostFormTest, ReplyIsTheBodysTextAndItsDateHeader) {
    struct Case {
        std::string body;
        const char* date;
        int result;
        std::string reply;
        std::optional<time_t> replyDate;
        std::vector<std::string> statuses;
    };
    const std::string name = seal::gsissim::test::SFileName(kSerial, 1);
    const Case cases[] = {
        {"ok\r\n", "Tue, 10 Dec 2024 08:00:00 GMT", seal::kPostAccepted, "ok", 1733817600,
         {name, std::string(seal::kStatusReceiving), "Done"}},
        // "3 12" is no number: the joined lines read as an unknown error.
        {"ERR;3\r\n12\r\n", "Tue, 10 Dec 2024 08:00:00 GMT", seal::kPostRefused, "ERR;3 12", 1733817600,
         {name, std::string(seal::kStatusReceiving), "Done", "unknown error"}},
        {"ERR;3;12\r\n", "Tue, 10 Dec 2024 08:00:00 GMT", seal::kPostRefused, "ERR;3;12", 1733817600,
         {name, std::string(seal::kStatusReceiving), "Done", "Z has already been sent"}},
        {"\xff\xfe garbage", nullptr, seal::kPostRefused, "\xff\xfe garbage", std::nullopt,
         {name, std::string(seal::kStatusReceiving), "Done", "unknown error"}},
        {"OK", "not a date", seal::kPostAccepted, "OK", std::nullopt,
         {name, std::string(seal::kStatusReceiving), "Done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The handler captures the case by reference. Each iteration has its own server, stopped
        // by its destructor before the next case.
        ScriptedServer server([&c](const httplib::Request&, httplib::Response& response) {
            if (c.date != nullptr) response.set_header("Date", c.date);
            response.set_content(c.body, "text/html");
        });
        std::vector<std::string> statuses;
        std::uint64_t lastSent = 0;
        std::uint64_t lastTotal = 0;
        seal::PostOptions options;
        options.progress.status = [&](std::string_view text) { statuses.emplace_back(text); };
        // Returning true lets the transfer go on. The last values reported must be equal and
        // non-zero, which shows that progress reached the full body size.
        options.progress.transfer = [&](std::uint64_t sent, std::uint64_t total) {
            lastSent = sent;
            lastTotal = total;
            return true;
        };
        auto t = task(server.url());
        EXPECT_EQ(seal::PostForm(t, options), c.result);
        EXPECT_EQ(t.reply, c.reply);
        // A Date header that is missing or unparseable leaves replyDate empty without changing the
        // result or the reply.
        if (c.replyDate) {
            EXPECT_EQ(t.replyDate, std::chrono::system_clock::from_time_t(*c.replyDate));
        } else {
            EXPECT_FALSE(t.replyDate);
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_GT(lastTotal, 0u);
        EXPECT_EQ(lastSent, lastTotal) << "the whole body went out";
    }
}

TEST_F(PostFormTest, NoReplyWithinBoundsIsAFailureWithoutReplyOrDate) {
    seal::gsissim::Options gsisOptions;
    gsisOptions.keyFile = dir_.write("keys.ini", seal::gsissim::test::KeyFileText());
    seal::gsissim::Server gsis(gsisOptions);
    gsis.start();
    // This server streams 16 KiB chunks forever. Returning the sink's write result ends the stream
    // once the client has gone.
    ScriptedServer endless([](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            static const std::string chunk(16 * 1024, 'O');
            return sink.write(chunk.data(), chunk.size());
        });
    });

    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // gives the URL
        std::function<void(seal::PostOptions&)> adjust;
    };
    // raw lives outside the table, so a RawServer built in prepare survives through the post; it
    // is reset after each case, which stops its thread.
    std::unique_ptr<RawServer> raw;
    // prepare runs just before the post, so each fault affects only its own case and is cleared
    // afterwards. The slow and silent cases cut the reply time-out to 300 ms, so the failure
    // arrives long before the 30 s delay would end.
    const Case cases[] = {
        {"HTTP 500", [&] { gsis.setHttpStatus(500, 1); return gsis.url(); }, nullptr},
        {"connection dropped", [&] { gsis.setDrop(1); return gsis.url(); }, nullptr},
        {"slow reply beyond the reply time-out",
         [&] { gsis.setDelay(30s); return gsis.url(); },
         [](seal::PostOptions& o) { o.replyTimeout = 300ms; }},
        {"a server that answers nothing",
         [&] { raw = std::make_unique<RawServer>(RawServer::Mode::Silent); return raw->url(); },
         [](seal::PostOptions& o) { o.replyTimeout = 300ms; }},
        {"a server that answers garbage",
         [&] { raw = std::make_unique<RawServer>(RawServer::Mode::Garbage); return raw->url(); }, nullptr},
        {"an endless body", [&] { return endless.url(); }, nullptr},
        {"nobody listening", [] { return closedPortUrl(); }, nullptr},
        {"another scheme", [] { return "file:///etc/passwd"s; }, nullptr},
        {"cancelled from the progress display", [&] { return gsis.url(); },
         [](seal::PostOptions& o) { o.progress.transfer = [](std::uint64_t, std::uint64_t) { return false; }; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seal::PostOptions options;
        if (c.adjust) c.adjust(options);
        std::vector<std::string> statuses;
        options.progress.status = [&](std::string_view text) { statuses.emplace_back(text); };
        auto t = task(c.prepare());
        // A stale value shows that a failed post clears the reply instead of keeping the earlier
        // one.
        t.reply = "stale";
        EXPECT_EQ(seal::PostForm(t, options), seal::kPostFailed);
        EXPECT_EQ(t.reply, "");
        EXPECT_FALSE(t.replyDate);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Done"), 0);
        gsis.clearFaults();
        raw.reset();
    }
    // The cancelled case also posts to the simulated server, so this check covers a cancelled
    // transfer as well.
    EXPECT_EQ(gsis.lastZ(std::string(kSerial)), std::nullopt) << "nothing was accepted on the way";
}

TEST_F(PostFormTest, ProxySettingsOfTheEnvironmentDoNotRerouteTheUpload) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content("OK", "text/plain");
    });
    const std::string deadProxy = closedPortUrl();
    // Both variables point at a port with no listener, so an upload routed through them would
    // fail. OK can only come over the direct connection.
    for (const char* name : {"http_proxy", "ALL_PROXY"}) ::setenv(name, deadProxy.c_str(), 1);
    auto t = task(server.url());
    const int result = seal::PostForm(t);
    // The variables are removed before the check, so later tests run without them.
    for (const char* name : {"http_proxy", "ALL_PROXY"}) ::unsetenv(name);
    EXPECT_EQ(result, seal::kPostAccepted);
}

TEST_F(PostFormTest, HttpsVerifiesTheServersCertificateAndNeverFallsBackToHttp) {
    const seal::test::Certificate certificate = seal::test::MakeSelfSignedCertificate(dir_);
    std::atomic<int> plainHits{0};
    ScriptedServer plain([&plainHits](const httplib::Request&, httplib::Response& response) {
        ++plainHits;
        response.set_content("OK", "text/plain");
    });
    const std::string plainUrl = plain.url();
    // The TLS server answers OK, except on a path ending in /downgrade. There it redirects with
    // 307 to the plain server, and since 307 keeps the POST method and body, following it would
    // send the file over plain HTTP.
    ScriptedServer server(
        [&plainUrl](const httplib::Request& request, httplib::Response& response) {
            if (request.path.ends_with("/downgrade")) {
                response.set_redirect(plainUrl, 307);
            } else {
                response.set_content("OK", "text/plain");
            }
        },
        std::make_unique<httplib::SSLServer>(certificate.certFile.c_str(), certificate.keyFile.c_str()));

    auto untrusted = task(server.url("https"));
    // Without caFile, the self-signed certificate is not trusted and the post fails.
    EXPECT_EQ(seal::PostForm(untrusted), seal::kPostFailed) << "a certificate nobody vouches for is refused";

    seal::PostOptions trusting;
    trusting.caFile = certificate.certFile;
    auto trusted = task(server.url("https"));
    EXPECT_EQ(seal::PostForm(trusted, trusting), seal::kPostAccepted);
    EXPECT_EQ(trusted.reply, "OK");

    auto downgraded = task(server.url("https") + "/downgrade");
    EXPECT_EQ(seal::PostForm(downgraded, trusting), seal::kPostFailed);
    // plainHits stays zero only if the redirect to http was never followed.
    EXPECT_EQ(plainHits, 0) << "the file never travelled unencrypted by TLS";
}

// ------------------------------------------------------------------ SendSFile

class SendSFileTest : public ::testing::Test {
protected:
    // The simulated server runs on a manual clock, so a test can move the server's time away from
    // real time. The temp folder must exist before SendSFile writes its encrypted copy there.
    SendSFileTest() {
        gsisOptions_.keyFile = dir_.write("keys.ini", seal::gsissim::test::KeyFileText());
        gsisOptions_.clock = &serverClock_;
        gsis_ = std::make_unique<seal::gsissim::Server>(gsisOptions_);
        gsis_->start();
        std::filesystem::create_directories(tempFolder());
    }

    std::filesystem::path tempFolder() const { return dir_.path() / "tmp"; }
    bool tempFolderEmpty() const { return std::filesystem::is_empty(tempFolder()); }

    // z chooses the Z number. ZNo is "000" plus its decimal digits, so 1 gives "0001" and 12 gives
    // "00012". The S file goes under abc/ with generated text unless content is given, and every
    // record gets a fresh random vector.
    seal::TSRptRec record(int z = 1, const std::string& content = {}) {
        const std::string name = seal::gsissim::test::SFileName(kSerial, z);
        seal::TSRptRec rec;
        rec.EsdNo = std::string(kSerial);
        rec.ZNo = "000" + std::to_string(z);
        rec.sFile = dir_.write("abc/" + name, content.empty() ? seal::gsissim::test::SFileText(kSerial, z, 3) : content)
                        .string();
        rec.iv = seal::RandomHex(16);
        return rec;
    }

    // The temp folder is given with a trailing slash. By default the key is the one the simulated
    // server's key file holds.
    seal::SendSFileSetup setup(std::string_view key = kKey) const {
        seal::SendSFileSetup s;
        s.url = gsis_->url();
        s.aesKey = std::string(key);
        s.tempFolder = tempFolder().string() + "/";
        return s;
    }

    seal::test::TempDir dir_;
    seal::test::ManualClock serverClock_;
    // These options are kept so the clock test can start more servers that share the same key file
    // and manual clock.
    seal::gsissim::Options gsisOptions_;
    std::unique_ptr<seal::gsissim::Server> gsis_;
};

TEST_F(SendSFileTest, UploadsTheEncryptedFileAndLeavesNoCopy) {
    auto rec = record();
    EXPECT_TRUE(seal::SendSFile(rec, setup()));
    EXPECT_EQ(rec.Reply, "OK");
    EXPECT_EQ(gsis_->lastZ(std::string(kSerial)), 1);
    EXPECT_TRUE(tempFolderEmpty());

    // A second record for the same Z is refused with code 3, naming 1 as the last Z held. The
    // encrypted copy is removed after a refusal too.
    auto again = record();
    EXPECT_FALSE(seal::SendSFile(again, setup()));
    EXPECT_EQ(again.Reply, "ERR;3;1");
    EXPECT_EQ(seal::ClassifyReply(again.Reply).heldUpTo, 1);
    EXPECT_TRUE(tempFolderEmpty());
}

// A key the server does not hold brings back ERR;99, classified as a key error, and SendSFile
// returns false.
TEST_F(SendSFileTest, AnotherKeyIsTheServersKeyError) {
    auto rec = record();
    EXPECT_FALSE(seal::SendSFile(rec, setup(kOtherKey)));
    EXPECT_EQ(rec.Reply, "ERR;99");
    EXPECT_EQ(seal::ClassifyReply(rec.Reply).kind, seal::ReplyKind::KeyError);
}

TEST_F(SendSFileTest, NothingIsSentWhenTheFileCannotBeEncrypted) {
    struct Case {
        const char* what;
        std::string key;
        std::string iv;
        bool emptyFile;
    };
    // An empty iv keeps the record's random vector. A 30-digit vector gives 15 bytes and is
    // refused, just like a 63-digit key, and an empty S file is refused as a source.
    const Case cases[] = {
        {"key of 63 digits", std::string(kKey.substr(1)), "", false},
        {"vector of 30 digits", std::string(kKey), std::string(kIv.substr(2)), false},
        {"empty S file", std::string(kKey), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = record();
        if (c.emptyFile) std::filesystem::resize_file(rec.sFile, 0);
        if (!c.iv.empty()) rec.iv = c.iv;
        rec.Reply = "stale";
        EXPECT_FALSE(seal::SendSFile(rec, setup(c.key)));
        EXPECT_EQ(rec.Reply, "");
        EXPECT_TRUE(tempFolderEmpty());
    }
    // The simulated server must have received nothing from any of the three cases.
    EXPECT_TRUE(gsis_->uploads().empty());
}

TEST_F(SendSFileTest, ClockIsSetFromTheReplyDateAsEachHostDoes) {
    using seal::UploadHost;
    serverClock_.advance(2h);
    struct Case {
        const char* what;
        UploadHost host;
        bool syncClock;
        std::function<void(seal::gsissim::Server&)> serverState;
        bool expectSet;
    };
    const auto accepts = [](seal::gsissim::Server&) {};
    // Marking Z 5 as held makes the server refuse the record's Z 1.
    const auto refuses = [](seal::gsissim::Server& s) { s.setLastZ(std::string(kSerial), 5); };
    const auto fails = [](seal::gsissim::Server& s) { s.setHttpStatus(500, 1); };
    // On the library host, the clock is set only after an accepted reply. On the station host, it
    // is also set after a refusal, as long as the server answered. An HTTP error leads to no
    // setting, and with syncClock off neither host sets the clock.
    const Case cases[] = {
        {"library, accepted", UploadHost::Library, true, accepts, true},
        {"library, refused", UploadHost::Library, true, refuses, false},
        {"station, accepted", UploadHost::Station, true, accepts, true},
        {"station, refused", UploadHost::Station, true, refuses, true},
        {"station, HTTP error", UploadHost::Station, true, fails, false},
        {"library, switched off", UploadHost::Library, false, accepts, false},
        {"station, switched off", UploadHost::Station, false, refuses, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seal::gsissim::Server server(gsisOptions_);  // a fresh one: no Z yet
        server.start();
        c.serverState(server);
        std::vector<std::string> setTo;
        auto s = setup();
        s.url = server.url();
        s.host = c.host;
        s.syncClock = c.syncClock;
        // The ESD reads real local time while the server runs two hours ahead. The gap is then
        // always over 60 s, so every case that expects a setting gets one.
        s.esdClock.read = [] { return seal::formatDateTime(seal::DateTimeFormat::EsdClock, std::chrono::system_clock::now()); };
        s.esdClock.set = [&setTo](const std::string& text) {
            setTo.push_back(text);
            return true;
        };
        auto rec = record();
        seal::SendSFile(rec, s);
        ASSERT_EQ(setTo.size(), c.expectSet ? 1u : 0u);
        if (c.expectSet) {
            const auto set = seal::parseDateTime(seal::DateTimeFormat::EsdClock, setTo[0]);
            ASSERT_TRUE(set);
            // Requiring more than one hour ahead of now leaves margin against the two-hour
            // advance.
            EXPECT_GT(seal::fromLocal(*set), std::chrono::system_clock::now() + 1h) << "the server's time, 2 h ahead";
        }
    }
}

TEST_F(SendSFileTest, TheKeyNeverReachesTheLog) {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Lines are stored under the mutex, which is held again when they are read after draining.
    auto queue = std::make_shared<seal::MessageQueue>([&](seal::MessageId, const std::string& text) {
        const std::lock_guard lock(mutex);
        lines.push_back(text);
    });
    // Program messages go to this queue until the target is reset to nullptr; drain is called
    // first, so the lines are complete before they are checked.
    seal::SetMessageTarget(queue);

    auto station = [&](std::string_view key) {
        auto s = setup(key);
        s.host = seal::UploadHost::Station;
        return s;
    };
    auto accepted = record(1);
    seal::SendSFile(accepted, station(kKey));
    auto wrongKey = record(2);
    seal::SendSFile(wrongKey, station(kOtherKey));
    // Z 2 is reused because the wrong key's key error left it without a successful upload.
    auto shortKey = record(2);
    seal::SendSFile(shortKey, station(kKey.substr(1)));
    queue->drain();
    seal::SetMessageTarget(nullptr);

    const std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    // Each line is upper-cased and searched for the 24 digits starting at the second digit of each
    // key. Starting at offset 1 means the short key, which is kKey without its first digit, is
    // caught by the same search.
    for (std::string line : lines) {
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::toupper(c); });
        for (const auto key : {kKey, kOtherKey}) {
            EXPECT_EQ(line.find(key.substr(1, 24)), std::string::npos) << line;
        }
    }
    // The station must still log the key-length failure in words.
    const bool keyLengthLogged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Error aes key length") != std::string::npos;
    });
    EXPECT_TRUE(keyLengthLogged) << "the station names what was wrong, without the key";
}

}  // namespace
