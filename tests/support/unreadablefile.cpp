/*
 * Hides a file from the calling thread by setting its mode to 000 and, as root, clearing the
 * thread's two capabilities that bypass file modes; the destructor restores both in reverse order.
 */
#include "tests/support/unreadablefile.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace seal::test {
namespace {

// Both capability numbers are below 32, so they fall in the first 32-bit word of the capability
// sets.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The thread's effective capabilities with the two overrides on or off.
bool setOverrides(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Turning on sets back only those of the two that are permitted; turning off clears both in
    // the effective set.
    data[0].effective = on ? (data[0].effective | (data[0].permitted & kOverrides)) : (data[0].effective & ~kOverrides);
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

UnreadableFile::UnreadableFile(std::filesystem::path file)
    : file_(std::move(file)), mode_(std::filesystem::status(file_).permissions()) {
    std::filesystem::permissions(file_, std::filesystem::perms::none);
    if (::geteuid() == 0) {
        overridesSetAside_ = setOverrides(false);
        EXPECT_TRUE(overridesSetAside_) << "the file stays readable to root";
    }
}

UnreadableFile::~UnreadableFile() {
    // Capabilities are restored only when the constructor managed to clear them.
    if (overridesSetAside_) {
        setOverrides(true);
    }
    std::error_code ignored;
    std::filesystem::permissions(file_, mode_, ignored);
}

}  // namespace seal::test
