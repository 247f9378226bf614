// SslVerifyPeer over certificate chains made here: a CA, an intermediate and
// peers, in PEM and DER files.

#include "cryptbridge/cryptbridge.h"
#include "tests/cryptbridge/testcrypto.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <string>

namespace seal::test::crypt {
namespace {

class CryptbridgeSslVerifyPeer : public ::testing::Test {
protected:
    // Every certificate is written as NAME.pem and NAME.der.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const KeyPtr rootKey = makeEcKey();
        const KeyPtr interKey = makeEcKey();
        const KeyPtr otherKey = makeEcKey();
        const KeyPtr peerKey = makeEcKey();
        const CertPtr root = makeCertificate({"Test Root CA", rootKey.get(), nullptr, nullptr, true});
        const CertPtr inter =
            makeCertificate({"Test Intermediate CA", interKey.get(), root.get(), rootKey.get(), true});
        const CertPtr other = makeCertificate({"Other Root CA", otherKey.get(), nullptr, nullptr, true});
        save("root", root.get());
        save("inter", inter.get());
        save("other", other.get());
        save("peer", makeCertificate({"peer.test", peerKey.get(), inter.get(), interKey.get()}).get());
        save("direct", makeCertificate({"direct.test", peerKey.get(), root.get(), rootKey.get()}).get());
        save("stranger", makeCertificate({"stranger.test", peerKey.get(), other.get(), otherKey.get()}).get());
        save("expired",
             makeCertificate({"expired.test", peerKey.get(), root.get(), rootKey.get(), false, -30, -1}).get());
        dir_->write("garbage.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        dir_->write("garbage.der", std::string(100, '\x30'));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void save(const std::string& name, X509* cert) {
        dir_->write(name + ".pem", certificatePem(cert));
        dir_->write(name + ".der", certificateDer(cert));
    }

    // "" stays empty: it means "no intermediate".
    static std::string file(const std::string& name, int32_t format) {
        if (name.empty()) {
            return "";
        }
        return (dir_->path() / (name + (format == 0 ? ".der" : ".pem"))).string();
    }

    static inline std::unique_ptr<TempDir> dir_;
};

TEST_F(CryptbridgeSslVerifyPeer, VerdictAndProviderTextForEachChain) {
    struct Case {
        const char* name;
        const char* ca;
        const char* intermediate;
        const char* peer;
        int32_t result;
        int error;
    };
    const Case cases[] = {
        {"CA, intermediate and peer", "root", "inter", "peer", 1, X509_V_OK},
        {"peer issued by the CA, no intermediate", "root", "", "direct", 1, X509_V_OK},
        {"wrong CA", "other", "inter", "peer", 0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"intermediate left out", "root", "", "peer", 0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"self-signed certificate posing as intermediate", "root", "other", "stranger", 0,
         X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"expired peer", "root", "", "expired", 0, X509_V_ERR_CERT_HAS_EXPIRED},
    };
    for (const int32_t format : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == 0 ? " (DER)" : " (PEM)"));
            const char* errorText = "not reset";
            EXPECT_EQ(SslVerifyPeer(format, file(c.ca, format).c_str(), file(c.intermediate, format).c_str(),
                                    file(c.peer, format).c_str(), &errorText),
                      c.result);
            // The very text the crypto library keeps for the error code.
            EXPECT_EQ(errorText, X509_verify_cert_error_string(c.error)) << errorText;
        }
    }
}

TEST_F(CryptbridgeSslVerifyPeer, UnreadableCertificatesGiveMinusOneAndEmptyText) {
    const std::string missing = (dir_->path() / "missing.pem").string();
    const std::string rootPem = file("root", 1);
    const std::string peerPem = file("peer", 1);
    const std::string interPem = file("inter", 1);
    struct Case {
        const char* name;
        int32_t format;
        std::string ca, intermediate, peer;
    };
    const Case cases[] = {
        {"CA file missing", 1, missing, interPem, peerPem},
        {"intermediate file missing", 1, rootPem, missing, peerPem},
        {"peer file missing", 1, rootPem, interPem, missing},
        {"CA file name empty", 1, "", interPem, peerPem},
        {"a folder instead of a file", 0, dir_->path().string(), "", file("direct", 0)},
        {"damaged PEM", 1, rootPem, "", file("garbage", 1)},
        {"damaged DER", 0, file("root", 0), "", file("garbage", 0)},
        {"PEM file read as DER", 0, rootPem, "", file("direct", 1)},
        {"DER file read as PEM", 1, file("root", 0), "", file("direct", 0)},
        {"unknown format", 2, rootPem, interPem, peerPem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* errorText = "not reset";
        EXPECT_EQ(SslVerifyPeer(c.format, c.ca.c_str(), c.intermediate.c_str(), c.peer.c_str(), &errorText), -1);
        EXPECT_STREQ(errorText, "");
    }
}

}  // namespace
}  // namespace seal::test::crypt
