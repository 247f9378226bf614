// The library's HID devices over a fake backend, and the report-descriptor
// reading of the hidapi backend.

#include <atomic>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicelink/hid/hidreportdescriptor.h"
#include "devicelink/hid/oxhiddevice.h"
#include "tests/devicelink/fakehid.h"

namespace seal {
namespace {

using test::FakeHidBackend;
using test::FakeHidDevice;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

// Each test gets a fresh fake backend, which is also handed to the TOxHidDevice under test; add
// registers a device that sets only the serial and keeps every other setting at its default.
struct HidDevices : ::testing::Test {
    std::shared_ptr<FakeHidBackend> backend = std::make_shared<FakeHidBackend>();

    std::shared_ptr<FakeHidDevice> add(const std::string& serial) { return backend->add({.serial = serial}); }
};

// The expected lists show that matching is by substring and case-sensitive: "xxOXMARyy" is listed
// and "oxmar-0002" is not. Indexes follow the listing order, so "xxOXMARyy" is 1.
TEST_F(HidDevices, ListsOnlyDevicesWhoseSerialContainsTheFilterText) {
    const auto first = add("OXMAR-0001");
    const auto foreign = add("ACME-77");
    const auto inner = add("xxOXMARyy");
    const auto lower = add("oxmar-0002");
    TOxHidDevice hid(backend);
    EXPECT_EQ(hid.GetDeviceNames(), (std::vector<std::string>{"OXMAR-0001", "xxOXMARyy"}));
    EXPECT_EQ(hid.IndexOfDevice("xxOXMARyy"), 1);
    // Devices that do not match are never opened and cannot be addressed.
    EXPECT_EQ(foreign->openCount(), 0);
    EXPECT_EQ(lower->openCount(), 0);
    EXPECT_EQ(hid.IndexOfDevice("ACME-77"), -1);
    const Bytes data{1, 2, 3};
    // A write to an unlisted key fails before reaching the backend, so the fake records no write
    // call.
    EXPECT_FALSE(hid.Write("ACME-77", data, data.size()));
    EXPECT_EQ(foreign->writeCalls(), 0);
}

// An empty backend gives an empty list. After that, only the whole serial in the same case finds
// the device; an empty key, a prefix, a longer text and a lower-case variant all give -1.
TEST_F(HidDevices, IndexOfDeviceNeedsTheExactKey) {
    TOxHidDevice empty(backend);
    EXPECT_EQ(empty.IndexOfDevice("OXMAR-0001"), -1);
    EXPECT_TRUE(empty.GetDeviceNames().empty());

    add("OXMAR-0001");
    TOxHidDevice hid(backend);
    EXPECT_EQ(hid.IndexOfDevice("OXMAR-0001"), 0);
    for (const char* key : {"", "OXMAR-000", "OXMAR-00011", "oxmar-0001", "OXMAR"}) {
        EXPECT_EQ(hid.IndexOfDevice(key), -1) << key;
    }
}

// The capability {4, 8} is report ID 4 with count 8. Writing 2 bytes needs 2 + 1 = 3, which fits,
// so the report is ID 4, 0xBB, 0x01, then zeros up to the output length of 9.
TEST_F(HidDevices, WritesOneZeroFilledReportOfTheOutputLength) {
    const auto device = backend->add({.serial = "OXMAR-1", .outputReportLength = 9, .caps = {{4, 8}}});
    TOxHidDevice hid(backend);
    const Bytes data{0xBB, 0x01, 0x02};
    ASSERT_TRUE(hid.Write("OXMAR-1", data, 2));  // only the given length travels
    EXPECT_THAT(device->written().at(0), ElementsAre(4, 0xBB, 0x01, 0, 0, 0, 0, 0, 0));

    // Length + 1 must fit the report; a longer write fails without writing.
    const Bytes eight(8, 0x55);
    // Eight bytes need 9, which exceeds the count of 8, so no capability fits and the ID byte is
    // 0. The data still fits the 9-byte report behind that byte.
    ASSERT_TRUE(hid.Write("OXMAR-1", eight, 8));
    EXPECT_EQ(device->written().at(1), (Bytes{0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}));
    const Bytes nine(9, 0x55);
    // Nine bytes plus the ID byte would be 10, one more than the report length, so the write is
    // refused; only the two earlier writes reached the device.
    EXPECT_FALSE(hid.Write("OXMAR-1", nine, 9));
    EXPECT_FALSE(hid.Write("OXMAR-1", data, 4));  // more than the data holds
    EXPECT_EQ(device->writeCalls(), 2);
}

// The rule is the smallest count that holds length + 1, whatever the order of the list. For
// example, 63 needs 64, and of the two 64-count entries ID 1 is chosen; 511 needs 512, so ID 2.
// 1024 needs 1025, which nothing holds, so the result is 0, as it is for an empty list.
TEST(ChooseReportId, SmallestCapabilityThatHoldsLengthPlusOne) {
    const std::vector<HidValueCaps> caps{{3, 1024}, {1, 64}, {2, 512}, {5, 64}};
    const struct {
        std::size_t length;
        std::uint8_t id;
    } cases[] = {{0, 1}, {10, 1}, {63, 1}, {64, 2}, {511, 2}, {512, 3}, {1023, 3}, {1024, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TOxHidDevice::ChooseReportId(caps, c.length), c.id) << c.length;
    }
    EXPECT_EQ(TOxHidDevice::ChooseReportId({}, 1), 0);
}

TEST_F(HidDevices, TriesEachWriteThreeTimes) {
    const auto device = add("OXMAR-1");
    TOxHidDevice hid(backend);
    const Bytes data{7};
    // failWrites(2) makes the next two backend writes fail, so the third attempt succeeds. With
    // three failures Write gives up after three attempts, which brings the total to 6.
    device->failWrites(2);
    EXPECT_TRUE(hid.Write("OXMAR-1", data, 1));
    EXPECT_EQ(device->writeCalls(), 3);
    device->failWrites(3);
    EXPECT_FALSE(hid.Write("OXMAR-1", data, 1));
    EXPECT_EQ(device->writeCalls(), 6);
}

// Each input report carries 4 payload bytes. The responder's 5-byte answer therefore arrives as
// two reports, and the second is padded with three zeros.
TEST_F(HidDevices, ReadGivesWhatArrivedSinceTheLastWriteToThatDevice) {
    const auto one = backend->add({.serial = "OXMAR-1", .inputPayloadSize = 4});
    const auto two = backend->add({.serial = "OXMAR-2", .inputPayloadSize = 4});
    one->setResponder([](std::span<const std::uint8_t>) { return Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5}; });
    TOxHidDevice hid(backend);
    two->deliver(Bytes{0x22});
    one->deliver(Bytes{0x99});  // before the write: dropped by it

    const Bytes data{1};
    // The write to OXMAR-1 discards the 0x99 delivered earlier. OXMAR-2 gets no write, so its 0x22
    // stays, padded to one 4-byte report.
    ASSERT_TRUE(hid.Write("OXMAR-1", data, 1));
    // Two input reports of four payload bytes, the second zero-padded.
    EXPECT_EQ(hid.Read("OXMAR-1"), (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0, 0}));
    EXPECT_EQ(hid.Read("OXMAR-1"), hid.Read("OXMAR-1"));  // reading does not consume
    EXPECT_EQ(hid.Read("OXMAR-2"), (Bytes{0x22, 0, 0, 0}));
    // An unknown key and an empty key both read as empty, without failing.
    EXPECT_TRUE(hid.Read("OXMAR-3").empty());
    EXPECT_TRUE(hid.Read("").empty());
}

TEST_F(HidDevices, DeviceChangeBuildsTheListAnew) {
    const auto first = add("OXMAR-1");
    add("OXMAR-2");
    TOxHidDevice hid(backend);
    first->deliver(Bytes{0x11});
    ASSERT_FALSE(hid.Read("OXMAR-1").empty());

    backend->remove("OXMAR-2");
    const auto third = add("OXMAR-3");
    // notifyChange rebuilds the list from the backend. The surviving OXMAR-1 is opened a second
    // time, which is why openCount is 2, and its receive buffer starts empty again.
    backend->notifyChange();
    EXPECT_EQ(hid.GetDeviceNames(), (std::vector<std::string>{"OXMAR-1", "OXMAR-3"}));
    EXPECT_TRUE(hid.Read("OXMAR-1").empty());  // receive buffers start empty again
    EXPECT_EQ(first->openCount(), 2);
    EXPECT_TRUE(first->isOpen());

    // Unplugged, then plugged in again under the same key: found again.
    backend->remove("OXMAR-1");
    backend->notifyChange();
    EXPECT_EQ(hid.IndexOfDevice("OXMAR-1"), -1);
    EXPECT_FALSE(first->isOpen());
    const auto again = add("OXMAR-1");
    backend->notifyChange();
    // The re-added OXMAR-1 is listed after OXMAR-3, at index 1, and writes go to the new fake
    // object rather than the closed one.
    EXPECT_EQ(hid.IndexOfDevice("OXMAR-1"), 1);
    const Bytes data{1};
    EXPECT_TRUE(hid.Write("OXMAR-1", data, 1));
    EXPECT_EQ(again->writeCalls(), 1);
}

// Destroying the TOxHidDevice both unregisters its change handler from the backend and closes
// every device it opened.
TEST_F(HidDevices, ClosesItsDevicesAndStopsListeningWhenFreed) {
    const auto device = add("OXMAR-1");
    {
        TOxHidDevice hid(backend);
        EXPECT_TRUE(backend->hasChangeHandler());
        EXPECT_TRUE(device->isOpen());
    }
    EXPECT_FALSE(backend->hasChangeHandler());
    EXPECT_FALSE(device->isOpen());
}

// A second thread delivers 2000 reports of 16 bytes, report i filled with byte i, while this
// thread keeps taking snapshots. The write comes first so that the buffer counts from that point.
TEST_F(HidDevices, ReaderSeesConsistentSnapshotsWhileReportsArrive) {
    const auto device = backend->add({.serial = "OXMAR-1", .inputPayloadSize = 16});
    TOxHidDevice hid(backend);
    const Bytes data{1};
    ASSERT_TRUE(hid.Write("OXMAR-1", data, 1));

    constexpr int kReports = 2000;
    std::atomic<bool> finished{false};
    std::thread reading([&] {
        for (int i = 0; i < kReports; ++i) {
            Bytes report(16, static_cast<std::uint8_t>(i));
            device->deliver(report);
        }
        finished = true;
    });
    bool consistent = true;
    std::size_t lastSize = 0;
    while (!finished) {
        const Bytes snapshot = hid.Read("OXMAR-1");
        // Whole reports only, in order, never fewer than before.
        consistent = consistent && snapshot.size() % 16 == 0 && snapshot.size() >= lastSize;
        for (std::size_t i = 0; consistent && i < snapshot.size(); ++i) {
            // Both sides wrap modulo 256 in the same way; for example, report 256 and byte 4096 /
            // 16 both compare as 0.
            consistent = snapshot[i] == static_cast<std::uint8_t>(i / 16);
        }
        lastSize = snapshot.size();
    }
    reading.join();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(hid.Read("OXMAR-1").size(), 16u * kReports);
}

// ---------------------------------------------------------------- report descriptors

TEST(ReportDescriptor, ReadsOutputCapabilitiesAndReportLength) {
    // For each descriptor the table lists the expected output value capabilities as (report ID,
    // count) pairs, the output report length and whether reports are numbered. The expected
    // lengths are the payload plus one ID byte: 1024 + 1, 511 + 1 for the larger numbered report,
    // and 2 + 16 + 1 when two unnumbered items share report 0.
    const struct {
        const char* name;
        Bytes descriptor;
        std::vector<std::pair<int, int>> caps;  // (report ID, count)
        std::size_t outputLength;
        bool numbered;
    } cases[] = {
        {"vendor device without report IDs",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
          0x81, 0x02, 0x96, 0x00, 0x04, 0x09, 0x01, 0x91, 0x02, 0xC0},
         {{0, 1024}},
         1025,
         false},
        {"two numbered output reports",
         {0x85, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x91, 0x02, 0x85, 0x02, 0x96, 0xFF, 0x01, 0x91, 0x02},
         {{1, 63}, {2, 511}},
         512,
         true},
        {"buttons and constant padding count toward the length only",
         {0x75, 0x01, 0x95, 0x08, 0x91, 0x02, 0x75, 0x08, 0x95, 0x01, 0x91, 0x01, 0x75, 0x08, 0x95, 0x02, 0x91, 0x00},
         {},
         5,
         false},
        {"push and pop keep the global state",
         {0x75, 0x08, 0x95, 0x10, 0xA4, 0x95, 0x02, 0x91, 0x02, 0xB4, 0x91, 0x02},
         {{0, 2}, {0, 16}},
         19,
         false},
        {"four-byte item data and a long item",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x20, 0x00, 0x00, 0x00, 0x91, 0x02},
         {{0, 32}},
         33,
         false},
        {"truncated item ends the reading", {0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0x96, 0x00}, {{0, 4}}, 5, false},
        {"truncated long item", {0x75, 0x08, 0x95, 0x04, 0x91, 0x02, 0xFE, 0x09, 0x00, 0x01}, {{0, 4}}, 5, false},
        {"no output at all", {0x75, 0x08, 0x95, 0x04, 0x81, 0x02}, {}, 0, false},
        {"empty", {}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser gets a vector holding exactly the case's bytes and nothing after them, so the
        // truncated cases really end where the table ends.
        const Bytes exact = c.descriptor;
        const HidReportLayout layout = ParseReportDescriptor(exact);
        std::vector<std::pair<int, int>> caps;
        for (const auto& cap : layout.OutputCaps) {
            caps.emplace_back(cap.ReportID, cap.ReportCount);
        }
        EXPECT_EQ(caps, c.caps);
        EXPECT_EQ(layout.OutputReportLength, c.outputLength);
        EXPECT_EQ(layout.NumberedReports, c.numbered);
    }
}

// This test runs against the real hidapi backend. It skips when any device is listed, since the
// expectations hold only on a machine with no ESD attached.
TEST(HidapiBackend, EnumeratesWithoutDevices) {
    // Real HID hardware is not part of the tests; this only shows that the
    // backend starts, enumerates and stops cleanly on a machine without it.
    TOxHidDevice hid(MakeHidapiBackend());
    const auto names = hid.GetDeviceNames();
    if (!names.empty()) {
        GTEST_SKIP() << "an ESD is attached; nothing to check without one";
    }
    EXPECT_EQ(hid.IndexOfDevice("OXMAR"), -1);
}

}  // namespace
}  // namespace seal
