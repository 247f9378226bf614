// Key, certificate and peer files that are not regular files: a FIFO with no
// writer, a folder, a device. Each call must fail with its documented result
// instead of waiting for a writer that never comes. Every call runs in a child
// process with an alarm, so a call that hangs fails its row instead of the
// whole run.

#include "cryptbridge/cryptbridge.h"
#include "tests/cryptbridge/testcrypto.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace seal::test::crypt {
namespace {

// Far above what any of these calls needs; only a hang reaches it.
constexpr unsigned kHangAlarmSeconds = 30;

struct Call {
    const char* name;
    std::function<int32_t(const std::string& file)> run;
    int32_t failure;
};

TEST(CryptbridgeFileKinds, OnlyRegularFilesAreRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const KeyPtr key = makeRsaKey(1024);
    const std::string keyFile = dir.write("key.pem", privateKeyPem(key.get())).string();
    const char* signed00 = nullptr;
    ASSERT_EQ(RSASign(keyFile.c_str(), 0, 0, "00", 0, &signed00), 1);
    const std::string signature = signed00;
    const KeyPtr caKey = makeEcKey();
    const CertPtr ca = makeCertificate({"Root", caKey.get(), nullptr, nullptr, true});
    const std::string caPem = dir.write("ca.pem", certificatePem(ca.get())).string();
    const std::string caDer = dir.write("ca.der", certificateDer(ca.get())).string();
    const char* text = nullptr;
    ASSERT_EQ(SslVerifyPeer(1, caPem.c_str(), "", caPem.c_str(), &text), 1);

    const std::string fifo = (dir.path() / "key.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path().string();

    const Call calls[] = {
        {"RSASign", [](const std::string& f) { const char* s = nullptr; return RSASign(f.c_str(), 0, 0, "00", 0, &s); },
         0},
        {"RSANohashSign",
         [](const std::string& f) { const char* s = nullptr; return RSANohashSign(f.c_str(), 0, 0, "00", 0, &s); }, 0},
        {"SignVerify", [&](const std::string& f) { return SignVerify(0, f.c_str(), signature.c_str(), "00"); }, 0},
        {"SslVerifyPeer CA file",
         [&](const std::string& f) { const char* t = nullptr; return SslVerifyPeer(1, f.c_str(), "", caPem.c_str(), &t); },
         -1},
        {"SslVerifyPeer intermediate file",
         [&](const std::string& f) {
             const char* t = nullptr;
             return SslVerifyPeer(1, caPem.c_str(), f.c_str(), caPem.c_str(), &t);
         },
         -1},
        {"SslVerifyPeer peer file",
         [&](const std::string& f) { const char* t = nullptr; return SslVerifyPeer(1, caPem.c_str(), "", f.c_str(), &t); },
         -1},
        {"SslVerifyPeer DER peer file",
         [&](const std::string& f) { const char* t = nullptr; return SslVerifyPeer(0, caDer.c_str(), "", f.c_str(), &t); },
         -1},
    };
    const struct {
        const char* name;
        std::string path;
    } files[] = {{"FIFO without a writer", fifo}, {"folder", folder}, {"device", "/dev/zero"}};

    for (const auto& file : files) {
        for (const auto& call : calls) {
            SCOPED_TRACE(std::string(call.name) + " on a " + file.name);
            EXPECT_EXIT(
                {
                    alarm(kHangAlarmSeconds);
                    _exit(call.run(file.path) == call.failure ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

}  // namespace
}  // namespace seal::test::crypt
