// The invoice road end to end: a business program's command and invoice
// files in the Request folder, the headless station with its document road
// against a simulated ESD, the answer file, the records and the lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/documentroad.h"
#include "common/esdstatusreply.h"
#include "sealdesk/device/deviceops.h"
#include "tests/sealdesk/roadstation.h"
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

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
        setConfig("Options", "flgManageDocs", "0");
        seal::test::AddInvoiceRule(home_);
    }
    void TearDown() override { stop(); }

    // A second ESD in the station's list; before start().
    void addSecondEsd() {
        serial2_ = seal::test::FreshSerial();
        esd2_ = seal::test::StartEsd(serial2_);
        TDataMod(home_).SaveEsd(seal::test::EsdRow(serial2_, esd2_->port()));
    }
    void setConfig(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(WriteConfigValue(home_, section, key, value));
    }

    void start() {
        running_ = std::make_unique<seal::test::RoadStation>(home_, view_, clock_);
        config_ = running_->station().config();
    }
    void stop() { running_.reset(); }

    // Invoice first, command last, as a business program should.
    void drop(const std::string& id, const std::string& invoice, const std::string& command = "I") {
        if (!invoice.empty()) {
            ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Invoice" + id + ".txt", invoice));
        }
        ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Command" + id + ".txt", command + "\r\n"));
    }

    // The answer's lines once it is there; empty when none came in time.
    std::vector<std::string> awaitAnswer(const std::string& id) { return seal::test::AwaitAnswer(answerPath(id)); }

    std::string answerPath(const std::string& id) const { return config_.AnswerFile + "Answer" + id + ".txt"; }

    // The files of a folder, by name; empty when there is no such folder.
    static std::vector<std::string> fileNames(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The UnsignList rows after the main thread has stored what the road posted.
    std::vector<std::string> unsignedRows() {
        running_->station().drain();
        auto rows = seal::test::TableLines(running_->station().data(), "UnsignList", temp_.folder());
        if (!rows.empty()) {
            rows.erase(rows.begin());  // the header
        }
        return rows;
    }

    // Waits until the station has shown a log line holding the text.
    bool awaitLog(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            running_->station().drain();
            for (const auto& line : view_.logLines()) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Drops the invoice and holds its worker before the road's first step with
    // an answer file the business program has not read yet; true once held.
    bool dropHeldByUnreadAnswer(const std::string& id, const std::string& invoice) {
        EXPECT_TRUE(seal::writeFileReplacing(answerPath(id), kUnreadAnswer));
        drop(id, invoice);
        return awaitLog("Waiting... File alread exist: " + answerPath(id));
    }

    static constexpr const char* kUnreadAnswer = "0\r\nnot read yet\r\n";

    // What the journal holds of a document the station was about to sign
    // when it died: the ESD's counters of that moment, nothing after.
    TJournalEntry entryBeforeSigning(const std::string& id) {
        SetCommParam(serial_.c_str(), "127.0.0.1", esd_->port(), std::string(64, 'A').c_str(), 0);
        const auto before = seal::ParseEsdStatusReply(ReadEsdStatusReply(serial_).value_or("")).counters;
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

    // Waits until the road has let go of every journal entry (it does so just
    // after the answer appears).
    bool awaitJournalEmpty() {
        for (int i = 0; i < 3000; ++i) {
            if (running_->road().Journal().Unfinished().empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
    std::string serial2_;
    std::unique_ptr<seal::esdsim::Simulator> esd2_;
    std::string home_;
    seal::test::RecordingView view_;
    std::unique_ptr<seal::test::RoadStation> running_;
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
    running_->station().drain();
    const auto rows = seal::test::TableLines(running_->station().data(), "SignList", temp_.folder());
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
    ASSERT_TRUE(awaitRequestEmpty()) << "the first command is finished";
    fs::remove(config_.AnswerFile + "Answer0002.txt");
    drop("0002", kBody + "still no fiscal data");
    answer = awaitAnswer("0002");
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_TRUE(fs::exists(config_.UnsignedFile + "Invoice0002(1).txt"));
    EXPECT_TRUE(esd_->signedDocuments().empty());
    EXPECT_FALSE(fs::exists(StagedAnswerPath(answerPath("0002")))) << "the staged answer was moved into place";
    EXPECT_TRUE(awaitJournalEmpty());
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
    config_ = running_->station().config();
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
    EXPECT_TRUE(awaitJournalEmpty());
}

// The station died with an answer staged (signed or not), its entry in the
// journal. Still staged: the command's files go and the answer is put in
// place, once, with nothing signed. Already in place and read: the business
// program has dropped its next command under the same name; that one is its
// own, signed, not deleted as the old one's leftovers.
TEST_F(RoadTest, AStagedAnswerIsGivenExactlyOnceAfterAStop) {
    struct Case {
        const char* id;
        bool answerWasPutInPlace;
    };
    const Case cases[] = {{"0007", false}, {"0017", true}};
    start();
    stop();
    const std::string staged = "1\r\n000 000 007\r\n";
    for (const auto& c : cases) {
        const std::size_t before = esd_->signedDocuments().size();
        TJournalEntry entry = entryBeforeSigning(c.id);
        if (!c.answerWasPutInPlace) {
            ASSERT_TRUE(seal::writeFileReplacing(StagedAnswerPath(entry.answer), staged));
        }
        SignJournal(home_).BeginAnswering(entry);
        drop(c.id, kBody + "#E#" + kEData);
        start();
        const auto answer = awaitAnswer(c.id);
        ASSERT_EQ(answer.size(), c.answerWasPutInPlace ? 8u : 2u) << c.id;
        if (c.answerWasPutInPlace) {
            EXPECT_EQ(answer[0], "0") << c.id << ": the new command signed";
            EXPECT_EQ(esd_->signedDocuments().size(), before + 1) << c.id;
        } else {
            EXPECT_EQ(seal::readFileBytes(answerPath(c.id)).value_or(""), staged) << c.id;
            EXPECT_EQ(esd_->signedDocuments().size(), before) << c.id << ": nothing signed";
        }
        EXPECT_TRUE(awaitRequestEmpty()) << c.id;
        EXPECT_FALSE(fs::exists(StagedAnswerPath(entry.answer))) << c.id;
        EXPECT_TRUE(awaitJournalEmpty()) << c.id;
        stop();
    }
}

// Another worker of the same ESD signed a document between this one's entry
// and its signature: the settling looks at every document since the entry.
// Signed: filed from the ESD's copy. Not signed (only the other was): signed once.
TEST_F(RoadTest, ADocumentSignedAfterAnotherIsFoundAndOneNeverSignedIsSigned) {
    struct Case {
        const char* id;
        bool signedBeforeTheCrash;
    };
    const Case cases[] = {{"0008", true}, {"0009", false}};
    start();
    stop();
    const std::string aFile = temp_.write("work/a.txt", kBody).string();
    const std::string otherE = temp_
                                   .write("work/other_e.txt",
                                          "111111111;987654321;;;;;;;173;A;99;10.00;"
                                          "0;0;0;0;2.40;0;0;0;12.40;EUR")
                                   .string();
    const std::string eFile = temp_.write("work/e.txt", kELine).string();
    for (const auto& c : cases) {
        const std::size_t before = esd_->signedDocuments().size();
        {
            SignJournal journal(home_);
            journal.BeginSigning(entryBeforeSigning(c.id));
            char reply[1024] = {};
            ASSERT_EQ(GetSign(serial_.c_str(), aFile.c_str(), otherE.c_str(), 0, reply), 0) << c.id;
            if (c.signedBeforeTheCrash) {
                ASSERT_EQ(GetSign(serial_.c_str(), aFile.c_str(), eFile.c_str(), 0, reply), 0) << c.id;
            }
        }
        drop(c.id, kBody + "#E#" + kEData);
        start();
        const auto answer = awaitAnswer(c.id);
        ASSERT_EQ(answer.size(), 8u) << c.id;
        EXPECT_EQ(answer[0], "0") << c.id;
        EXPECT_EQ(esd_->signedDocuments().size(), before + 2) << c.id << ": this one signed once, beside the other";
        EXPECT_TRUE(awaitJournalEmpty()) << c.id;
        stop();
    }
}

// The ESD signed, but the record folder takes nothing (here a file stands
// where the ESD's folder goes, as a full disk refuses the files): no answer
// "0" promises a signature that is not filed. The command waits with the
// ESD's reply in the journal; once the folder takes files again the same
// signature is filed and answered, never signed a second time.
TEST_F(RoadTest, ASignatureWhoseRecordsCannotBeFiledIsNotAnsweredUntilTheyAre) {
    start();
    const std::string blocker = config_.abcFile + serial_;
    fs::remove_all(blocker);  // the ESD's folder the start made
    ASSERT_TRUE(seal::writeFileReplacing(blocker, "not a folder")) << blocker;
    drop("0011", kBody + "#E#" + kEData);
    ASSERT_TRUE(awaitLog("is held: the ESD signed it, but its records could not be written"));
    EXPECT_FALSE(fs::exists(answerPath("0011")));
    EXPECT_FALSE(fs::exists(StagedAnswerPath(answerPath("0011"))));
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);

    fs::remove(blocker);
    const auto answer = awaitAnswer("0011");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    const std::string stem = serial_ + answer[5].substr(0, 6) + "0001" + "0001";
    for (const char* suffix : {"_a.txt", "_b.txt", "_e.txt"}) {
        EXPECT_TRUE(fs::exists(config_.abcFile + serial_ + "/0001/" + stem + suffix)) << suffix;
    }
    EXPECT_EQ(esd_->signedDocuments().size(), 1u) << "signed once";
    EXPECT_TRUE(awaitJournalEmpty());
}

// The other side: the station died before the ESD signed. The document is
// signed once, as any other.
TEST_F(RoadTest, ADocumentTheEsdNeverSignedIsSignedOnce) {
    start();
    config_ = running_->station().config();
    stop();
    SignJournal(home_).BeginSigning(entryBeforeSigning("0006"));
    drop("0006", kBody + "#E#" + kEData);
    start();
    const auto answer = awaitAnswer("0006");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

// The business program has not read the last answer of that name yet: the
// worker neither signs nor writes until it has.
TEST_F(RoadTest, AnUnreadAnswerFileHoldsTheWorkerBeforeSigningAndWriting) {
    start();
    ASSERT_TRUE(dropHeldByUnreadAnswer("0010", kBody + "#E#" + kEData));
    EXPECT_TRUE(esd_->signedDocuments().empty());
    EXPECT_EQ(seal::readFileBytes(answerPath("0010")).value_or(""), kUnreadAnswer);

    fs::remove(answerPath("0010"));
    const auto answer = awaitAnswer("0010");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

// The invoice went away after its command was queued: the road waits its ten
// seconds (at once, on the test clock), says so, and answers it as no document.
TEST_F(RoadTest, AnInvoiceStillMissingAfterTenSecondsIsAnsweredAsNoDocument) {
    start();
    ASSERT_TRUE(dropHeldByUnreadAnswer("0011", kBody + "#E#" + kEData));
    fs::remove(config_.RequestFile + "Invoice0011.txt");
    fs::remove(answerPath("0011"));

    awaitAnswer("0011");
    EXPECT_EQ(seal::readFileBytes(answerPath("0011")).value_or(""), "1\r\n000 000 000\r\n");
    EXPECT_TRUE(awaitLog("Waited 10 seconds, not found invoice file:" + config_.RequestFile + "Invoice0011.txt"));
    EXPECT_TRUE(awaitLog("Invalid txt document file."));
    EXPECT_TRUE(esd_->signedDocuments().empty());
    EXPECT_TRUE(awaitRequestEmpty());
}

// E data the check refuses: the document is kept unsigned and answered with
// the check's code, the ESD never sees it.
TEST_F(RoadTest, EDataThatFailsTheCheckIsAnsweredWithItsCode) {
    struct Case {
        const char* name;
        const char* eData;
        const char* code;
    };
    const Case cases[] = {
        {"net zero with VAT", "123456789;987654321;;173;A;1;0;0;0;0;0;2,40;0;0;0;2,40;EUR", "000 000 001"},
        {"customer TIN", "123456789;98;;161;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR", "000 000 002"},
        {"issuer TIN", "12345;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR", "000 000 003"},
        {"total", "123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;13,40;EUR", "000 000 004"},
        {"document type", "123456789;987654321;;999;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR", "000 000 005"},
    };
    start();
    int number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "00" + std::to_string(number++);
        drop(id, kBody + "#E#" + c.eData);
        awaitAnswer(id);
        EXPECT_EQ(seal::readFileBytes(answerPath(id)).value_or(""), std::string("1\r\n") + c.code + "\r\n");
        EXPECT_TRUE(fs::exists(config_.UnsignedFile + "Invoice" + id + ".txt"));
    }
    const auto rows = unsignedRows();
    EXPECT_EQ(rows.size(), std::size(cases));
    for (const auto& row : rows) {
        EXPECT_NE(row.find("Can not get e file"), std::string::npos) << row;
    }
    EXPECT_TRUE(esd_->signedDocuments().empty());
}

// The ESD refuses the signature: answered "1" with the ESD's status, the
// invoice kept in the Unsigned folder and listed there.
TEST_F(RoadTest, ARefusedSignatureIsAnsweredAndKeptUnsigned) {
    start();
    esd_->setRefusal("refused by test", seal::esdsim::Simulator::kUntilCleared, seal::esdsim::kDocumentBody);
    const std::string invoice = kBody + "#E#" + kEData;
    drop("0030", invoice);
    awaitAnswer("0030");
    EXPECT_EQ(seal::readFileBytes(answerPath("0030")).value_or(""), "1\r\n000 000 000\r\n");
    EXPECT_EQ(seal::readFileBytes(config_.UnsignedFile + "Invoice0030.txt").value_or(""), invoice);
    const auto rows = unsignedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("Get sign fail: " + config_.RequestFile + "Invoice0030.txt"), std::string::npos) << rows[0];
    EXPECT_TRUE(esd_->signedDocuments().empty());
    EXPECT_TRUE(awaitRequestEmpty());
}

// TEST mode: answered and filed under the problem folder without the ESD.
TEST_F(RoadTest, InTestModeADocumentIsAnsweredAndFiledWithoutTheEsd) {
    start();
    ASSERT_TRUE(running_->station().setTestMode(true, "50213054"));
    const std::string invoice = kBody + "#E#" + kEData;
    drop("0040", invoice);
    const auto answer = awaitAnswer("0040");
    ASSERT_EQ(answer.size(), 8u);
    const std::string withoutSignature =
        "WITHOUT SIGNATURE DUE TO THE PROBLEM OF THE ESD WITH SERIAL NUMBER " + serial_;
    const std::string dateTime = answer[5];
    EXPECT_EQ(answer, (std::vector<std::string>{"0", "000 000 000", withoutSignature, "0001", "000000001", dateTime,
                                                serial_, "0001"}));
    EXPECT_EQ(dateTime.size(), 10u);

    const std::string folder = config_.abcFile + serial_ + "/" + config_.exFolder + "/0001/";
    const std::string stem = serial_ + dateTime.substr(0, 6) + "0001" + "0001";
    EXPECT_EQ(seal::readFileBytes(folder + stem + "_a.txt").value_or(""), kBody);
    EXPECT_EQ(seal::readFileBytes(folder + stem + "_b.txt").value_or(""),
              withoutSignature + " 0001 000000001 " + dateTime + " " + serial_ + "\r\n");
    EXPECT_TRUE(fs::exists(folder + stem + "_e.txt"));
    EXPECT_TRUE(fileNames(config_.BackupFile + serial_ + "/0001/").empty()) << "no Backup copies";
    EXPECT_EQ(seal::readFileBytes(config_.UnsignedFile + "Invoice0040.txt").value_or(""), invoice);
    EXPECT_TRUE(esd_->signedDocuments().empty());
}

// One ESD that cannot be reached: with flgManageDocs the user may go on
// without it, else the answer says it is not reachable.
TEST_F(RoadTest, ASingleUnreachableEsdIsAnsweredByTheUsersChoice) {
    struct Case {
        const char* name;
        const char* manageDocs;
        bool proceed;
        bool signedWithout;
    };
    const Case cases[] = {
        {"managed, the user goes on", "1", true, true},
        {"not managed", "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setConfig("Options", "flgManageDocs", c.manageDocs);
        view_.answer = c.proceed;
        esd_->stop();
        start();
        const std::string invoice = kBody + "#E#" + kEData;
        drop("0050", invoice);
        const auto answer = awaitAnswer("0050");
        if (c.signedWithout) {
            ASSERT_EQ(answer.size(), 8u);
            EXPECT_EQ(answer, (std::vector<std::string>{"0", "168 000 000",
                                                        "WITHOUT SIGNATURE DUE TO THE PROBLEM OF THE ESD "
                                                        "WITH SERIAL NUMBER " +
                                                            serial_,
                                                        "0000", "00000000", answer[5], serial_, "0000"}));
            EXPECT_EQ(answer[5].size(), 10u);
            const auto copies = fileNames(config_.UnsignedFile);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(copies[0].size(), std::string("INVOICE.yymmddhhnnss.txt").size()) << copies[0];
            EXPECT_EQ(copies[0].rfind("INVOICE." + answer[5], 0), 0u) << copies[0];
            EXPECT_EQ(seal::readFileBytes(config_.UnsignedFile + copies[0]).value_or(""), invoice);
            const auto rows = unsignedRows();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_NE(rows[0].find("ESD Disconnect"), std::string::npos) << rows[0];
        } else {
            EXPECT_EQ(seal::readFileBytes(answerPath("0050")).value_or(""), "2\r\n000 000 008\r\n");
            EXPECT_TRUE(fileNames(config_.UnsignedFile).empty());
        }
        EXPECT_TRUE(awaitRequestEmpty());
        stop();
        fs::remove(answerPath("0050"));
        fs::remove_all(config_.UnsignedFile);
    }
}

// Cancel: nothing is answered, the command stays queued and the question
// comes again at its next turn.
TEST_F(RoadTest, GoingOnWithoutTheUnreachableEsdCancelledLeavesTheCommandQueued) {
    setConfig("Options", "flgManageDocs", "1");
    view_.answer = false;
    esd_->stop();
    start();
    drop("0051", kBody + "#E#" + kEData);
    for (int i = 0; i < 3000 && view_.questions().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(view_.questions().size(), 2u) << "asked again";
    EXPECT_FALSE(fs::exists(answerPath("0051")));
    EXPECT_TRUE(fs::exists(config_.RequestFile + "Command0051.txt"));
    EXPECT_TRUE(fs::exists(config_.RequestFile + "Invoice0051.txt"));
    EXPECT_TRUE(fileNames(config_.UnsignedFile).empty());
}

// Two ESDs: the fleet code in line 1 tells the business program how the
// fleet stands.
TEST_F(RoadTest, WithTwoEsdsTheAnswerCarriesTheFleetCode) {
    addSecondEsd();
    esd2_->setPaperOut(true);
    start();
    // What the ESDs' status checks leave: the first ready, the second out of paper.
    running_->station().state().SetEsdException(serial_, 0, 0, 0);
    running_->station().state().SetEsdException(serial2_, 0, 2, 0);
    drop("0060", kBody + "#E#" + kEData);
    const auto answer = awaitAnswer("0060");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "3") << "signed while one ESD is out of paper";
    EXPECT_EQ(answer[6], serial_);
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
    EXPECT_TRUE(esd2_->signedDocuments().empty());
}

TEST_F(RoadTest, WithTwoEsdsBothUnreachableTheAnswerSaysEveryEsdIsInTrouble) {
    addSecondEsd();
    esd_->stop();
    esd2_->stop();
    start();
    drop("0061", kBody + "#E#" + kEData);
    awaitAnswer("0061");
    EXPECT_EQ(seal::readFileBytes(answerPath("0061")).value_or(""), "5\r\n000 000 008\r\n");
    EXPECT_TRUE(awaitRequestEmpty());
}

}  // namespace
