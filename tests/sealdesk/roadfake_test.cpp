// The road's decisions over the device layer, with a real station and its
// document road in front of fake ESDs: what the ESD is asked per document,
// and what becomes of a document the ESD refuses, keeps busy, signs without
// a reply, or cannot be reached for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/recordfiles.h"
#include "platform/files.h"
#include "sealdesk/road/invoiceroad.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::station;
using seal::test::FakeEsdCalls;
using seal::test::FakeEsds;
using seal::test::FakeSign;
using std::chrono::milliseconds;

class RoadOverFakeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        home_ = temp_.folder() + "home/";
        seal::test::PrepareFakeHome(home_, {seal::test::FakeTcpRow(serial_)});
        // No activity tick of its own: an idle ESD's status check would be
        // one more call to count.
        running_ = std::make_unique<seal::test::FakeRoadStation>(home_, view_, clock_, esds_, std::chrono::hours(1));
    }
    void TearDown() override { running_.reset(); }

    // Drops invoice number n under the id "%04d" of n and waits for its answer.
    std::vector<std::string> signInvoice(int number) {
        const std::string id = seal::FourDigits(number);
        running_->drop(id, seal::test::InvoiceText(number));
        return running_->awaitAnswer(id);
    }

    FakeEsdCalls calls() const { return esds_->calls(serial_); }


    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::shared_ptr<FakeEsds> esds_ = std::make_shared<FakeEsds>();
    std::string serial_;
    std::string home_;
    std::unique_ptr<seal::test::FakeRoadStation> running_;
};

// While documents follow each other the signature alone is asked for: each
// one brings the ESD's status and counters for the next. Once the ESD's last
// word is older than kEsdWordFresh it is probed and its status read first.
TEST_F(RoadOverFakeDeviceTest, DocumentsFollowingEachOtherAreSignedWithoutAskingTheEsdAgain) {
    struct Step {
        milliseconds pauseBefore;
        FakeEsdCalls after;
    };
    const Step steps[] = {
        {milliseconds(0), {.probes = 1, .statuses = 1, .signs = 1}},
        {milliseconds(0), {.probes = 1, .statuses = 1, .signs = 2}},
        {kEsdWordFresh - milliseconds(1), {.probes = 1, .statuses = 1, .signs = 3}},
        {kEsdWordFresh + milliseconds(1), {.probes = 2, .statuses = 2, .signs = 4}},
        {milliseconds(0), {.probes = 2, .statuses = 2, .signs = 5}},
    };
    int number = 0;
    for (const Step& step : steps) {
        ++number;
        SCOPED_TRACE(number);
        clock_.advance(step.pauseBefore);
        const auto answer = signInvoice(number);
        ASSERT_EQ(answer.size(), 8u);
        EXPECT_EQ(answer[0], "0");
        EXPECT_EQ(answer[3], seal::FourDigits(number)) << "the ESD's daily number";
        EXPECT_EQ(calls(), step.after);
    }
}

// A refusal leaves the station not knowing where the ESD stands: the status
// is read again before the ESD is given another document.
TEST_F(RoadOverFakeDeviceTest, ARefusedSignatureIsAnsweredAndTheStatusReadAgainBeforeTheNext) {
    ASSERT_EQ(signInvoice(1).size(), 8u);
    esds_->queueSigning(serial_, {FakeSign::Refused});
    EXPECT_EQ(signInvoice(2), (std::vector<std::string>{"1", "000 000 000"}));
    const auto answer = signInvoice(3);
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(answer[3], "0002") << "the refused document was never signed";

    const auto log = esds_->callLog(serial_);
    std::vector<std::size_t> signs;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "sign") {
            signs.push_back(i);
        }
    }
    ASSERT_EQ(signs.size(), 3u);
    EXPECT_NE(std::find(log.begin() + static_cast<long>(signs[1]), log.begin() + static_cast<long>(signs[2]), "status"),
              log.begin() + static_cast<long>(signs[2]))
        << "no status read between the refusal and the next signature";
}

// Busy through every attempt: no answer, the command stays for a later turn;
// once the ESD is free it is signed, once.
TEST_F(RoadOverFakeDeviceTest, ABusyEsdLeavesTheDocumentForLaterAndSignsItOnceFree) {
    esds_->setSigning(serial_, FakeSign::Busy);
    running_->drop("0001", seal::test::InvoiceText(1));
    ASSERT_TRUE(seal::test::Eventually([&] { return calls().signs >= 2 * kSignAttempts; })) << "taken up again after the first try";
    EXPECT_FALSE(std::filesystem::exists(running_->answerPath("0001")));
    EXPECT_TRUE(std::filesystem::exists(running_->station().config().RequestFile + "Command0001.txt"));

    esds_->setSigning(serial_, FakeSign::Signed);
    const auto answer = running_->awaitAnswer("0001");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    const auto counts = esds_->signedCounts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.begin()->second, 1);
}

// The ESD signed but its reply never came: the signature is fetched back
// from the ESD and answered, never signed a second time.
TEST_F(RoadOverFakeDeviceTest, AReplyLostAfterSigningIsSettledFromTheEsdsCopy) {
    esds_->queueSigning(serial_, {FakeSign::ReplyLost});
    const auto answer = signInvoice(1);
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    const auto counts = esds_->signedCounts();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.begin()->second, 1) << "signed once";
    EXPECT_EQ(calls().signs, 1);
    EXPECT_GE(calls().signedDocuments, 1);
    const auto kept = esds_->signedTexts(serial_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].substr(0, kept[0].find(' ')), answer[2]) << "the ESD's own signature answered";
}

TEST_F(RoadOverFakeDeviceTest, ASingleUnreachableEsdIsAnsweredAsUnreachable) {
    esds_->setReachable(serial_, false);
    running_->drop("0001", seal::test::InvoiceText(1));
    running_->awaitAnswer("0001");
    EXPECT_EQ(seal::readFileBytes(running_->answerPath("0001")).value_or(""), "2\r\n000 000 008\r\n");
    EXPECT_EQ(calls().signs, 0);
}

}  // namespace
