// The journal of documents in flight over fake ESDs: a station that died at
// any step of a document finds it at its next start and answers it exactly
// once, signed at most once, as the ESD's own record has it; what cannot be
// decided is held with its reason until a person retries or releases it; a
// broken ESD and a busy database never leave a document unanswered or a row
// unwritten.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <thread>

#include "common/recordfiles.h"
#include "common/signaturerec.h"
#include "platform/files.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/documentjournal.h"
#include "sealdesk/road/signedfiling.h"
#include "sealdesk/road/signjournal.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::Eventually;
using seal::test::FakeEsds;
using seal::test::FakeSign;

constexpr int kNumber = 7;
const std::string kId = "0007";

// The E data of InvoiceText(n) as the station sends it (22 fields).
std::string sentELine(int number) {
    return "123456789;987654321;;;;;;;173;A;" + std::to_string(number) + ";10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        home_ = temp_.folder() + "home/";
        seal::test::PrepareFakeHome(home_, {seal::test::FakeTcpRow(serial_)});
        config_ = ReadConfig(home_);
    }
    void TearDown() override { running_.reset(); }

    void start() {
        running_ = std::make_unique<seal::test::FakeRoadStation>(home_, view_, clock_, esds_, std::chrono::hours(1));
    }
    void stop() { running_.reset(); }

    std::string commandPath() const { return config_.RequestFile + "Command" + kId + ".txt"; }
    std::string invoicePath() const { return config_.RequestFile + "Invoice" + kId + ".txt"; }
    std::string answerPath() const { return config_.AnswerFile + "Answer" + kId + ".txt"; }

    void dropFiles() {
        fs::create_directories(config_.RequestFile);
        fs::create_directories(config_.AnswerFile);
        ASSERT_TRUE(seal::writeFileReplacing(invoicePath(), seal::test::InvoiceText(kNumber)));
        ASSERT_TRUE(seal::writeFileReplacing(commandPath(), "I\r\n"));
    }

    // The entry as the road makes it just before it asks the ESD to sign.
    TJournalEntry entryBeforeSigning() const {
        TJournalEntry entry;
        entry.command = commandPath();
        entry.invoice = invoicePath();
        entry.answer = answerPath();
        entry.esdNo = serial_;
        const seal::TEsdDayCounters counters = esds_->counters(serial_);
        entry.zNo = counters.zNo;
        entry.dailyCount = counters.signatures;
        entry.eData = sentELine(kNumber);
        entry.body = "INVOICE 7\r\nItem 10,00\r\n";
        return entry;
    }

    // The ESD signs the document as if the station had asked it; its reply.
    std::string signOnEsd() {
        const std::string eFile = temp_.folder() + "e.txt";
        EXPECT_TRUE(seal::writeFileReplacing(eFile, sentELine(kNumber) + "\r\n"));
        const TSignReply reply = esds_->sign(seal::test::FakeTcpRow(serial_), eFile, clock_);
        EXPECT_EQ(reply.result, 0);
        return reply.text;
    }

    std::vector<std::string> signList() {
        TDataMod data(home_);
        auto rows = seal::test::TableLines(data, "SignList", temp_.folder());
        if (!rows.empty()) {
            rows.erase(rows.begin());  // the header
        }
        return rows;
    }

    // How often the ESD signed (each test has one document).
    int signedCount() const {
        int total = 0;
        for (const auto& [eData, times] : esds_->signedCounts()) {
            total += times;
        }
        return total;
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::shared_ptr<FakeEsds> esds_ = std::make_shared<FakeEsds>();
    std::string serial_;
    std::string home_;
    TConfigRec config_;
    std::unique_ptr<seal::test::FakeRoadStation> running_;
};

// Every step of a document the station may die after, left on disk as the
// road leaves it there; the next start must give the business program one
// answer with the ESD's one signature, and file that signature once.
struct CrashPoint {
    const char* name;
    bool entered;          // the journal has its entry
    bool esdSigned;        // the ESD signed it
    bool replyKept;        // the ESD's reply is in the journal (Signed)
    bool filed;            // its records and SignList row are written
    bool staged;           // its answer is staged (Answering)
    bool commandGone;      // its command and invoice files are deleted
    bool published;        // its answer is in place
};

void PrintTo(const CrashPoint& point, std::ostream* out) { *out << point.name; }

class JournalCrashTest : public JournalTest, public ::testing::WithParamInterface<CrashPoint> {};

TEST_P(JournalCrashTest, ARestartAnswersOnceAndSignsAtMostOnce) {
    const CrashPoint point = GetParam();
    dropFiles();
    std::string reply;
    if (point.entered) {
        SignJournal journal(home_);
        TJournalEntry entry = entryBeforeSigning();
        entry.id = journal.BeginSigning(entry);
        if (point.esdSigned) {
            reply = signOnEsd();
        }
        const auto signature = seal::ParseSignature(reply, '.');
        if (point.replyKept) {
            journal.MarkSigned(entry.id, reply);
        }
        if (point.filed) {
            ASSERT_TRUE(FileSignedDocument(config_, serial_, *signature, entry.body));
            const auto docName = FileSignedCopy(config_, serial_, *signature, entry.body, entry.invoice);
            ASSERT_TRUE(docName.has_value());
            ASSERT_TRUE(TDataMod(home_).AppendSignRecord(*signature, *docName));
        }
        if (point.staged) {
            EsdState esds;
            ASSERT_TRUE(StageAnswer(SignedAnswerLines(*signature), answerPath(), esds));
            journal.MarkAnswering(entry.id);
        }
        if (point.commandGone) {
            fs::remove(commandPath());
            fs::remove(invoicePath());
        }
        if (point.published) {
            ASSERT_TRUE(PublishAnswer(answerPath()));
        }
    }

    start();
    const auto answer = running_->awaitAnswer(kId);
    ASSERT_FALSE(answer.empty()) << point.name;
    EXPECT_EQ(answer[0], "0") << point.name;
    ASSERT_TRUE(Eventually([&] { return !fs::exists(commandPath()) && running_->road().Journal().Unfinished().empty(); }))
        << point.name;
    stop();

    EXPECT_EQ(signedCount(), 1) << point.name;
    const auto texts = esds_->signedTexts(serial_);
    ASSERT_EQ(texts.size(), 1u) << point.name;
    const auto signature = seal::ParseSignature(texts[0], '.');
    ASSERT_TRUE(signature.has_value());
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(answer[2], signature->signature) << point.name << ": the answer carries the ESD's signature";
    EXPECT_EQ(signList().size(), 1u) << point.name << ": one SignList row";
    EXPECT_FALSE(fs::exists(StagedAnswerPath(answerPath()))) << point.name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, JournalCrashTest,
    ::testing::Values(
        CrashPoint{"before the entry", false, false, false, false, false, false, false},
        CrashPoint{"entered, not signed", true, false, false, false, false, false, false},
        CrashPoint{"signed, reply lost", true, true, false, false, false, false, false},
        CrashPoint{"reply kept", true, true, true, false, false, false, false},
        CrashPoint{"records filed", true, true, true, true, false, false, false},
        CrashPoint{"answer staged", true, true, true, true, true, false, false},
        CrashPoint{"command deleted", true, true, true, true, true, true, false},
        CrashPoint{"answer in place", true, true, true, true, true, true, true}),
    [](const ::testing::TestParamInfo<CrashPoint>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

// A journal written before held entries were kept opens with its entries
// as they were, and takes holds from then on.
TEST_F(JournalTest, AJournalOfTheEarlierLayoutOpensWithItsEntries) {
    fs::create_directories(home_ + "Data");
    {
        SQLite::Database db(home_ + "Data/journal.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("create table Journal(id integer primary key, command text not null, invoice text not null,"
                " answer text not null, esdNo text not null, zNo integer not null, dailyCount integer not null,"
                " eData text not null, body blob not null, state integer not null, reply text not null default '')");
        db.exec("insert into Journal values(4, 'c', 'i', 'a', 'ESD1', 3, 9, 'e', x'41', 1, 'reply')");
    }
    SignJournal journal(home_);
    const auto entries = journal.Unfinished();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, JournalState::Signed);
    EXPECT_EQ(entries[0].reply, "reply");
    EXPECT_TRUE(entries[0].heldReason.empty());
    journal.Hold(4, "the ESD does not answer", 1000);
    journal.Hold(4, "the ESD does not answer", 2000);
    const auto held = journal.Held();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].heldSince, 1000) << "held since the first hold";
    EXPECT_EQ(held[0].attempts, 2);
}

TEST(HoldBackoffTest, DoublesFromTwoSecondsUpToFiveMinutes) {
    EXPECT_EQ(HoldBackoff(1), std::chrono::seconds(2));
    EXPECT_EQ(HoldBackoff(2), std::chrono::seconds(4));
    EXPECT_EQ(HoldBackoff(5), std::chrono::seconds(32));
    EXPECT_EQ(HoldBackoff(40), std::chrono::seconds(300));
}

// A reply that does not read, for a document the ESD did not sign: the
// filer used to leave its command in progress for good.
TEST_F(JournalTest, ASignatureReplyThatDoesNotReadIsSignedAgainWhenTheEsdDidNotSign) {
    esds_->queueSigning(serial_, {FakeSign::Garbled});
    start();
    dropFiles();
    const auto answer = running_->awaitAnswer(kId);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(signedCount(), 1);
}

// The day closed outside the station while a document was at the ESD: its
// counters can no longer tell, so a person decides. Release needs the risk
// confirmed, answers "1" and keeps the invoice under Unsigned with who did it.
TEST_F(JournalTest, ADocumentCaughtByAnOutsideZIsHeldUntilAPersonReleasesIt) {
    dropFiles();
    std::int64_t id = 0;
    {
        SignJournal journal(home_);
        id = journal.BeginSigning(entryBeforeSigning());
    }
    esds_->closeDay(serial_);
    start();
    ASSERT_TRUE(Eventually([&] { return !running_->road().Journal().Held().empty(); }));
    const auto held = running_->road().Journal().Held();
    EXPECT_NE(held[0].heldReason.find("closed outside the station"), std::string::npos) << held[0].heldReason;
    EXPECT_FALSE(fs::exists(answerPath()));

    EXPECT_TRUE(running_->station().retryHeld(id));
    EXPECT_FALSE(running_->station().retryHeld(id + 100));
    // Busy while the retry runs; then the risk must be confirmed.
    EXPECT_TRUE(Eventually([&] {
        return running_->station().releaseHeld(id, "tester", false) == ReleaseOutcome::NeedsConfirmation;
    }));
    EXPECT_FALSE(fs::exists(answerPath()));
    ASSERT_TRUE(Eventually([&] {
        const auto outcome = running_->station().releaseHeld(id, "tester", true);
        return outcome == ReleaseOutcome::Released;
    }));
    const auto answer = running_->awaitAnswer(kId);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], "1");
    EXPECT_FALSE(fs::exists(commandPath()));
    EXPECT_TRUE(running_->road().Journal().Unfinished().empty());
    EXPECT_EQ(running_->station().releaseHeld(id, "tester", true), ReleaseOutcome::NotHeld);
    EXPECT_EQ(signedCount(), 0);
    EXPECT_FALSE(fs::is_empty(config_.UnsignedFile)) << "the invoice kept under Unsigned";
    TDataMod data(home_);
    const auto records = data.SearchLogRecords("tester released journal entry " + std::to_string(id));
    EXPECT_EQ(records.size(), 1u);
}

// A Z the station issues decides the ESD's open documents first, so that
// none is caught by the day's change: one the ESD signed is kept Signed for
// filing, one it did not sign leaves the journal to be signed anew.
class JournalBeforeZTest : public JournalTest, public ::testing::WithParamInterface<bool> {};

TEST_P(JournalBeforeZTest, AZTheStationIssuesDecidesTheEsdsOpenDocumentsFirst) {
    const bool esdSigned = GetParam();
    dropFiles();
    std::int64_t id = 0;
    {
        SignJournal journal(home_);
        id = journal.BeginSigning(entryBeforeSigning());
    }
    if (esdSigned) {
        signOnEsd();
    }
    // A station whose road never starts (as a command-line job's): nothing
    // but the Z's own conversation settles the entry.
    Station station(StationOptions{
        .home = home_, .view = &view_, .clock = &clock_, .makeDevice = seal::test::FakeDeviceMaker(esds_)});
    station.start();
    auto road = std::make_unique<DocumentRoad>(station);
    station.settleBeforeZ(station.device().talk(seal::test::FakeTcpRow(serial_)));
    const auto entry = road->Journal().Get(id);
    road.reset();
    station.shutdown();
    if (esdSigned) {
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->state, JournalState::Signed);
    } else {
        EXPECT_FALSE(entry.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(SignedOrNot, JournalBeforeZTest, ::testing::Bool());

// An ESD that connects but gives no status the station can read: the
// document is answered "1" without a signature asked for, within the bound.
TEST_F(JournalTest, AnEsdWhoseStatusNeverReadsGetsItsDocumentAnsweredWithoutSigning) {
    ASSERT_TRUE(WriteConfigValue(home_, "Other", "EsdAnswerSeconds", "2"));
    esds_->setStatusReply(serial_, "not a status");
    start();
    dropFiles();
    const auto answer = running_->awaitAnswer(kId);
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[0], "1");
    EXPECT_EQ(answer[1], "000 000 000");
    EXPECT_EQ(esds_->calls(serial_).signs, 0);
}

// Another program holds the station's database longer than its busy wait
// while a document is filed: the SignList row waits for it instead of being
// dropped, and the answer comes once the row is in.
TEST_F(JournalTest, TheSignListRowWaitsForABusyDatabase) {
    start();
    SQLite::Database other(LiveDatabasePath(home_), SQLite::OPEN_READWRITE);
    other.exec("begin exclusive");
    dropFiles();
    std::this_thread::sleep_for(std::chrono::seconds(7));  // past the database's own 5 s wait
    EXPECT_FALSE(fs::exists(answerPath())) << "no answer before the row is in";
    other.exec("commit");
    const auto answer = running_->awaitAnswer(kId, std::chrono::seconds(30));
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(signList().size(), 1u);
}

}  // namespace

namespace {

// An ESD that does not answer at start holds neither the start nor the other
// ESDs: its open documents wait for its own workers, while another ESD signs.
TEST_F(JournalTest, AnEsdSilentAtStartHoldsNeitherTheStartNorTheOtherEsds) {
    const std::string other = seal::test::FreshSerial();
    seal::test::PrepareFakeHome(home_, {seal::test::FakeTcpRow(serial_), seal::test::FakeTcpRow(other)});
    std::int64_t id = 0;
    {
        SignJournal journal(home_);
        fs::create_directories(config_.RequestFile);
        ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Command0001.txt", "I\r\n"));
        ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + "Invoice0001.txt", seal::test::InvoiceText(1)));
        TJournalEntry entry = entryBeforeSigning();
        entry.command = config_.RequestFile + "Command0001.txt";
        entry.invoice = config_.RequestFile + "Invoice0001.txt";
        entry.answer = config_.AnswerFile + "Answer0001.txt";
        id = journal.BeginSigning(entry);
    }
    Station station(StationOptions{
        .home = home_, .view = &view_, .clock = &clock_, .makeDevice = seal::test::FakeDeviceMaker(esds_)});
    DocumentRoad road(station);
    {
        // The silent ESD: its connection is taken for as long as this lasts.
        const EsdConversation silent = station.device().talk(seal::test::FakeTcpRow(serial_));
        seal::test::ExpectEndsWithin("the start", std::chrono::seconds(10), [&] { station.start(); });
        dropFiles();
        const auto answer = seal::test::AwaitAnswer(answerPath());
        ASSERT_GE(answer.size(), 7u);
        EXPECT_EQ(answer[0], "0");
        EXPECT_EQ(answer[6], other) << "signed by the other ESD";
        const auto waiting = road.Journal().Get(id);
        ASSERT_TRUE(waiting.has_value()) << "the silent ESD's document waits for it";
        EXPECT_EQ(waiting->state, JournalState::Signing);
    }
    // The ESD answers again: its document is settled (it never signed it) and signed.
    const auto answer = seal::test::AwaitAnswer(config_.AnswerFile + "Answer0001.txt");
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(signedCount(), 2);
    station.shutdown();
}

}  // namespace
