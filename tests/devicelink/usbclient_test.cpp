// The USB client's transfers in link blocks and its in-use guard, over the
// fake HID backend.

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/usbclient.h"
#include "tests/devicelink/fakehid.h"
#include "tests/devicelink/linktestkit.h"
#include "tests/support/manualclock.h"

namespace seal {
namespace {

using test::FakeHidBackend;
using test::FakeHidDevice;
using test::LinkAnswer;
using test::LinkFrameView;
using Bytes = std::vector<std::uint8_t>;

// Tests the USB client's link layer and in-use guard against a fake HID device whose responder
// answers or stays silent per block. The fixture records every block the device receives, retries
// included, under a mutex and numbers them in arrival order. Transfer tests send bytes with
// Exchange and check block sizes, packet numbers, commands, how answers land in the reply and the
// counter after success or failure. Guard tests use Holder to keep the client busy on another
// thread. They then check that operations refuse at once or wait on the clock, run once the client
// is free, and release the guard on return or throw.
constexpr const char* kKey = "OXMAR-0001";
constexpr const char* kSerial = "ER012345678";

struct UsbClient : ::testing::Test {
    std::shared_ptr<FakeHidBackend> backend = std::make_shared<FakeHidBackend>();
    std::shared_ptr<FakeHidDevice> device = backend->add({.serial = kKey});
    std::unique_ptr<TOxHidDevice> hid = std::make_unique<TOxHidDevice>(backend);
    test::ManualClock clock;
    // Built without hooks; the constructor accepts just key, device and clock.
    TUsbClientClass client{kKey, hid.get(), clock};
    std::mutex framesMutex;
    std::vector<LinkFrameView> frames;

    void SetUp() override { client.EsdSerial = kSerial; }

    // The device answers each block with what answerFor gives for its index.
    void answer(std::function<std::optional<LinkAnswer>(std::size_t index, const LinkFrameView&)> answerFor) {
        // index is the block's position among all requests since the test began, counting retries;
        // the mutex keeps that position and the stored frame in step. Returning nullopt leaves the
        // block unanswered.
        device->setResponder(test::LinkResponder(kSerial, [this, answerFor](const LinkFrameView& request) {
            std::size_t index;
            {
                std::lock_guard guard(framesMutex);
                index = frames.size();
                frames.push_back(request);
            }
            return answerFor(index, request);
        }));
    }
};

TEST_F(UsbClient, StartsWithTheDocumentedSettings) {
    EXPECT_EQ(client.TimeOut, 500);
    EXPECT_TRUE(client.AskWhenNoSignatures);
    EXPECT_EQ(client.PacketCounter, 0);
    EXPECT_FALSE(client.InUse());
    // The client's link is keyed by the HID device key, not the ESD serial.
    EXPECT_EQ(client.Link().Settings().DeviceKey, kKey);
    const struct {
        int id;
        std::uint32_t command;
        const char* caption;
    } items[] = {{1, 0x90010000u, "download"}, {2, 0x90020000u, "Get Status"}};
    ASSERT_EQ(client.Link().CmdList().Count(), 2u);
    for (const auto& expected : items) {
        const TCommLinkCommand* item = client.Link().FindCommandById(expected.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Command, expected.command);
        EXPECT_EQ(item->Caption, expected.caption);
        EXPECT_EQ(item->CmdType, cctUpload);
        EXPECT_EQ(item->Option, poVer2);
        EXPECT_EQ(item->PackLen, 512);
    }
}

TEST_F(UsbClient, LongRequestTravelsIn512ByteBlocksWithPacketNumbersSteppingByTwo) {
    answer([](std::size_t index, const LinkFrameView&) {
        // Every answer is written over the start of the reply.
        return index == 0 ? LinkAnswer{0x800E0000u, Bytes(8, 'A')}
             : index == 1 ? LinkAnswer{0x800E0000u, {}}
                          : LinkAnswer{0x800E0000u, Bytes(4, 'B')};
    });
    Bytes request(1200);
    for (std::size_t i = 0; i < request.size(); ++i) {
        // A pattern of period 251 makes any misplaced or reordered byte show up when the blocks
        // are joined back.
        request[i] = static_cast<std::uint8_t>(i % 251);
    }
    // With the counter at 7, blocks carry 7, 9 and 11, as the command's low bits and as the
    // package number, while the counter itself rises by one per block, to 10.
    client.PacketCounter = 7;
    ReplyBuffer reply{};
    reply.fill(0xEE);
    ASSERT_TRUE(client.Exchange(request, reply));

    ASSERT_EQ(frames.size(), 3u);
    // 1200 bytes split as 512 + 512 + 176.
    const std::size_t sizes[] = {512, 512, 176};
    const int packets[] = {7, 9, 11};
    Bytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].data.size(), sizes[i]);
        EXPECT_EQ(frames[i].packageNo, packets[i]);
        EXPECT_EQ(frames[i].command, 0x90010000u | static_cast<std::uint32_t>(packets[i]));
        EXPECT_EQ(frames[i].ecrNo, kSerial);
        joined.insert(joined.end(), frames[i].data.begin(), frames[i].data.end());
    }
    EXPECT_EQ(joined, request);
    EXPECT_EQ(client.PacketCounter, 10);
    // The reply was filled with 0xEE, yet byte 8 must be zero, so old buffer content is not kept
    // past the answers.
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 9), std::string("BBBBAAAA") + '\0');
    EXPECT_FALSE(client.Link().Active());  // closed between transfers
}

TEST_F(UsbClient, FailedBlockEndsTheTransferAndClosesTheLink) {
    answer([](std::size_t index, const LinkFrameView&) -> std::optional<LinkAnswer> {
        if (index == 0) {
            return LinkAnswer{0x800E0000u, Bytes{'x'}};
        }
        return std::nullopt;  // silent from the second block on
    });
    // One retry, so the silent second block is sent twice before the exchange gives up, and the
    // third block is never sent.
    client.Link().Settings().Retrycnt = 1;
    const Bytes request(700, 0x42);
    ReplyBuffer reply{};
    reply.fill(0xEE);
    EXPECT_FALSE(client.Exchange(request, reply));
    // The counter rose only for the one answered block: 0 to 1.
    EXPECT_EQ(client.PacketCounter, 1);
    EXPECT_EQ(frames.size(), 3u);  // the first block, then the second tried twice
    // A failed exchange leaves the reply all zero, with neither the 0xEE fill nor the first
    // block's 'x' kept.
    EXPECT_EQ(reply, ReplyBuffer{});
    EXPECT_FALSE(client.Link().Active());
}

TEST_F(UsbClient, ShortRequestIsOneBlockAndTheReplyStopsAt1024Bytes) {
    answer([](std::size_t, const LinkFrameView&) { return LinkAnswer{0x800E0000u, Bytes(1500, 0x33)}; });
    client.CommandKey = kItemStatus;
    // 0x1FF shows the two numberings: the command carries 0x1FF (0x900201FF), the package number
    // only its low byte 0xFF, and the counter goes to 0x200.
    client.PacketCounter = 0x1FF;
    const Bytes request{0x02, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04};
    ReplyBuffer reply{};
    ASSERT_TRUE(client.Exchange(request, reply));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 0x900201FFu);
    EXPECT_EQ(frames[0].packageNo, 0xFF);
    EXPECT_EQ(frames[0].data, request);
    // A 1500-byte answer fills the reply through byte 1023.
    EXPECT_EQ(reply[1023], 0x33);
    EXPECT_EQ(client.PacketCounter, 0x200);
}

TEST_F(UsbClient, UnknownDeviceGivesNoReply) {
    // No fake device carries this key, so the exchange fails and the counter stays 0.
    TUsbClientClass other{"OXMAR-0404", hid.get(), clock};
    other.EsdSerial = kSerial;
    const Bytes request(10, 0);
    ReplyBuffer reply{};
    EXPECT_FALSE(other.Exchange(request, reply));
    EXPECT_EQ(other.PacketCounter, 0);
}

// ---------------------------------------------------------------- in-use guard

// Holds the client in an operation on another thread until released.
class Holder {
public:
    // thread_ is declared last, so the latch, flag and result exist before the thread starts. The
    // constructor returns only once the thread is inside the guard.
    explicit Holder(TUsbClientClass& client) : thread_([this, &client] {
        result_ = client.RunOperation(TUsbClientClass::kNoWait, kItemDownload, [this] {
            started_.count_down();
            while (!release_) {
                std::this_thread::yield();
            }
            return 0;
        });
    }) {
        started_.wait();
    }
    // Releases and joins unless result() has already joined.
    ~Holder() {
        release();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void release() { release_ = true; }
    // Releases the holder and waits for it, then gives what its RunOperation returned.
    int result() {
        release();
        thread_.join();
        return result_;
    }

private:
    std::latch started_{1};
    std::atomic<bool> release_{false};
    int result_ = -99;
    std::thread thread_;
};

// A kNoWait operation against a held client returns -1 without running its body, sleeping or
// writing to the device.
TEST_F(UsbClient, OperationsThatDoNotWaitReturnMinusOneAtOnceWhileInUse) {
    Holder holder(client);
    ASSERT_TRUE(client.InUse());
    bool ran = false;
    EXPECT_EQ(client.RunOperation(TUsbClientClass::kNoWait, kItemDownload, [&] {
        ran = true;
        return 0;
    }), -1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(0));
    EXPECT_EQ(device->writeCalls(), 0);
}

// A kWaits operation sleeps on the client's clock until 10000 ms in all, then gives -1 without
// running.
TEST_F(UsbClient, WaitingOperationsGiveUpAfterTenSeconds) {
    Holder holder(client);
    bool ran = false;
    EXPECT_EQ(client.RunOperation(TUsbClientClass::kWaits, kItemStatus, [&] {
        ran = true;
        return 0;
    }), -1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(10000));
    EXPECT_EQ(client.CommandKey, kItemDownload);  // untouched by the operation that never ran
}

TEST_F(UsbClient, WaitingOperationRunsOnceTheClientIsFree) {
    test::StepClock stepClock;
    // StepClock calls onSleep on every sleep. Releasing the holder on the 30th sleep lets the
    // waiting operation in well before the 10 s limit; at least 300 ms must have passed by then.
    TUsbClientClass stepped{kKey, hid.get(), stepClock};
    auto holder = std::make_unique<Holder>(stepped);
    int sleeps = 0;
    stepClock.onSleep = [&] {
        if (++sleeps == 30) {
            holder->release();
        }
    };
    const int result = stepped.RunOperation(TUsbClientClass::kWaits, kItemStatus, [&] {
        // The guard is held while the body runs; the body's 7 is passed through as the result, and
        // CommandKey becomes the running operation's item.
        EXPECT_TRUE(stepped.InUse());
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(holder->result(), 0);
    EXPECT_GE(stepClock.slept(), std::chrono::milliseconds(300));
    EXPECT_LT(stepClock.slept(), std::chrono::milliseconds(10000));
    EXPECT_EQ(stepped.CommandKey, kItemStatus);
    EXPECT_FALSE(stepped.InUse());
}

TEST_F(UsbClient, GuardIsReleasedWhateverTheOutcome) {
    // A body's own nonzero result is returned and the guard freed. When the body throws, the
    // exception passes out of RunOperation and the guard is freed too.
    EXPECT_EQ(client.RunOperation(TUsbClientClass::kNoWait, kItemDownload, [] { return 1; }), 1);
    EXPECT_FALSE(client.InUse());
    EXPECT_THROW(client.RunOperation(TUsbClientClass::kNoWait, kItemDownload,
                                     []() -> int { throw std::runtime_error("file missing"); }),
                 std::runtime_error);
    EXPECT_FALSE(client.InUse());
}

TEST_F(UsbClient, OnlyOneOfManyThreadsGetsIn) {
    constexpr int kThreads = 8;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Eight threads start together and each makes 200 kNoWait attempts; most get -1, and the
        // inside counter catches any body that runs while another is still running.
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 200; ++i) {
                client.RunOperation(TUsbClientClass::kNoWait, kItemDownload, [&] {
                    if (++inside > 1) {
                        ++overlaps;
                    }
                    std::this_thread::yield();
                    --inside;
                    return 0;
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(client.InUse());
}

}  // namespace
}  // namespace seal
