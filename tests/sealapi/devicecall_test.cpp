// The device call frame over a USB entry, whose one client every thread
// calling for that ESD shares: what the frame copies into the client for a
// call is written only once the call's operation holds the client's guard.

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "devicelink/usbclient.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"
#include "tests/sealapi/sealapitestkit.h"

namespace seal::test {
namespace {

constexpr const char* kDevice = "OXMAR-TEST-0001";

class DeviceCallTest : public SealapiTest {
protected:
    // serial registered over USB; its device is not attached, so every
    // operation that reaches the link ends with no reply.
    TUsbClientClass& registerUsb() {
        EXPECT_EQ(SetCommParam(serial.c_str(), kDevice, 0, "", 1), 0);
        const auto entry = Registry().Find(EsdSerial::AsGiven(serial));
        EXPECT_TRUE(entry && entry->UsbClient);
        client_ = entry->UsbClient;
        return *client_;
    }

private:
    std::shared_ptr<TUsbClientClass> client_;
};

TEST_F(DeviceCallTest, CallPreparesTheSharedClientOnlyUnderItsGuard) {
    TUsbClientClass& usb = registerUsb();

    // A free client: the call's settings are in place for its operation.
    usb.EsdSerial = "OTHER";
    usb.DevicePath = "elsewhere";
    EXPECT_EQ(PrintXReport(serial.c_str(), 1, 1), -1);
    EXPECT_EQ(usb.EsdSerial, serial);
    EXPECT_EQ(usb.DevicePath, kDevice);

    // Another thread's operation holds the client: a call that gives way must
    // leave the settings that operation is working with alone.
    std::latch inside(1);
    std::atomic<bool> release{false};
    std::string heldSerial;
    std::thread holder([&] {
        usb.RunOperation(TUsbClientClass::kNoWait, kItemDownload, [&] {
            usb.EsdSerial = "HELD-SERIAL";
            usb.DevicePath = "held-path";
            inside.count_down();
            while (!release) {
                std::this_thread::yield();
            }
            heldSerial = usb.EsdSerial;
            return 0;
        });
    });
    inside.wait();
    EXPECT_EQ(PrintXReport(serial.c_str(), 1, 1), -1);
    release = true;
    holder.join();
    EXPECT_EQ(heldSerial, "HELD-SERIAL");
    EXPECT_EQ(usb.DevicePath, "held-path");
    EXPECT_FALSE(usb.InUse());
}

}  // namespace
}  // namespace seal::test
