// The link frame, its checker and the three transports of the link.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicelink/commlink.h"
#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/protocolcheck.h"
#include "tests/devicelink/fakehid.h"
#include "tests/devicelink/linktestkit.h"
#include "tests/support/manualclock.h"

namespace seal {
namespace {

using test::FakeHidBackend;
using test::FakeHidDevice;
using test::LinkAnswer;
using test::LinkFrameView;
using test::MakeLinkFrame;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Its last eight characters, "12345678", are all digits, so setting it as EcrNo yields EcrId
// 12345678.
constexpr const char* kSerial = "ER012345678";
// Item command: the link keeps the high half 0x9001 and puts the packet number in the low half,
// e.g. packet 0x0105 gives 0x90010105.
constexpr std::uint32_t kDownload = 0x90010000u;

// The text's characters as bytes, with no terminator.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// ---------------------------------------------------------------- CRC

TEST(Crc16Xmodem, KnownValues) {
    // 0x31C3 is the standard CRC-16/XMODEM check value for "123456789". No bytes leave the initial
    // value 0.
    EXPECT_EQ(Crc16Xmodem(bytesOf("123456789")), 0x31C3);
    EXPECT_EQ(Crc16Xmodem({}), 0x0000);
    EXPECT_EQ(Crc16Xmodem(bytesOf("A")), 0x58E5);
}

TEST(Crc16Xmodem, MatchesTheBitwiseDefinitionAndChains) {
    // 300 varied bytes: i*37+11 kept to its low byte.
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    // ReferenceCrc computes the same CRC bit by bit, so the two must agree on every byte value
    // used.
    EXPECT_EQ(Crc16Xmodem(data), test::ReferenceCrc(data));
    const std::span<const std::uint8_t> all(data);
    // The second argument carries the running CRC in. Seeding the last 200 bytes with the first
    // 100 bytes' CRC must give the whole buffer's CRC.
    EXPECT_EQ(Crc16Xmodem(all.subspan(100), Crc16Xmodem(all.first(100))), Crc16Xmodem(all));
}

// ---------------------------------------------------------------- frame building

struct Checker : ::testing::Test {
    // Each test gets a fresh checker, so fields like ErrorID start from the constructor's values.
    TProtocolCheckVer2 checker{nullptr};
};

TEST_F(Checker, EmptyFrameIs27BytesWithZeroCrc) {
    // Frame layout per the expected bytes: 0xBB, EcrNo zero-padded to 16 bytes, command high byte
    // first, package number, data length in two bytes, header checksum, two CRC bytes, then the
    // data.
    checker.SetEcrNo(kSerial);
    checker.Command = kDownload;
    checker.PackageNo = 0;
    Bytes frame;
    // Returns the frame length, 27 with no data.
    ASSERT_EQ(checker.PackageBuffer({}, 0, frame), 27u);
    // 0xBB + "ER012345678" + 0x90 + 0x01 = 951 = 0x3B7.
    EXPECT_THAT(frame, ElementsAre(0xBB, 'E', 'R', '0', '1', '2', '3', '4', '5', '6', '7', '8', 0, 0, 0, 0, 0,  //
                                   0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB7, 0x00, 0x00));
    EXPECT_EQ(checker.ErrorID, 0);
    // Logstring is "Send:" plus lower-case hex with a space after each byte: 5 + 27 * 3 = 86
    // characters.
    EXPECT_EQ(checker.Logstring.substr(0, 17), "Send:bb 45 52 30 ");
    EXPECT_EQ(checker.Logstring.size(), 5 + 27 * 3u);
}

TEST_F(Checker, DataFrameCarriesLengthAndCrcHighByteFirst) {
    checker.SetEcrNo("X");
    checker.Command = 0x800E0000u;
    checker.PackageNo = 0x1FE;  // only the low byte travels
    const Bytes data = bytesOf("123456789");
    Bytes frame;
    // 27 header bytes plus 9 data bytes.
    ASSERT_EQ(checker.PackageBuffer(data, data.size(), frame), 36u);
    // Bytes 22-23 hold the length 0x0009 and bytes 25-26 the CRC 0x31C3, the CRC of the data
    // alone, as in the known-value test. frame[24] is taken from the frame itself, so the checksum
    // is not asserted here.
    EXPECT_THAT(Bytes(frame.begin() + 17, frame.begin() + 27),
                ElementsAre(0x80, 0x0E, 0x00, 0x00, 0xFE, 0x00, 0x09, frame[24], 0x31, 0xC3));
    EXPECT_EQ(Bytes(frame.begin() + 27, frame.end()), data);
    // The library's frame reads back with the device's own reading.
    const auto view = test::ReadLinkFrame(frame);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ecrNo, "X");
    EXPECT_EQ(view->data, data);
}

TEST_F(Checker, BuildingRefusesBlocksThatDoNotFit) {
    Bytes frame;
    const Bytes small(4);
    // Asking for 5 bytes of a 4-byte block throws rather than reading past it.
    EXPECT_THROW(checker.PackageBuffer(small, 5, frame), std::runtime_error);
    // 65536 bytes cannot be stated in the two length bytes, so building throws with the
    // operation's name as prefix.
    const Bytes huge(0x10000);
    try {
        checker.PackageBuffer(huge, huge.size(), frame);
        FAIL() << "a block above 65535 bytes was framed";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("TProtocolCheckHecr.PackageBuffer:"));
    }
}

TEST_F(Checker, EcrNoSetsEcrIdFromItsLastEightCharacters) {
    const struct {
        const char* ecrNo;
        int id;
    } cases[] = {{"ER012345678", 12345678}, {"1234", 1234}, {"ABC", 0}, {"", 0}, {"ER0123X5678", 0}};
    for (const auto& c : cases) {
        checker.SetEcrNo(c.ecrNo);
        EXPECT_EQ(checker.EcrId, c.id) << c.ecrNo;
    }
}

// ---------------------------------------------------------------- frame checking

Bytes validFrame(std::uint32_t command = 0x800E0000u, Bytes data = bytesOf("reply"), std::uint8_t packageNo = 3) {
    // Defaults: answer command 0x800E0000, five data bytes "reply", package number 3.
    return MakeLinkFrame(kSerial, command, packageNo, data);
}

Bytes withByte(Bytes frame, std::size_t at, std::uint8_t value) {
    // at() throws on an index beyond the frame, so a wrong case index fails loudly.
    frame.at(at) = value;
    return frame;
}

TEST_F(Checker, AcceptsAValidFrameAndReadsItsHead) {
    Bytes padded = validFrame(0x90010105u, bytesOf("abc"), 5);
    padded.resize(padded.size() + 20, 0);  // a HID report pads its tail
    Bytes data;
    // The length field, not the buffer size, decides where the frame ends, so the 20 trailing
    // zeros are ignored.
    ASSERT_TRUE(checker.CheckData(padded, data, 0));
    EXPECT_EQ(data, bytesOf("abc"));
    // A valid frame also loads its head into the checker: EcrNo, its derived EcrId, command,
    // package number and data length.
    EXPECT_EQ(checker.EcrNo(), kSerial);
    EXPECT_EQ(checker.EcrId, 12345678);
    EXPECT_EQ(checker.Command, 0x90010105u);
    EXPECT_EQ(checker.PackageNo, 5);
    EXPECT_EQ(checker.ReceiveLen, 3);
    EXPECT_EQ(checker.ErrorID, 0);
    // Received frames are logged with "Receive:" instead of "Send:".
    EXPECT_EQ(checker.Logstring.substr(0, 11), "Receive:bb ");
}

TEST_F(Checker, RejectsBadFramesWithTheirErrorNumbers) {
    const Bytes good = validFrame();
    Bytes oversized = good;
    // Length field set to 0xFFFF.
    oversized[22] = 0xFF;
    oversized[23] = 0xFF;
    // Keeps the header checksum valid, so the length and not the sum is what fails. The length
    // bytes were 0x00 0x05 and become 0xFF 0xFF, which adds 0x1F9 to the byte sum; its low byte
    // 0xF9 equals 0xFE - 5.
    oversized[24] = static_cast<std::uint8_t>(oversized[24] + 0xFE - good[23]);  // a consistent header
    const struct {
        const char* name;
        Bytes bytes;
        int errorId;
        bool needMore;
    } cases[] = {
        {"wrong start byte", withByte(good, 0, 0xBA), 1, false},
        {"wrong header checksum", withByte(good, 24, good[24] ^ 0x01), 4, false},
        {"wrong CRC", withByte(good, 26, good[26] ^ 0x80), 5, false},
        {"data byte changed", withByte(good, 28, good[28] ^ 0x01), 5, false},
        {"truncated tail", Bytes(good.begin(), good.end() - 1), 2, true},
        {"length beyond every buffer", oversized, 2, true},
        {"head not complete", Bytes(good.begin(), good.begin() + 26), 6, true},
        {"nothing yet", Bytes{}, 6, true},
        {"one byte", Bytes{0xBB}, 6, true},
    };
    // Error numbers seen here: 1 for a wrong start byte, 4 for the header checksum, 5 for the CRC
    // (a changed data byte too, since the CRC covers the data), 2 for a length beyond the bytes
    // given, and 6 for fewer than 27 bytes. Only 2 and 6 set NeedMore, which tells the caller that
    // more bytes may still complete the frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized copies: a read past the end shows under the sanitizers.
        const Bytes exact = c.bytes;
        Bytes data{1, 2, 3};
        EXPECT_FALSE(checker.CheckData(exact, data, 0));
        EXPECT_EQ(checker.ErrorID, c.errorId);
        EXPECT_EQ(checker.NeedMore, c.needMore);
        // No rejected case leaves a receive length behind.
        EXPECT_EQ(checker.ReceiveLen, 0);
    }
    Bytes data;
    EXPECT_FALSE(checker.CheckData(withByte(good, 26, good[26] ^ 0x80), data, 0));
    // A CRC failure is written to Logstring with the "CRC ERROR:" prefix.
    EXPECT_THAT(checker.Logstring, HasSubstr("CRC ERROR:"));
}

TEST_F(Checker, SwitchedOffChecksLetDamagedFramesThrough) {
    const Bytes good = validFrame();
    Bytes data;
    checker.FChksum = false;
    // With FChksum off, the damaged header sum no longer stops the frame.
    EXPECT_TRUE(checker.CheckData(withByte(good, 24, good[24] ^ 0x01), data, 0));
    checker.FChkcrc = false;
    // The header sum of this frame is intact. Turning FChkcrc off is what lets the damaged CRC
    // through, and the data still reads back.
    EXPECT_TRUE(checker.CheckData(withByte(good, 26, good[26] ^ 0x80), data, 0));
    EXPECT_EQ(data, bytesOf("reply"));
}

TEST_F(Checker, RefusedFrameCarriesResultAndErrorNumber) {
    Bytes data;
    // 0x800D0000 is a refusal. The first two data bytes give ResultID (0x0007 is 7) and the next
    // two ErrorID (0x0102), both high byte first, and CheckData returns false.
    EXPECT_FALSE(checker.CheckData(validFrame(0x800D0000u, {0x00, 0x07, 0x01, 0x02}), data, 0));
    EXPECT_EQ(checker.ResultID, 7);
    EXPECT_EQ(checker.ErrorID, 0x0102);
    EXPECT_FALSE(checker.NeedMore);

    // An error number that happens to be 2 is still a whole frame.
    EXPECT_FALSE(checker.CheckData(validFrame(0x800D0000u, {0x00, 0x01, 0x00, 0x02}), data, 0));
    EXPECT_EQ(checker.ErrorID, 2);
    EXPECT_FALSE(checker.NeedMore);

    // Too short to carry numbers: refused all the same.
    EXPECT_FALSE(checker.CheckData(validFrame(0x800D0000u, {0x00, 0x01, 0x00}), data, 0));
    // With fewer than four data bytes, the error number stays 0.
    EXPECT_EQ(checker.ErrorID, 0);
}

TEST_F(Checker, ChecksFromTheGivenStart) {
    Bytes stream{0x00, 0x11};
    const Bytes frame = validFrame();
    stream.insert(stream.end(), frame.begin(), frame.end());
    Bytes data;
    // Start 2 skips the two leading bytes to reach the frame.
    EXPECT_TRUE(checker.CheckData(stream, data, 2));
    // A start past the end is treated as no head yet, error 6, not as a read out of range.
    EXPECT_FALSE(checker.CheckData(stream, data, stream.size() + 5));
    EXPECT_EQ(checker.ErrorID, 6);
}

// ---------------------------------------------------------------- the link over USB

struct UsbLink : ::testing::Test {
    // One fake device, whose serial is the key the link uses to find it.
    std::shared_ptr<FakeHidBackend> backend = std::make_shared<FakeHidBackend>();
    std::shared_ptr<FakeHidDevice> device = backend->add({.serial = "OXMAR-0001"});
    std::unique_ptr<TOxHidDevice> hid;
    // The link's waits go through this clock: slept() sums them and onSleep runs on each.
    test::StepClock clock;
    std::unique_ptr<TCommLink> link;
    TCommLinkCommand* item = nullptr;
    std::vector<int> errors;
    int statusEvents = 0;
    Bytes statusData;

    void SetUp() override {
        // Built in SetUp from the backend, so it sees the device added above.
        hid = std::make_unique<TOxHidDevice>(backend);
        link = std::make_unique<TCommLink>(hid.get(), clock);
        link->Settings().Mode = cmUSB;
        // DeviceKey picks the fake device by its serial. EcrNo goes into every frame the link
        // builds.
        link->Settings().DeviceKey = "OXMAR-0001";
        link->Settings().EcrNo = kSerial;
        // Collects error numbers in order, so tests can check the whole sequence of one send.
        link->OnError = [this](TCommLink&, int id) { errors.push_back(id); };
        link->OnStatus = [this](TCommLink&, const TCommLinkEventArgs& e) {
            ++statusEvents;
            statusData = e.Data;
        };
        // The single command item every send in this fixture goes through.
        item = &link->AddCommand(1, kDownload, poVer2, cctUpload, 512, "download");
        // Opened here, so each test starts on an active link.
        link->Open();
    }

    // Decodes each request and frames the handler's answer for kSerial.
    void answer(test::LinkHandler handler) { device->setResponder(test::LinkResponder(kSerial, std::move(handler))); }

    std::vector<LinkFrameView> framesWritten() const {
        std::vector<LinkFrameView> frames;
        for (const auto& report : device->written()) {
            // The first byte of each written report is skipped before decoding; the frame follows
            // it.
            const auto view = test::ReadLinkFrame(std::span<const std::uint8_t>(report).subspan(1));
            EXPECT_TRUE(view) << "the link wrote a damaged frame";
            if (view) {
                frames.push_back(*view);
            }
        }
        return frames;
    }

    // Sends the whole of data as one block with the given packet number.
    bool send(const Bytes& data, int packetNo) { return link->SendBuffer(*item, data, packetNo, data.size()); }
};

TEST_F(UsbLink, PacketNumberGoesIntoCommandAndPackageNo) {
    answer([](const LinkFrameView&) { return LinkAnswer{}; });
    // 0x0105 goes whole into the command's low half, but only its low byte 0x05 into the package
    // number.
    ASSERT_TRUE(send(bytesOf("x"), 0x0105));
    const auto frames = framesWritten();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 0x90010105u);
    EXPECT_EQ(frames[0].packageNo, 0x05);
    EXPECT_EQ(frames[0].ecrNo, kSerial);
    EXPECT_EQ(frames[0].data, bytesOf("x"));
}

TEST_F(UsbLink, AcceptedAnswerDataIsKept) {
    // Echoes the request data as an accepted answer (0x800E0000), so the 7 bytes of "echo me"
    // become ReceivedData.
    answer([](const LinkFrameView& request) { return LinkAnswer{0x800E0000u, request.data}; });
    ASSERT_TRUE(send(bytesOf("echo me"), 7));
    EXPECT_EQ(link->ReceivedLength(), 7);
    EXPECT_EQ(Bytes(link->ReceivedData().begin(), link->ReceivedData().end()), bytesOf("echo me"));
    EXPECT_EQ(statusEvents, 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(link->Checker().hCmd, nullptr);  // 0x800E names no item of the list
}

TEST_F(UsbLink, AnswerOfTheItemsOwnKindRaisesTheStatusEvent) {
    // An answer whose command high half equals the item's 0x9001 goes to OnStatus with its data
    // and sets the checker's hCmd to the item. The send still succeeds.
    answer([](const LinkFrameView&) { return LinkAnswer{0x90010000u, bytesOf("state")}; });
    ASSERT_TRUE(send({}, 1));
    EXPECT_EQ(statusEvents, 1);
    EXPECT_EQ(statusData, bytesOf("state"));
    EXPECT_EQ(link->Checker().hCmd, item);
}

TEST_F(UsbLink, AnswerOfAnotherKindIsNotAccepted) {
    // An unknown command fails the send after a single write: no retry follows, unlike silence.
    answer([](const LinkFrameView&) { return LinkAnswer{0x12340000u, bytesOf("?")}; });
    EXPECT_FALSE(send({}, 1));
    EXPECT_EQ(device->writeCalls(), 1);
}

TEST_F(UsbLink, ValidAnswerWithAnotherPackageNoIsNotAccepted) {
    // Answers with a valid frame numbered one past the request.
    device->setResponder([](std::span<const std::uint8_t> report) {
        const auto request = test::ReadLinkFrame(report.subspan(1));
        return MakeLinkFrame(kSerial, 0x800E0000u, static_cast<std::uint8_t>(request->packageNo + 1), bytesOf("a"));
    });
    // A well-formed answer for another package is not taken, so nothing is received.
    EXPECT_FALSE(send({}, 4));
    EXPECT_EQ(link->ReceivedLength(), 0);
}

TEST_F(UsbLink, RefusedFrameIsNotAcceptedAndTheAttemptIsRepeated) {
    int calls = 0;
    answer([&](const LinkFrameView&) {
        // The first answer refuses with error number 0x2A; the second accepts with "ok".
        return ++calls == 1 ? LinkAnswer{0x800D0000u, {0x00, 0x01, 0x00, 0x2A}} : LinkAnswer{0x800E0000u, bytesOf("ok")};
    });
    ASSERT_TRUE(send({}, 2));
    EXPECT_EQ(device->writeCalls(), 2);
    // The refusal reports its error number, then kLinkAttemptFailed, before the second attempt
    // succeeds with the 2 bytes of "ok".
    EXPECT_EQ(errors, (std::vector<int>{0x2A, kLinkAttemptFailed}));
    EXPECT_EQ(link->ReceivedLength(), 2);
    // The refused attempt waited its whole time-out.
    EXPECT_GE(clock.slept(), std::chrono::milliseconds(link->Settings().TimeOut));
}

TEST_F(UsbLink, SilentDeviceGetsRetrycntPlusOneAttempts) {
    // On USB, Retrycnt counts repeats after the first attempt: 5 gives six writes.
    link->Settings().Retrycnt = 5;
    EXPECT_FALSE(send(bytesOf("hello"), 1));
    EXPECT_EQ(device->writeCalls(), 6);
    // Each silent attempt reports 50008, and after the last one 50004 ends the send.
    EXPECT_EQ(errors, (std::vector<int>{50008, 50008, 50008, 50008, 50008, 50008, 50004}));
    // Six attempts of 500 ms each on the step clock make 3000 ms.
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(6 * 500));
    // The log numbers attempts from 0, so the sixth is "Retry:5".
    EXPECT_EQ(link->LogList().back(), "Retry:5");
}

TEST_F(UsbLink, AnswerArrivingInTwoPiecesIsAcceptedAfterTheSecond) {
    Bytes rest;
    // A device reporting exactly the bytes it has, no padding.
    device = backend->add({.serial = "OXMAR-0002", .inputPayloadSize = 1});
    device->setResponder([&](std::span<const std::uint8_t> report) {
        const auto request = test::ReadLinkFrame(report.subspan(1));
        const Bytes whole = MakeLinkFrame(kSerial, 0x800E0000u, request->packageNo, bytesOf("two pieces"));
        // Only the first 10 bytes are answered now; the rest waits for the link's first sleep.
        rest.assign(whole.begin() + 10, whole.end());
        return Bytes(whole.begin(), whole.begin() + 10);
    });
    // The second device is known to the link only after re-enumeration and the switch of
    // DeviceKey.
    hid->Reenumerate();
    link->Settings().DeviceKey = "OXMAR-0002";
    // On the link's first wait the missing bytes arrive and complete the frame without another
    // write.
    clock.onSleep = [&] {
        if (!rest.empty()) {
            device->deliver(rest);
            rest.clear();
        }
    };
    ASSERT_TRUE(send({}, 9));
    EXPECT_EQ(device->writeCalls(), 1);
    EXPECT_EQ(errors, std::vector<int>{6});  // the first piece: need more
    EXPECT_EQ(Bytes(link->ReceivedData().begin(), link->ReceivedData().end()), bytesOf("two pieces"));
}

TEST_F(UsbLink, UnknownDeviceOrFailingWritesLookLikeSilence) {
    link->Settings().Retrycnt = 1;
    // A key that no device has behaves like a device that never answers.
    link->Settings().DeviceKey = "OXMAR-9999";
    EXPECT_FALSE(send({}, 1));
    EXPECT_EQ(errors.back(), 50004);

    link->Settings().DeviceKey = "OXMAR-0001";
    answer([](const LinkFrameView&) { return LinkAnswer{}; });
    // Retrycnt 1 gives two attempts, and the six failed writes cover both.
    device->failWrites(6);
    errors.clear();
    EXPECT_FALSE(send({}, 1));
    EXPECT_EQ(device->writeCalls(), 6);  // three writes per attempt
    EXPECT_EQ(errors, (std::vector<int>{50008, 50008, 50004}));
}

TEST_F(UsbLink, AnswerDataIsCutAtTheReceiveBuffer) {
    // 5000 data bytes in an accepted answer.
    answer([](const LinkFrameView&) { return LinkAnswer{0x800E0000u, Bytes(5000, 0x5A)}; });
    ASSERT_TRUE(send({}, 1));
    // Only 4096 bytes are kept, and the send still succeeds.
    EXPECT_EQ(link->ReceivedLength(), 4096);
}

TEST_F(UsbLink, SendingNeedsAnOpenLinkAndATransport) {
    // Sending on a closed link reports error -1 and fails.
    link->Close();
    EXPECT_FALSE(send({}, 1));
    EXPECT_EQ(errors, std::vector<int>{-1});
    // Opening in TCP mode succeeds, but the send still fails.
    link->Settings().Mode = cmTCP;
    link->Open();
    EXPECT_FALSE(send({}, 1));
}

TEST_F(UsbLink, WithoutCheckingAnyBytesEndTheExchange) {
    link->Settings().IsCheck = false;
    // With IsCheck off, two bytes that form no frame still end the exchange as a success, and
    // nothing is stored as received data.
    device->setResponder([](std::span<const std::uint8_t>) { return Bytes{0x01, 0x02}; });
    EXPECT_TRUE(send({}, 1));
    EXPECT_EQ(link->ReceivedLength(), 0);
}

TEST_F(UsbLink, TwoPiecesThroughTheReceiveHandler) {
    const Bytes whole = MakeLinkFrame(kSerial, 0x800E0000u, 1, bytesOf("abc"));
    // CommxReceiveData collects pieces: the first 10 bytes fall short of a head, error 6 (need
    // more).
    EXPECT_FALSE(link->CommxReceiveData(std::span<const std::uint8_t>(whole).first(10)));
    EXPECT_EQ(link->Checker().ErrorID, 6);
    // The rest completes the same frame.
    EXPECT_TRUE(link->CommxReceiveData(std::span<const std::uint8_t>(whole).subspan(10)));
    // A damaged frame is dropped whole: the next good one stands on its own.
    const Bytes bad = withByte(whole, 0, 0x00);
    EXPECT_FALSE(link->CommxReceiveData(bad));
    EXPECT_TRUE(link->CommxReceiveData(whole));
}

// ---------------------------------------------------------------- serial

// One link frame per write from the link, split out of the bytes the master read.
std::vector<LinkFrameView> splitFrames(const std::string& bytes) {
    std::vector<LinkFrameView> frames;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto view = test::ReadLinkFrame(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos, bytes.size() - pos));
        // Stops at the first bytes that form no whole frame, since without a length the next start
        // is unknown.
        if (!view) {
            ADD_FAILURE() << "damaged frame at " << pos;
            break;
        }
        // Each frame is 27 head bytes plus its data, so this steps to the next frame's start byte.
        pos += 27 + view->data.size();
        frames.push_back(*view);
    }
    return frames;
}

// The device at the master: answers each frame with handler's answer.
class PtyDevice {
public:
    // The thread starts in the initializer list. thread_ is declared last, so pty_, handler_ and
    // the counters exist before run() reads them.
    PtyDevice(test::PtyPair& pty, std::function<std::optional<LinkAnswer>(const LinkFrameView&, int rate)> handler)
        : pty_(pty), handler_(std::move(handler)), thread_([this] { run(); }) {}
    // stop_ ends the loop within one 5 ms poll and join waits for it, so the handler's captures
    // outlive the thread.
    ~PtyDevice() {
        stop_ = true;
        thread_.join();
    }
    // Frames decoded so far.
    int framesSeen() const { return frames_; }

private:
    void run() {
        std::string pending;
        while (!stop_) {
            pollfd fd{pty_.master(), POLLIN, 0};
            // 5 ms polls keep stop_ checked often; with no input the loop simply goes round again.
            if (poll(&fd, 1, 5) <= 0) {
                continue;
            }
            // New bytes are appended to what was left over, since a frame can arrive across
            // several reads.
            pending += pty_.drain();
            while (true) {
                const auto* data = reinterpret_cast<const std::uint8_t*>(pending.data());
                // Decodes as many whole frames as pending holds; an incomplete one stays for the
                // next read.
                const auto view = test::ReadLinkFrame(std::span<const std::uint8_t>(data, pending.size()));
                if (!view) {
                    break;
                }
                pending.erase(0, 27 + view->data.size());
                ++frames_;
                // The handler sees the slave side's current baud rate. An empty answer leaves the
                // frame unanswered.
                if (const auto reply = handler_(*view, pty_.slaveRate())) {
                    // The reply reuses the request's package number, which the link requires of an
                    // accepted answer.
                    const Bytes frame = MakeLinkFrame(kSerial, reply->command, view->packageNo, reply->data);
                    [[maybe_unused]] const auto n = write(pty_.master(), frame.data(), frame.size());
                }
            }
        }
    }

    test::PtyPair& pty_;
    std::function<std::optional<LinkAnswer>(const LinkFrameView&, int)> handler_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::thread thread_;
};

struct SerialLink : ::testing::Test {
    // Pseudo-terminal pair: the link opens the slave path and the device thread works on the
    // master.
    test::PtyPair pty;
    test::StepClock clock;
    // No HID device is given for the serial transport.
    TCommLink link{nullptr, clock};
    TCommLinkCommand* item = nullptr;
    std::vector<int> errors;

    void SetUp() override {
        link.Settings().Mode = cmCOM;
        link.Settings().CommName = pty.slavePath();
        link.Settings().BaudRate = 115200;
        link.Settings().EcrNo = kSerial;
        link.OnError = [this](TCommLink&, int id) { errors.push_back(id); };
        // Open is left to each test; the Connect tests call no Open themselves.
        item = &link.AddCommand(1, kDownload, poVer2, cctUpload, 512, "download");
    }
};

TEST_F(SerialLink, SilentDeviceGetsRetrycntAttempts) {
    link.Settings().Retrycnt = 5;
    link.Open();
    const Bytes data = bytesOf("ping");
    EXPECT_FALSE(link.SendBuffer(*item, data, 3, data.size()));
    // Everything the link wrote, read at the master after the send.
    const auto frames = splitFrames(pty.drain());
    // Five frames for Retrycnt 5: on this transport Retrycnt is the total number of attempts,
    // against six on USB and UDP.
    ASSERT_EQ(frames.size(), 5u);
    // Packet 3 in the command's low half.
    EXPECT_EQ(frames[4].command, 0x90010003u);
    EXPECT_EQ(frames[4].data, data);
    EXPECT_EQ(errors, (std::vector<int>{50008, 50008, 50008, 50008, 50008, 50004}));
    // Attempts are numbered from 0, so the fifth logs "Retry:4".
    EXPECT_EQ(link.LogList().back(), "Retry:4");
}

TEST_F(SerialLink, CarriesAnExchange) {
    // Answers every request with "re:" followed by its data.
    PtyDevice device(pty, [](const LinkFrameView& request, int) {
        Bytes reply = bytesOf("re:");
        reply.insert(reply.end(), request.data.begin(), request.data.end());
        return LinkAnswer{0x800E0000u, reply};
    });
    // A long time-out leaves the device thread room to answer.
    link.Settings().TimeOut = 5000;
    link.Open();
    // Bytes that the flow-control characters would swallow on a cooked line.
    const Bytes data{0x11, 0x13, 0x00, 0x0D, 0x0A, 0xFF};
    ASSERT_TRUE(link.SendBuffer(*item, data, 1, data.size()));
    Bytes expected = bytesOf("re:");
    expected.insert(expected.end(), data.begin(), data.end());
    // The reply arrives unchanged, so the port passes every byte value through.
    EXPECT_EQ(Bytes(link.ReceivedData().begin(), link.ReceivedData().end()), expected);
}

TEST_F(SerialLink, ProbesTheRateTheDeviceListensOnAndTellsItTheWantedOne) {
    std::vector<std::pair<int, std::uint32_t>> seen;  // (rate, command) of each frame
    std::mutex seenMutex;
    // Records each frame's rate and command under the mutex, and answers only at 19200.
    PtyDevice device(pty, [&](const LinkFrameView& request, int rate) -> std::optional<LinkAnswer> {
        std::lock_guard guard(seenMutex);
        seen.emplace_back(rate, request.command);
        if (rate != 19200) {
            return std::nullopt;
        }
        return LinkAnswer{0x800E0000u, {}};
    });
    link.Settings().BaudRate = 38400;  // the wanted rate: code 3
    link.Settings().TimeOut = 1234;
    link.Settings().Retrycnt = 7;
    // Connect probes rates until one answers, then has the device move to BaudRate.
    ASSERT_TRUE(link.Connect(1, kSerial));
    EXPECT_TRUE(link.Connected());
    EXPECT_TRUE(link.Active());
    // After the probe, the link's rate, time-out and retry count are back at the values set above.
    EXPECT_EQ(link.Settings().BaudRate, 38400);
    EXPECT_EQ(link.Settings().TimeOut, 1234);
    EXPECT_EQ(link.Settings().Retrycnt, 7);
    // The slave port now runs at the wanted 38400.
    EXPECT_EQ(pty.slaveRate(), 38400);
    // The device thread may still be running, so seen is read under its lock.
    std::lock_guard guard(seenMutex);
    // Two attempts at each rate that stays silent, in the table's order.
    std::vector<int> rates;
    for (const auto& [rate, command] : seen) {
        rates.push_back(rate);
        // Every probe frame carries 0x90010300: the wanted rate's code 3 in the packet number's
        // high byte.
        EXPECT_EQ(command, 0x90010300u);
    }
    EXPECT_EQ(rates, (std::vector<int>{115200, 115200, 9600, 9600, 19200}));
    // Connected: asked again, nothing is sent.
    EXPECT_TRUE(link.Connect(1, kSerial));
    // A connected link sends no more probes.
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(SerialLink, ProbeWithoutAnyAnswerFailsAndRestoresTheSettings) {
    link.Settings().BaudRate = 9600;
    // A short time-out keeps the ten silent attempts quick.
    link.Settings().TimeOut = 50;
    EXPECT_FALSE(link.Connect(1, kSerial));
    EXPECT_FALSE(link.Connected());
    EXPECT_EQ(link.Settings().BaudRate, 9600);
    EXPECT_EQ(link.Settings().TimeOut, 50);
    EXPECT_EQ(splitFrames(pty.drain()).size(), 10u);  // five rates, two attempts each
}

TEST_F(SerialLink, OpeningAMissingPortNamesTheOperation) {
    link.Settings().CommName = "/nonexistent/tty";
    try {
        link.Open();
        FAIL() << "opened a missing port";
    } catch (const std::runtime_error& e) {
        // The message starts with the operation's name.
        EXPECT_THAT(e.what(), ::testing::StartsWith("TCommLink.Open:"));
    }
    // A failed open leaves the link inactive.
    EXPECT_FALSE(link.Active());
}

TEST_F(SerialLink, OtherModesAreConnectedWithoutProbing) {
    link.Settings().Mode = cmUSB;
    // Outside serial mode, Connect succeeds at once and sends nothing, yet Connected stays false.
    EXPECT_TRUE(link.Connect(1, kSerial));
    EXPECT_FALSE(link.Connected());
}

// ---------------------------------------------------------------- UDP

// A datagram socket on 127.0.0.1 playing the device.
class UdpPeer {
public:
    UdpPeer() {
        // Binds the loopback address with port 0, so the system picks a free port, which
        // getsockname then reads back.
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Joins only if serve started a thread. The socket is closed after the thread has stopped
    // using it.
    ~UdpPeer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
    }
    int port() const { return port_; }

    // Answers each datagram with handler's bytes (none: silent).
    void serve(std::function<Bytes(const Bytes&)> handler) {
        // The handler moves into the thread, which loops until the destructor sets stop_.
        thread_ = std::thread([this, handler = std::move(handler)] {
            while (!stop_) {
                pollfd fd{fd_, POLLIN, 0};
                if (poll(&fd, 1, 5) <= 0) {
                    continue;
                }
                // 65536 bytes hold any UDP datagram whole.
                Bytes buffer(65536);
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) {
                    continue;
                }
                buffer.resize(static_cast<std::size_t>(n));
                // Counted before answering, so received() includes datagrams left unanswered.
                ++received_;
                const Bytes reply = handler(buffer);
                // An empty reply means staying silent.
                if (!reply.empty()) {
                    sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                }
            }
        });
    }

    // Datagrams waiting, when not serving.
    std::vector<Bytes> takeWaiting() {
        std::vector<Bytes> all;
        Bytes buffer(65536);
        ssize_t n;
        // Non-blocking receives until the queue is empty, when recv returns -1; each entry is one
        // datagram.
        while ((n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0) {
            all.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        return all;
    }
    int received() const { return received_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::thread thread_;
};

struct UdpLink : ::testing::Test {
    UdpPeer peer;
    test::StepClock clock;
    TCommLink link{nullptr, clock};
    TCommLinkCommand* item = nullptr;
    std::vector<int> errors;

    void SetUp() override {
        link.Settings().Mode = cmUDP;
        link.Settings().Host = "127.0.0.1";
        // The peer's port, known only after the peer has bound.
        link.Settings().Port = peer.port();
        link.Settings().EcrNo = kSerial;
        link.OnError = [this](TCommLink&, int id) { errors.push_back(id); };
        item = &link.AddCommand(1, kDownload, poVer2, cctUpload, 512, "download");
    }
};

TEST_F(UdpLink, SilentDeviceGetsRetrycntPlusOneAttempts) {
    link.Settings().Retrycnt = 5;
    link.Open();
    // A send with no data, so each attempt is a bare 27-byte frame.
    EXPECT_FALSE(link.SendBuffer(*item, {}, 2, 0));
    const auto datagrams = peer.takeWaiting();
    // Six attempts for Retrycnt 5, as on USB.
    ASSERT_EQ(datagrams.size(), 6u);
    for (const auto& datagram : datagrams) {
        EXPECT_EQ(datagram.size(), 27u);  // one whole frame per datagram
    }
    EXPECT_EQ(errors.back(), 50004);
    // 50008 once per attempt, six in all, then 50004.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), 50008), 6);
}

TEST_F(UdpLink, CarriesAnExchangeWithoutChecksums) {
    peer.serve([](const Bytes& datagram) {
        const auto request = test::ReadLinkFrame(datagram);
        // Uses the request's package number, so the answer is taken.
        Bytes reply = MakeLinkFrame(kSerial, 0x800E0000u, request->packageNo, bytesOf("udp answer"));
        reply[24] ^= 0xFF;  // UDP mode checks neither the header sum nor the CRC
        reply[25] ^= 0xFF;
        return reply;
    });
    link.Settings().TimeOut = 5000;
    link.Open();
    ASSERT_TRUE(link.SendBuffer(*item, bytesOf("q"), 1, 1));
    EXPECT_EQ(Bytes(link.ReceivedData().begin(), link.ReceivedData().end()), bytesOf("udp answer"));
    // One datagram: the answer arrived on the first attempt.
    EXPECT_EQ(peer.received(), 1);
}

TEST_F(UdpLink, SendErrorsCarryEveryPrefixOutermostFirst) {
    // With no host, the UDP write throws instead of the send failing quietly.
    link.Settings().Host = "";
    link.Open();
    try {
        link.SendBuffer(*item, {}, 1, 0);
        FAIL() << "sent without a host";
    } catch (const std::runtime_error& e) {
        // Each layer on the way out adds its name and a colon, outermost first, ahead of the
        // cause.
        EXPECT_STREQ(e.what(),
                     "TCommLink.SendBuffer:TCommLink.WriteData:TCommLink.WriteDataUDP:"
                     "TCommLink.WriteDataUDP_udpClient.SendBuffer:no host given");
    }
    // OnError receives 50007 before the exception leaves SendBuffer.
    EXPECT_EQ(errors, std::vector<int>{50007});
}

}  // namespace
}  // namespace seal
