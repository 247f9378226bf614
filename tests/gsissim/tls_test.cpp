// gsissim over HTTPS, as the Windows upload tests will reach it: the built
// program with --tls-cert and --tls-key takes the station's own upload from a
// client that trusts its certificate, and nothing from one that trusts
// another certificate or speaks plain HTTP to it.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "common/sendhttp.h"
#include "common/uploadrecord.h"
#include "tests/gsissim/uploadkit.h"
#include "tests/support/childprogram.h"
#include "tests/support/selfsignedcertificate.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::gsissim::test;

class GsissimTls : public ::testing::Test {
protected:
    // Day z of kSerial, sent by the station's upload code trusting caFile.
    bool upload(const std::string& url, const std::string& caFile, int z, std::string& reply) {
        // The record holds day z of kSerial: the S file written under day/ with its real name, and
        // a fresh IV from RandomHex(16) on each call.
        seal::TSRptRec rec;
        rec.EsdNo = std::string(kSerial);
        // "000" plus z gives "0001" for z = 1, which matches the four digits of the file name only
        // while z is a single digit.
        rec.ZNo = "000" + std::to_string(z);
        rec.sFile = dir_.write("day/" + SFileName(kSerial, z), SFileText(kSerial, z, 2)).string();
        rec.iv = seal::RandomHex(16);
        seal::SendSFileSetup setup;
        setup.url = url;
        setup.aesKey = std::string(kKey);
        // The temp folder is given as a string ending in a slash, and the directory is created
        // before SendSFile runs.
        setup.tempFolder = (dir_.path() / "tmp").string() + "/";
        setup.post.caFile = caFile;
        std::filesystem::create_directories(dir_.path() / "tmp");
        const bool accepted = seal::SendSFile(rec, setup);
        // reply is whatever SendSFile left in rec.Reply. The tests expect it to be empty when the
        // upload failed on the connection.
        reply = rec.Reply;
        return accepted;
    }

    std::vector<std::string> serverArgs() {
        // The key file is rewritten on each call, so every run of the program gets the same keys
        // and the same state path.
        return {"--keys", dir_.write("keys.ini", KeyFileText()).string(), "--state", statePath(), "--quiet"};
    }
    std::string statePath() const { return (dir_.path() / "gsis.state").string(); }

    seal::test::TempDir dir_;
    seal::test::TempDir otherDir_;
};

TEST_F(GsissimTls, ServesHttpsOnlyToClientsTrustingItsCertificate) {
    // Two self-signed certificates in separate directories: the server presents the first, and the
    // stranger's file is what the untrusting client is given as its CA file.
    const seal::test::Certificate certificate = seal::test::MakeSelfSignedCertificate(dir_);
    const seal::test::Certificate stranger = seal::test::MakeSelfSignedCertificate(otherDir_);
    std::vector<std::string> args = serverArgs();
    args.insert(args.end(), {"--tls-cert", certificate.certFile, "--tls-key", certificate.keyFile});
    seal::test::ChildProgram program(GSISSIM_PROGRAM, args);
    // The program's first output line is the host and port it serves. An empty line means it ended
    // before serving.
    const std::string endpoint = program.nextLine();
    ASSERT_FALSE(endpoint.empty());

    std::string reply;
    // Day 1 is tried three times. The first two tries fail before any upload is accepted, which is
    // why the third still gets OK.
    EXPECT_FALSE(upload("https://" + endpoint + "/", stranger.certFile, 1, reply));
    EXPECT_EQ(reply, "") << "a certificate the client does not trust gets no upload through";
    EXPECT_FALSE(upload("http://" + endpoint + "/", "", 1, reply));
    EXPECT_EQ(reply, "") << "no plain HTTP beside HTTPS";

    EXPECT_TRUE(upload("https://" + endpoint + "/", certificate.certFile, 1, reply));
    EXPECT_EQ(reply, "OK") << "day 1 is still open: nothing before was accepted";
    // After SIGTERM the program exits with 0, and the state file then records kSerial's last Z as
    // 1.
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_NE(seal::test::TempDir::read(statePath()).find("ER012345678=1"), std::string::npos);
}

// Each bad set of TLS files ends the program before it prints an address.
TEST_F(GsissimTls, RefusesToStartOnIncompleteOrUnloadableFiles) {
    const seal::test::Certificate certificate = seal::test::MakeSelfSignedCertificate(dir_);
    const seal::test::Certificate stranger = seal::test::MakeSelfSignedCertificate(otherDir_);
    const std::string missing = (dir_.path() / "missing.pem").string();
    struct Case {
        const char* what;
        std::vector<std::string> tls;
        int exitStatus;
    };
    const Case cases[] = {
        {"certificate without key", {"--tls-cert", certificate.certFile}, 2},
        {"key without certificate", {"--tls-key", certificate.keyFile}, 2},
        {"missing key file", {"--tls-cert", certificate.certFile, "--tls-key", missing}, 1},
        {"missing certificate file", {"--tls-cert", missing, "--tls-key", certificate.keyFile}, 1},
        {"certificate in place of the key", {"--tls-cert", certificate.certFile, "--tls-key", certificate.certFile}, 1},
        {"key of another certificate", {"--tls-cert", certificate.certFile, "--tls-key", stranger.keyFile}, 1},
    };
    // Each case starts a fresh program. Incomplete option pairs end with exit status 2 and files
    // that fail to load end with 1. In both, nextLine returns no address.
    for (const Case& c : cases) {
        std::vector<std::string> args = serverArgs();
        args.insert(args.end(), c.tls.begin(), c.tls.end());
        seal::test::ChildProgram program(GSISSIM_PROGRAM, args);
        EXPECT_EQ(program.nextLine(), "") << c.what;
        EXPECT_EQ(program.stop(SIGTERM), c.exitStatus) << c.what;
    }
}

}  // namespace
