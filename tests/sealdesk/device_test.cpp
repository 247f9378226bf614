// The device layer: the ESD's status reply read once, what the station keeps
// of an ESD's last word and when it lets go of it, what a status read and a
// probe leave in the state table, and one lock per device connection (not
// per station): two ESDs on one USB device take turns, two TCP ESDs talk at
// the same time.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <latch>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "common/esdstatusreply.h"
#include "common/signaturerec.h"
#include "sealdesk/device/connectionlocks.h"
#include "sealdesk/device/esddevice.h"
#include "tests/sealdesk/fakeesddevice.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::station;
using seal::TEsdDayCounters;
using seal::TEsdStatusReply;
using seal::test::FakeEsds;
using seal::test::FakeSign;
using std::chrono::milliseconds;

using Bytes = std::array<std::uint8_t, 3>;
constexpr Bytes kBlockedBytes{8, 0, 0};
constexpr milliseconds kFresh{3000};

TCommInfoRec tcpEsd(const std::string& serial) {
    TCommInfoRec esd;
    esd.EsdNo = serial;
    esd.IpAddr = "127.0.0.1";
    return esd;
}

TCommInfoRec usbEsd(const std::string& serial, const std::string& device) {
    TCommInfoRec esd = tcpEsd(serial);
    esd.kind = kEsdKindUsb;
    esd.usbDevName = device;
    return esd;
}

class DeviceLayerTest : public ::testing::Test {
protected:
    void useEsds(const EsdList& esds) {
        state_.Reset(esds);
        device_.setEsds(esds);
    }

    // One document of the day, as the station hands it to the ESD.
    seal::station::TSignReply sign(const TCommInfoRec& esd, int number, std::stop_token stop = {}) {
        const std::string eLine = "123456789;987654321;;;;;;;173;A;" + std::to_string(number) +
                                  ";10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";
        const auto eFile = temp_.write("e" + std::to_string(number) + ".txt", eLine + "\r\n").string();
        const auto aFile = temp_.write("a" + std::to_string(number) + ".txt", "INVOICE\r\n").string();
        const EsdConversation talk = device_.talk(esd);
        return device_.sign(talk, aFile, eFile, stop);
    }

    std::optional<TEsdStatusReply> status(const TCommInfoRec& esd) {
        const EsdConversation talk = device_.talk(esd);
        return device_.status(talk);
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    EsdState state_{clock_};
    std::shared_ptr<FakeEsds> esds_ = std::make_shared<FakeEsds>();
    seal::test::FakeEsdDevice device_{state_, clock_, esds_};
};

// GetESDStatus's text in its parts, each part only as far as the ESD sent it
// and only when it reads; a reply whose first status byte does not read
// routes as a blocked ESD.
TEST_F(DeviceLayerTest, TheStatusReplyIsReadInItsParts) {
    struct Case {
        const char* name;
        const char* reply;
        std::optional<Bytes> bytes;
        Bytes routing;  // pair by pair: an unreadable first byte blocks, a later one counts as 0
        const char* text;
        std::optional<TEsdDayCounters> counters;
        bool unfetchedZ;
        const char* warning;
    };
    const Case cases[] = {
        {"full", "0102A3" "000123" "0045" "1" "090320241015", Bytes{1, 2, 0xA3}, Bytes{1, 2, 0xA3}, "001 002 163",
         TEsdDayCounters{45, 123}, true, "090320241015"},
        {"lower-case hex, no warning", "00a200" "000007" "0003" "0" "000000000000", Bytes{0, 0xA2, 0},
         Bytes{0, 0xA2, 0}, "000 162 000", TEsdDayCounters{3, 7}, false, ""},
        {"status bytes only", "000800", Bytes{0, 8, 0}, Bytes{0, 8, 0}, "000 008 000", std::nullopt, false, ""},
        {"short of the status bytes", "0008", std::nullopt, Bytes{0, 8, 0}, "000 000 000", std::nullopt, false, ""},
        {"empty", "", std::nullopt, kBlockedBytes, "000 000 000", std::nullopt, false, ""},
        {"first byte not hexadecimal", "G00800" "000005" "0001" "0", std::nullopt, Bytes{8, 8, 0}, "000 000 000",
         TEsdDayCounters{1, 5}, false, ""},
        {"second byte not hexadecimal", "00G800" "000005" "0001" "0", std::nullopt, Bytes{0, 0, 0}, "000 000 000",
         TEsdDayCounters{1, 5}, false, ""},
        {"signatures not digits", "000000" "00012x" "0001" "0", Bytes{0, 0, 0}, Bytes{0, 0, 0}, "000 000 000",
         std::nullopt, false, ""},
        {"day not digits", "000000" "000012" "00x1" "0", Bytes{0, 0, 0}, Bytes{0, 0, 0}, "000 000 000", std::nullopt,
         false, ""},
        {"day cut short", "000000" "000012" "00", Bytes{0, 0, 0}, Bytes{0, 0, 0}, "000 000 000", std::nullopt, false,
         ""},
        {"unfetched Z without warning", "000000" "000000" "0002" "1", Bytes{0, 0, 0}, Bytes{0, 0, 0}, "000 000 000",
         TEsdDayCounters{2, 0}, true, ""},
        {"warning cut short", "000000" "000001" "0001" "0" "09032024101", Bytes{0, 0, 0}, Bytes{0, 0, 0},
         "000 000 000", TEsdDayCounters{1, 1}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TEsdStatusReply status = seal::ParseEsdStatusReply(c.reply);
        EXPECT_EQ(status.bytes, c.bytes);
        EXPECT_EQ(status.text(), c.text);
        EXPECT_EQ(status.hex(), c.bytes ? std::string(c.reply).substr(0, 6) : "000000");
        EXPECT_EQ(status.routingBytes, c.routing);
        EXPECT_EQ(status.counters, c.counters);
        EXPECT_EQ(status.unfetchedZ, c.unfetchedZ);
        EXPECT_EQ(status.warning48h, c.warning);
    }
}

// A signature carries the ESD's status and its day's counters: the next
// document needs no status read, and what the ESD said ages on the clock.
TEST_F(DeviceLayerTest, ASignatureRefreshesTheLastWordWithItsCounters) {
    const TCommInfoRec esd = tcpEsd("ES000000001");
    useEsds({esd});
    esds_->setStatusHex(esd.EsdNo, "000200");  // out of paper, signing all the same
    EXPECT_FALSE(device_.lastWord(esd.EsdNo, std::chrono::hours(24)));

    for (int number = 1; number <= 2; ++number) {
        SCOPED_TRACE(number);
        const auto reply = sign(esd, number);
        ASSERT_EQ(reply.result, 0) << reply.text;
        const auto signature = seal::ParseSignature(reply.text, '.');
        ASSERT_TRUE(signature) << reply.text;
        const auto word = device_.lastWord(esd.EsdNo, kFresh);
        ASSERT_TRUE(word);
        EXPECT_EQ(word->status.counters, (TEsdDayCounters{1, number}));
        EXPECT_EQ(word->status.counters, esds_->counters(esd.EsdNo));
        EXPECT_EQ(std::stoi(signature->dailyNo), number);
        EXPECT_EQ(word->status.hex(), "000200");
    }
    EXPECT_EQ(esds_->calls(esd.EsdNo).statuses, 0) << "the signatures alone told the station";
    const auto exception = state_.GetEsdException(esd.EsdNo);
    ASSERT_TRUE(exception);
    EXPECT_TRUE(exception->paper);
    EXPECT_FALSE(exception->blocked);
    EXPECT_TRUE(state_.IsEsdReachable(esd.EsdNo));

    clock_.advance(kFresh + milliseconds(1));
    EXPECT_FALSE(device_.lastWord(esd.EsdNo, kFresh)) << "too old to stand for the ESD's state";
    EXPECT_TRUE(device_.lastWord(esd.EsdNo, std::chrono::hours(1)));
}

// Whatever the signature came to when it is not a signature, the station no
// longer knows where the ESD stands; for a reply lost after signing the
// ESD's own count has moved on.
TEST_F(DeviceLayerTest, ASignatureThatFailsForgetsTheLastWord) {
    struct Case {
        const char* name;
        FakeSign outcome;
        bool reachable;
        int result;
        int attempts;
        int signedOnEsd;
    };
    const Case cases[] = {
        {"busy through every attempt", FakeSign::Busy, true, 1, kSignAttempts, 0},
        {"refused", FakeSign::Refused, true, FakeEsds::kRefusedResult, 1, 0},
        {"reply lost after signing", FakeSign::ReplyLost, true, FakeEsds::kNoReplyResult, 1, 1},
        {"no answer", FakeSign::Signed, false, FakeEsds::kNoReplyResult, 1, 0},
    };
    int next = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommInfoRec esd = tcpEsd("ES00000010" + std::to_string(next++));
        useEsds({esd});
        ASSERT_TRUE(status(esd));
        ASSERT_TRUE(device_.lastWord(esd.EsdNo, kFresh));
        esds_->setSigning(esd.EsdNo, c.outcome);
        esds_->setReachable(esd.EsdNo, c.reachable);

        const auto reply = sign(esd, 1);
        EXPECT_EQ(reply.result, c.result);
        EXPECT_EQ(esds_->calls(esd.EsdNo).signs, c.attempts);
        EXPECT_EQ(esds_->counters(esd.EsdNo).signatures, c.signedOnEsd);
        EXPECT_FALSE(device_.lastWord(esd.EsdNo, std::chrono::hours(24)));
    }
}

TEST_F(DeviceLayerTest, ABusyEsdIsAskedAgainUntilItSignsAndAStopEndsTheAsking) {
    const TCommInfoRec esd = tcpEsd("ES000000201");
    useEsds({esd});
    esds_->queueSigning(esd.EsdNo, {FakeSign::Busy, FakeSign::Busy});
    EXPECT_EQ(sign(esd, 1).result, 0);
    EXPECT_EQ(esds_->calls(esd.EsdNo).signs, 3);

    esds_->setSigning(esd.EsdNo, FakeSign::Busy);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(sign(esd, 2, stop.get_token()).result, 1);
    EXPECT_EQ(esds_->calls(esd.EsdNo).signs, 4) << "no attempt after the stop";
}

// The status bytes go into the state table the workers route by; a reply the
// station cannot read, or none, counts as blocked so that nothing is signed
// on an ESD whose state is unknown.
TEST_F(DeviceLayerTest, AStatusReadRecordsTheRoutingBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // none: the ESD does not answer
        bool answered;
        Bytes state;
        bool blocked;
        bool paper;
    };
    const Case cases[] = {
        {"ready", "000000" "000000" "0001" "0" "000000000000", true, {0, 0, 0}, false, false},
        {"blocked by the first byte", "080000" "000000" "0001" "0", true, {8, 0, 0}, true, false},
        {"fatal error", "000800" "000000" "0001" "0", true, {0, 8, 0}, true, false},
        {"out of paper", "000200" "000000" "0001" "0", true, {0, 2, 0}, false, true},
        {"unreadable", "garbage", true, kBlockedBytes, true, false},
        {"no answer", std::nullopt, false, kBlockedBytes, true, false},
    };
    int next = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommInfoRec esd = tcpEsd("ES00000030" + std::to_string(next++));
        useEsds({esd});
        if (c.reply) {
            esds_->setStatusReply(esd.EsdNo, c.reply);
        } else {
            esds_->setReachable(esd.EsdNo, false);
        }
        const auto read = status(esd);
        EXPECT_EQ(read.has_value(), c.answered);
        const auto exception = state_.GetEsdException(esd.EsdNo);
        ASSERT_TRUE(exception);
        EXPECT_EQ((Bytes{exception->Sta1, exception->Sta2, exception->Sta3}), c.state);
        EXPECT_EQ(exception->blocked, c.blocked);
        EXPECT_EQ(exception->paper, c.paper);
        EXPECT_EQ(device_.lastWord(esd.EsdNo, kFresh).has_value(), c.answered);
    }
}

// An ESD that does not answer its probe is unreachable and forgotten; it
// blocks itself only when other ESDs can take its documents.
TEST_F(DeviceLayerTest, AFailedProbeMarksTheEsdUnreachable) {
    for (const std::size_t fleet : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(fleet);
        EsdList esds;
        for (std::size_t i = 0; i < fleet; ++i) {
            esds.push_back(tcpEsd("ES0000004" + std::to_string(fleet) + std::to_string(i)));
        }
        const TCommInfoRec& esd = esds[0];
        useEsds(esds);
        ASSERT_TRUE(status(esd));
        {
            const EsdConversation talk = device_.talk(esd);
            EXPECT_TRUE(device_.probe(talk));
        }
        EXPECT_TRUE(state_.IsEsdReachable(esd.EsdNo));

        esds_->setReachable(esd.EsdNo, false);
        {
            const EsdConversation talk = device_.talk(esd);
            EXPECT_FALSE(device_.probe(talk));
        }
        EXPECT_FALSE(state_.IsEsdReachable(esd.EsdNo));
        EXPECT_FALSE(device_.lastWord(esd.EsdNo, std::chrono::hours(24)));
        const auto exception = state_.GetEsdException(esd.EsdNo);
        ASSERT_TRUE(exception);
        EXPECT_EQ(exception->blocked, fleet > 1);
    }
}

// A Z report or re-feed mode changes the ESD's day: the next document reads it afresh.
TEST_F(DeviceLayerTest, CallsThatChangeTheDayForgetTheLastWord) {
    struct Case {
        const char* name;
        std::function<void(EsdDevice&, const EsdConversation&)> call;
    };
    const Case cases[] = {
        {"Z report", [this](EsdDevice& device, const EsdConversation& talk) {
             device.printZReport(talk, temp_.folder() + "z.txt");
         }},
        {"re-feed", [](EsdDevice& device, const EsdConversation& talk) { device.setRefeed(talk); }},
    };
    const TCommInfoRec esd = tcpEsd("ES000000501");
    useEsds({esd});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(status(esd));
        const EsdConversation talk = device_.talk(esd);
        c.call(device_, talk);
        EXPECT_FALSE(device_.lastWord(esd.EsdNo, std::chrono::hours(24)));
    }
}

// The station's list says whom a conversation by serial reaches; a new list
// (a reload) starts with nothing heard.
TEST_F(DeviceLayerTest, TheEsdListDecidesWhoIsTalkedToBySerial) {
    const TCommInfoRec first = tcpEsd("ES000000601");
    const TCommInfoRec second = tcpEsd("ES000000602");
    useEsds({first});
    EXPECT_TRUE(device_.statusOf(first.EsdNo));
    EXPECT_FALSE(device_.talk(second.EsdNo));
    EXPECT_FALSE(device_.statusOf(second.EsdNo));
    EXPECT_EQ(esds_->calls(second.EsdNo), seal::test::FakeEsdCalls{}) << "nothing asked of an ESD the station lacks";

    useEsds({second});
    EXPECT_FALSE(device_.lastWord(first.EsdNo, std::chrono::hours(24)));
    EXPECT_FALSE(device_.talk(first.EsdNo));
    EXPECT_TRUE(device_.talk(second.EsdNo));
}

// Two threads, each holding conversations (a probe and a status read each)
// with its own ESD. ESDs on one USB device share its connection and take
// turns; ESDs on two connections talk at the same time. Each call lingers so
// that calls which could overlap do.
TEST_F(DeviceLayerTest, OneLockPerConnectionNotPerStation) {
    struct Case {
        const char* name;
        TCommInfoRec first;
        TCommInfoRec second;
        int overlapping;
    };
    const Case cases[] = {
        {"two ESDs on one USB device", usbEsd("ES000000701", "usb-a"), usbEsd("ES000000702", "usb-a"), 1},
        {"ESDs on two USB devices", usbEsd("ES000000703", "usb-b"), usbEsd("ES000000704", "usb-c"), 2},
        {"two TCP ESDs", tcpEsd("ES000000705"), tcpEsd("ES000000706"), 2},
    };
    constexpr int kConversations = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto esds = std::make_shared<FakeEsds>();
        esds->setCallDelay(milliseconds(50));
        EsdState state(clock_);
        seal::test::FakeEsdDevice device(state, clock_, esds);
        device.setEsds({c.first, c.second});
        state.Reset({c.first, c.second});

        std::latch ready(2);
        const auto converse = [&](const TCommInfoRec& esd) {
            ready.arrive_and_wait();
            for (int i = 0; i < kConversations; ++i) {
                const EsdConversation talk = device.talk(esd);
                device.probe(talk);
                device.status(talk);
            }
        };
        {
            std::jthread one(converse, c.first);
            std::jthread two(converse, c.second);
        }
        EXPECT_EQ(esds->calls(c.first.EsdNo).statuses, kConversations);
        EXPECT_EQ(esds->calls(c.second.EsdNo).statuses, kConversations);
        for (const TCommInfoRec& esd : {c.first, c.second}) {
            EXPECT_EQ(esds->maxConcurrent(ConnectionLocks::ConnectionOf(esd)), 1) << esd.EsdNo;
        }
        EXPECT_EQ(esds->maxConcurrentOverall(), c.overlapping);
    }
}

}  // namespace
