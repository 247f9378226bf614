// What a business program, or whoever can write the Request folder, may put
// there besides well-formed invoices: invoices that are links, FIFOs or
// folders, and names as long as the file system allows. Each command is
// answered once, nothing from outside the Request folder is copied, and what
// the station writes is its owner's alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/recordfiles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealdesk/core/config.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class HostileRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        home_ = temp_.folder() + "home/";
        seal::test::PrepareFakeHome(home_, {seal::test::FakeTcpRow(serial_)});
        start();
    }
    void TearDown() override { running_.reset(); }

    void start() {
        running_ = std::make_unique<seal::test::FakeRoadStation>(home_, view_, clock_, esds_, std::chrono::hours(1));
        config_ = running_->station().config();
    }

    // Every regular file under the folder, recursively.
    static std::vector<fs::path> filesUnder(const std::string& folder) {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file()) {
                files.push_back(it->path());
            }
        }
        return files;
    }

    static bool ownerOnly(const fs::path& file) {
        return (fs::status(file).permissions() & fs::perms::all) == fs::perms(seal::kOwnerOnlyMode);
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::shared_ptr<seal::test::FakeEsds> esds_ = std::make_shared<seal::test::FakeEsds>();
    std::string serial_;
    std::string home_;
    std::unique_ptr<seal::test::FakeRoadStation> running_;
    seal::station::TConfigRec config_;
};

// An invoice that is no regular file of its own is answered as an invoice
// the station cannot use, and never copied: before, a link to the station's
// database had the whole database copied into Unsigned, readable by all.
TEST_F(HostileRequestTest, AnInvoiceThatIsNoRegularFileIsAnsweredAndNeverCopied) {
    const std::string secret = home_ + "Data/sealdata.db";
    ASSERT_TRUE(fs::exists(secret));
    const std::string outside = temp_.write("outside.txt", seal::test::InvoiceText(9)).string();
    struct Case {
        const char* what;
        std::function<void(const std::string& invoice)> make;
    };
    const Case cases[] = {
        {"link to the station's database", [&](const std::string& invoice) { fs::create_symlink(secret, invoice); }},
        {"link to a good invoice outside", [&](const std::string& invoice) { fs::create_symlink(outside, invoice); }},
        {"FIFO", [](const std::string& invoice) { ASSERT_EQ(::mkfifo(invoice.c_str(), 0600), 0); }},
        {"folder", [](const std::string& invoice) { fs::create_directory(invoice); }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = seal::FourDigits(++number) + ".txt";
        c.make(config_.RequestFile + "Invoice" + id);
        ASSERT_TRUE(seal::writeFileExclusive(config_.RequestFile + "Command" + id, "I\r\n"));
        const auto answer = running_->awaitAnswer(seal::FourDigits(number));
        ASSERT_FALSE(answer.empty()) << "answered";
        EXPECT_EQ(answer[0], "1");
    }
    EXPECT_TRUE(filesUnder(config_.UnsignedFile).empty()) << "nothing copied";
    EXPECT_EQ(esds_->calls(serial_).signs, 0);
}

// The one ESD cannot be reached and a person may have the station go on
// without it: an invoice that is no regular file of its own is answered there
// too as one the station cannot use, never copied and never asked about;
// before, the copy refused it and the command came back with the question
// at every turn. A good invoice's copy is its owner's alone.
TEST_F(HostileRequestTest, WithoutItsEsdAnInvoiceThatIsNoRegularFileIsAnsweredAndNeverCopied) {
    running_.reset();
    ASSERT_TRUE(seal::station::WriteConfigValue(home_, "Options", "flgManageDocs", "1"));
    esds_->setReachable(serial_, false);
    start();
    const std::string secret = home_ + "Data/sealdata.db";
    struct Case {
        const char* what;
        std::function<void(const std::string& invoice)> make;
        const char* firstLine;
        std::size_t copies;
        std::size_t questionsSoFar;
    };
    const Case cases[] = {
        {"link to the station's database", [&](const std::string& invoice) { fs::create_symlink(secret, invoice); },
         "1", 0, 0},
        {"FIFO", [](const std::string& invoice) { ASSERT_EQ(::mkfifo(invoice.c_str(), 0600), 0); }, "1", 0, 0},
        {"folder", [](const std::string& invoice) { fs::create_directory(invoice); }, "1", 0, 0},
        {"good invoice",
         [](const std::string& invoice) { ASSERT_TRUE(seal::writeFileExclusive(invoice, seal::test::InvoiceText(4))); },
         "0", 1, 1},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = seal::FourDigits(++number);
        c.make(config_.RequestFile + "Invoice" + id + ".txt");
        ASSERT_TRUE(seal::writeFileExclusive(config_.RequestFile + "Command" + id + ".txt", "I\r\n"));
        const auto answer = running_->awaitAnswer(id);
        ASSERT_FALSE(answer.empty()) << "answered";
        EXPECT_EQ(answer[0], c.firstLine);
        EXPECT_FALSE(fs::exists(config_.RequestFile + "Command" + id + ".txt")) << "answered once, not again";
        const auto copies = filesUnder(config_.UnsignedFile);
        EXPECT_EQ(copies.size(), c.copies);
        for (const auto& copy : copies) {
            EXPECT_TRUE(ownerOnly(copy)) << copy;
        }
        EXPECT_EQ(view_.questions().size(), c.questionsSoFar);
    }
    EXPECT_EQ(esds_->calls(serial_).signs, 0);
}

// Names up to the file system's limit: the working, staged and temporary
// names do not grow with them, the signed copy's invoice part gives way, and
// each command is signed and answered exactly once. Before, from 221
// characters the invoice was refused, and from 225 the command came back
// every second with a new Unsigned copy.
TEST_F(HostileRequestTest, LongCommandNamesAreSignedAndAnsweredOnce) {
    const std::size_t lengths[] = {200, 221, 225, 250, seal::kMaxFileName};
    int number = 0;
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        ++number;
        // "Command" + id + ".txt" is the command file's name.
        std::string id = seal::FourDigits(number);
        id += std::string(length - id.size() - 11, 'x');
        running_->drop(id, seal::test::InvoiceText(number));
        const auto answer = running_->awaitAnswer(id);
        ASSERT_FALSE(answer.empty()) << "answered";
        EXPECT_EQ(answer[0], "0");
        EXPECT_TRUE(ownerOnly(running_->answerPath(id)));
        fs::remove(running_->answerPath(id));
        EXPECT_EQ(esds_->calls(serial_).signs, number) << "signed once";
    }
    // Answered means finished: a command that loops stays in the Request folder.
    EXPECT_TRUE(filesUnder(config_.RequestFile).empty());
    EXPECT_TRUE(filesUnder(config_.UnsignedFile).empty());
    EXPECT_TRUE(seal::test::Eventually([&] { return filesUnder(config_.SignedFile).size() == std::size(lengths); }))
        << "every signed copy filed";
    for (const auto& file : filesUnder(config_.SignedFile)) {
        EXPECT_TRUE(ownerOnly(file)) << file;
    }
    for (const auto& file : filesUnder(config_.abcFile)) {
        EXPECT_TRUE(ownerOnly(file)) << file;
    }
}

}  // namespace
