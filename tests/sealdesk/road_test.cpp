// The invoice road end to end: a business program's command and invoice
// files in the Request folder, the headless station with its document road
// against a simulated ESD, the answer file, the records and the lists.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/station.h"
#include "sealdesk/documents/documentroad.h"
#include "sealdesk/documents/esdcounters.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::TempDir;

// E data that passes the check: type 173, net A 10,00 with VAT 2,40, total 12,40.
const std::string kEData = "123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR";
const std::string kBody = "INVOICE 1\r\nItem 10,00\r\n";
// The E data as the station sends it to the ESD (22 fields).
const std::string kELine = "123456789;987654321;;;;;;;173;A;1;10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";

std::vector<std::string> answerLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
        {
            TDataMod data(home_);
            data.InsertRuleRow("TxtDocType",
                               {{"DocType", "invoice"}, {"eTypeCap", "Split string"}, {"eStr", "#E#"}, {"cpSrc", "CP1253"}});
        }
    }
    void TearDown() override { stop(); }

    void start() {
        station_ = std::make_unique<Station>(StationOptions{.home = home_, .view = &view_, .clock = &clock_});
        road_ = std::make_unique<DocumentRoad>(*station_);
        station_->setDocumentHooks(road_->Hooks());
        station_->start();
        config_ = station_->config();
    }
    void stop() {
        if (station_) {
            station_->shutdown();
        }
        road_.reset();
        station_.reset();
    }

    // Invoice first, command last, as a business program should.
    void drop(const std::string& id, const std::string& invoice, const std::string& command = "I") {
        if (!invoice.empty()) {
            ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Invoice" + id + ".txt", invoice));
        }
        ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Command" + id + ".txt", command + "\r\n"));
    }

    // The answer's lines once it is there; empty when none came in time.
    std::vector<std::string> awaitAnswer(const std::string& id) {
        const std::string file = config_.AnswerFile + "Answer" + id + ".txt";
        for (int i = 0; i < 3000; ++i) {
            if (const auto text = seal::readFileBytes(file)) {
                return answerLines(*text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // What the journal holds of a document the station was about to sign
    // when it died: the ESD's counters of that moment, nothing after.
    TJournalEntry entryBeforeSigning(const std::string& id) {
        SetCommParam(serial_.c_str(), "127.0.0.1", esd_->port(), std::string(64, 'A').c_str(), 0);
        const auto before = ReadDayCounters(serial_);
        EXPECT_TRUE(before.has_value());
        TJournalEntry entry;
        entry.command = config_.RequestFile + "Command" + id + ".txt";
        entry.invoice = config_.RequestFile + "Invoice" + id + ".txt";
        entry.answer = config_.AnswerFile + "Answer" + id + ".txt";
        entry.esdNo = serial_;
        entry.zNo = before ? before->zNo : 0;
        entry.dailyCount = before ? before->signatures : 0;
        entry.eData = kELine;
        entry.body = kBody;
        return entry;
    }

    // Waits until the Request folder holds no command file any more.
    bool awaitRequestEmpty() {
        for (int i = 0; i < 3000; ++i) {
            if (fs::is_empty(config_.RequestFile)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir temp_;
    seal::test::ManualClock clock_;
    std::string serial_;
    std::unique_ptr<seal::esdsim::Simulator> esd_;
    std::string home_;
    seal::test::RecordingView view_;
    std::unique_ptr<Station> station_;
    std::unique_ptr<DocumentRoad> road_;
    TConfigRec config_;
};

TEST_F(RoadTest, AnInvoiceIsSignedFiledAndAnswered) {
    start();
    drop("0001", kBody + "#E#" + kEData);
    const auto answer = awaitAnswer("0001");
    ASSERT_EQ(answer.size(), 8u);
    const auto signedByEsd = esd_->signedDocuments();
    ASSERT_EQ(signedByEsd.size(), 1u);

    // "0", status, signature, daily, total, date-time, serial, Z: as the B record says.
    const std::string zFolder = config_.abcFile + serial_ + "/0001/";
    const std::string stem = serial_ + answer[5].substr(0, 6) + "0001" + "0001";
    const std::string bLine = seal::readFileBytes(zFolder + stem + "_b.txt").value_or("");
    EXPECT_EQ(bLine, answer[2] + " " + answer[3] + " " + answer[4] + " " + answer[5] + " " + serial_ + "\r\n");
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(answer[1].size(), 11u) << "the ESD's status at signing: " << answer[1];
    EXPECT_EQ(answer[3], "0001");
    EXPECT_EQ(answer[6], serial_);
    EXPECT_EQ(answer[7], "0001");
    EXPECT_EQ(seal::readFileBytes(zFolder + stem + "_e.txt").value_or(""), signedByEsd[0].eLine + "\r\n");
    EXPECT_EQ(seal::readFileBytes(zFolder + stem + "_a.txt").value_or(""), kBody);
    for (const char* suffix : {"_a.txt", "_b.txt", "_e.txt"}) {
        EXPECT_TRUE(fs::exists(config_.BackupFile + serial_ + "/0001/" + stem + suffix)) << suffix;
    }
    EXPECT_TRUE(awaitRequestEmpty()) << "the command and the invoice are gone";
    EXPECT_FALSE(fs::is_empty(config_.SignedFile + serial_ + "/" + answer[5].substr(0, 6)));
    station_->drain();
    const auto rows = seal::test::TableLines(station_->data(), "SignList", temp_.folder());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find(answer[2]), std::string::npos);
}

TEST_F(RoadTest, DocumentsThatCannotBeSignedAreAnsweredAndKeptUnsigned) {
    start();
    drop("0002", kBody + "no fiscal data");
    auto answer = awaitAnswer("0002");
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], "1");
    EXPECT_EQ(answer[1], "000 000 007");
    EXPECT_TRUE(fs::exists(config_.UnsignedFile + "Invoice0002.txt"));

    // A second unsigned copy of the same name never replaces the first.
    fs::remove(config_.AnswerFile + "Answer0002.txt");
    drop("0002", kBody + "still no fiscal data");
    answer = awaitAnswer("0002");
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_TRUE(fs::exists(config_.UnsignedFile + "Invoice0002(1).txt"));
    EXPECT_TRUE(esd_->signedDocuments().empty());
}

TEST_F(RoadTest, ACommandOfAnyOtherKindIsDeletedWithoutAnswer) {
    start();
    drop("0003", kBody + "#E#" + kEData, "Q");
    EXPECT_TRUE(awaitRequestEmpty());
    EXPECT_FALSE(fs::exists(config_.AnswerFile + "Answer0003.txt"));
    EXPECT_TRUE(esd_->signedDocuments().empty());
}

TEST_F(RoadTest, AnEsdThatStaysBusyLeavesTheCommandQueuedWithoutAnswer) {
    start();
    esd_->setBusy(5, 1);
    drop("0004", kBody + "#E#" + kEData);
    // Five busy replies, then the command waits for its next turn and is signed.
    const auto answer = awaitAnswer("0004");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

// What a station killed between the ESD's signature and its own filing left
// in the journal: on the next start the signature is fetched back from the
// ESD, filed and answered, and the document is not signed a second time.
TEST_F(RoadTest, ASignatureGivenBeforeACrashIsFiledAndNeverSignedAgain) {
    start();
    config_ = station_->config();
    stop();

    const std::string aFile = temp_.write("work/a.txt", kBody).string();
    const std::string eFile = temp_.write("work/e.txt", kELine).string();
    {
        SignJournal journal(home_);
        journal.BeginSigning(entryBeforeSigning("0005"));
        char reply[1024] = {};
        ASSERT_EQ(GetSign(serial_.c_str(), aFile.c_str(), eFile.c_str(), 0, reply), 0);
        // ... and here the station died: no MarkSigned, no records, no answer.
    }
    drop("0005", kBody + "#E#" + kEData);

    start();
    const auto answer = awaitAnswer("0005");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(esd_->signedDocuments().size(), 1u) << "signed once";
    EXPECT_TRUE(awaitRequestEmpty());
    EXPECT_TRUE(road_->Journal().Unfinished().empty());
}

// The other side: the station died before the ESD signed. The document is
// signed once, as any other.
TEST_F(RoadTest, ADocumentTheEsdNeverSignedIsSignedOnce) {
    start();
    config_ = station_->config();
    stop();
    SignJournal(home_).BeginSigning(entryBeforeSigning("0006"));
    drop("0006", kBody + "#E#" + kEData);
    start();
    const auto answer = awaitAnswer("0006");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

}  // namespace
