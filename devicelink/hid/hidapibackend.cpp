/*
 * Implements the HID backend on hidapi. Enumerate turns each hid_device_info into a path and a
 * UTF-8 serial, and Open wraps an opened hid_device in a handle whose own thread reads input
 * reports in 100 ms slices and passes their payloads to the caller's handler. Each device's output
 * layout comes from its sysfs report descriptor, read once when it is opened. A separate monitor
 * thread watches /dev with inotify for hidraw entries, waits a settle time, then calls the change
 * handler under the mutex that SetChangeHandler also takes. An eventfd wakes both waits of that
 * thread, so the destructor can join it before hid_exit.
 */
#include <hidapi/hidapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "common/pubfunc.h"
#include "devicelink/hid/hidbackend.h"
#include "devicelink/hid/hidreportdescriptor.h"

namespace seal {
namespace {

// Input reports are read in slices of this length so that closing a device
// never waits long for its reading thread.
constexpr int kReadSliceMs = 100;
// Largest input report we take (report ID byte included).
constexpr std::size_t kMaxInputReport = 4096;
// Time udev is given to finish a new node (permissions) before we enumerate.
constexpr int kSettleMs = 200;

// Encodes each wchar_t value as a code point, choosing the UTF-8 length by range: one byte below
// 0x80, two below 0x800, three below 0x10000, four otherwise. For example, U+00E9 gives 0xC3 0xA9.
std::string toUtf8(const wchar_t* text) {
    std::string out;
    // A null pointer, as hidapi gives for a missing serial, yields an empty string.
    if (text == nullptr) {
        return out;
    }
    for (; *text != L'\0'; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// hidraw nodes describe themselves under sysfs: /dev/hidrawN ->
// /sys/class/hidraw/hidrawN/device/report_descriptor.
HidReportLayout readLayout(const std::string& devicePath) {
    // Only the node name is used: /dev/hidraw3 gives hidraw3.
    const std::string node = std::filesystem::path(devicePath).filename().string();
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    // If the sysfs file cannot be opened, the byte vector stays empty and the parser returns a
    // default layout: no output report and unnumbered reports.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseReportDescriptor(bytes);
}

// Owns one hid_device from construction to destruction. The reader thread started in the
// constructor is the only caller of hid_read_timeout here, and writeMutex_ serialises writes from
// any thread.
class HidapiDevice final : public HidDeviceHandle {
public:
    HidapiDevice(hid_device* device, HidReportLayout layout, HidBackend::InputHandler onInput)
        : device_(device), layout_(std::move(layout)), onInput_(std::move(onInput)) {
        // The thread starts in the body, after every member is initialised, so readLoop sees a
        // complete layout_ and onInput_.
        reader_ = std::thread([this] { readLoop(); });
    }
    ~HidapiDevice() override {
        // stop_ is set before join, so readLoop leaves within about one read slice. The device is
        // closed only after the thread has ended, so hid_read_timeout never runs on a closed
        // handle.
        stop_ = true;
        reader_.join();
        hid_close(device_);
    }

    std::size_t OutputReportLength() const override { return layout_.OutputReportLength; }
    std::vector<HidValueCaps> OutputValueCaps() const override { return layout_.OutputCaps; }

    bool WriteReport(std::span<const std::uint8_t> report) override {
        std::lock_guard guard(writeMutex_);
        // Only a write of the full length counts as success; -1 or a shorter count gives false.
        return hid_write(device_, report.data(), report.size()) == static_cast<int>(report.size());
    }

private:
    void readLoop() {
        // One buffer is reused for every read of this device.
        std::vector<std::uint8_t> report(kMaxInputReport);
        while (!stop_) {
            // A timeout returns 0 and leads straight back to the stop_ check.
            const int n = hid_read_timeout(device_, report.data(), report.size(), kReadSliceMs);
            if (n < 0) {
                return;  // the device went away; the change handling closes it
            }
            // hidraw hands numbered reports with their ID byte in front and
            // unnumbered ones without; the handler takes the payload only.
            const std::size_t skip = layout_.NumberedReports && n > 0 ? 1 : 0;
            if (static_cast<std::size_t>(n) > skip) {
                onInput_(std::span<const std::uint8_t>(report.data() + skip, static_cast<std::size_t>(n) - skip));
            }
        }
    }

    hid_device* device_;
    HidReportLayout layout_;
    HidBackend::InputHandler onInput_;
    std::mutex writeMutex_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Follows /dev for hidraw nodes coming and going.
class HidapiBackend final : public HidBackend {
public:
    HidapiBackend() {
        // When hid_init fails, Enumerate returns an empty list and Open returns nullptr, but the
        // monitor may still start.
        initialised_ = hid_init() == 0;
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The monitor starts only when inotify, its /dev watch and the eventfd all succeeded;
        // otherwise no change handler is ever called.
        if (inotify_ >= 0 && inotify_add_watch(inotify_, "/dev", IN_CREATE | IN_DELETE) >= 0 && wake_ >= 0) {
            monitor_ = std::thread([this] { monitorLoop(); });
        } else {
            LogLine("HID: device changes are not followed (inotify on /dev unavailable)");
        }
    }
    ~HidapiBackend() override {
        if (monitor_.joinable()) {
            // Any write makes the eventfd readable, which ends both the endless poll and the
            // settle wait in monitorLoop. The write's result is not checked because join follows
            // either way.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
            monitor_.join();
        }
        if (inotify_ >= 0) {
            close(inotify_);
        }
        if (wake_ >= 0) {
            close(wake_);
        }
        // hid_exit runs only when hid_init succeeded, and only after the monitor thread is gone.
        if (initialised_) {
            hid_exit();
        }
    }

    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> list;
        if (!initialised_) {
            return list;
        }
        // Vendor and product 0 list every HID device. The list is freed once copied.
        hid_device_info* all = hid_enumerate(0, 0);
        for (const hid_device_info* info = all; info != nullptr; info = info->next) {
            // A null path becomes an empty string.
            list.push_back({info->path == nullptr ? std::string() : info->path, toUtf8(info->serial_number)});
        }
        hid_free_enumeration(all);
        return list;
    }

    std::unique_ptr<HidDeviceHandle> Open(const HidDeviceInfo& device, InputHandler onInput) override {
        if (!initialised_) {
            return nullptr;
        }
        hid_device* handle = hid_open_path(device.Path.c_str());
        if (handle == nullptr) {
            LogLine("HID: cannot open " + device.Path);
            return nullptr;
        }
        // The layout is read from sysfs through the same path's last component, so a path with no
        // matching hidraw entry gives a default layout.
        return std::make_unique<HidapiDevice>(handle, readLayout(device.Path), std::move(onInput));
    }

    void SetChangeHandler(ChangeHandler onChange) override {
        // Blocks while monitorLoop is inside a call of the old handler, because that call holds
        // the same mutex.
        std::lock_guard guard(handlerMutex_);
        onChange_ = std::move(onChange);
    }

private:
    void monitorLoop() {
        // Aligned for inotify_event so each event header can be read in place.
        alignas(inotify_event) char events[4096];
        for (;;) {
            pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // EINTR is not fatal; any other poll error ends the thread, and after that no change
            // is reported.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // A stop request wins over any pending inotify events.
            if (fds[1].revents != 0) {
                return;
            }
            bool hidrawChanged = false;
            ssize_t n;
            // The descriptor is non-blocking, so this drains the queued events and stops when none
            // are left.
            while ((n = read(inotify_, events, sizeof events)) > 0) {
                for (char* p = events; p < events + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(static_cast<void*>(p));
                    // Only named entries beginning with hidraw count; other /dev nodes coming and
                    // going are ignored.
                    if (event->len > 0 && std::strncmp(event->name, "hidraw", 6) == 0) {
                        hidrawChanged = true;
                    }
                    // Each record is the fixed header plus len name bytes, and the next record
                    // starts right after them.
                    p += sizeof(inotify_event) + event->len;
                }
            }
            if (!hidrawChanged) {
                continue;
            }
            // Waits up to 200 ms for the node to settle; a stop request during the wait ends the
            // thread without calling the handler. Events that arrive meanwhile stay queued and
            // lead to another round.
            pollfd stop{wake_, POLLIN, 0};
            if (poll(&stop, 1, kSettleMs) > 0) {
                return;
            }
            std::lock_guard guard(handlerMutex_);
            if (onChange_) {
                // Called with handlerMutex_ held, so the handler must not call SetChangeHandler
                // itself.
                onChange_();
            }
        }
    }

    bool initialised_ = false;
    int inotify_ = -1;
    int wake_ = -1;
    std::mutex handlerMutex_;
    ChangeHandler onChange_;
    std::thread monitor_;
};

}  // namespace

// Each call creates an independent backend with its own hid_init and monitor thread.
std::shared_ptr<HidBackend> MakeHidapiBackend() {
    return std::make_shared<HidapiBackend>();
}

}  // namespace seal
