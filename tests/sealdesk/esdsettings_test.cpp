/*
 * Checks the free functions behind the ESD settings screens: the option-bit text, the USB
 * device-list comparison, charset names, and the calls that test a connection and read or write
 * options and header lines on a simulated ESD. The connection and header calls take a working
 * folder for temporary files, and the tests check it is empty afterwards. Tests that write options
 * or headers first run a successful TestEsdConnection with the simulator's own row.
 */
#include "sealdesk/core/esdsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sealdesk/core/headerlines.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/loopback.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using seal::station::THeaderLines;

// A simulated ESD nobody has registered yet, and an empty working folder.
class EsdSettingsTest : public ::testing::Test {
protected:
    EsdSettingsTest() { fs::create_directories(work); }

    bool workFolderEmpty() const { return fs::is_empty(work); }

    seal::test::TempDir temp;
    std::string work = temp.folder() + "Temp/";
    std::string serial = seal::test::FreshSerial();
    std::unique_ptr<seal::esdsim::Simulator> esd = seal::test::StartEsd(serial);
};

// prnZ24h adds 1, prnZMf adds 2 and prnZToFmu adds 4; the sum is written as two lowercase hex
// digits, so 1 + 2 gives "03" and all three give "07".
TEST(EsdOptionsTextTest, TheCheckedOptionsMakeTwoLowerCaseHexDigits) {
    struct Case {
        bool prnZ24h, prnZMf, prnZToFmu;
        const char* text;
    };
    for (const Case& c : {Case{false, false, false, "00"}, Case{false, true, false, "02"},
                          Case{true, true, false, "03"}, Case{false, false, true, "04"},
                          Case{true, true, true, "07"}}) {
        EXPECT_EQ(seal::station::EsdOptionsText(c.prnZ24h, c.prnZMf, c.prnZToFmu), c.text);
    }
}

// The comparison ignores order, so {hid-1, hid-2} against {hid-2, hid-1} is unchanged. Two empty
// lists still count as changed.
TEST(UsbDeviceListTest, ReplacedOnlyWhenTheDeviceSetChanged) {
    using List = std::vector<std::string>;
    struct Case {
        List current, fresh;
        bool changed;
    };
    for (const Case& c : {Case{{}, {}, true}, Case{{}, {"hid-1"}, true}, Case{{"hid-1"}, {}, true},
                          Case{{"hid-1"}, {"hid-1", "hid-2"}, true}, Case{{"hid-1", "hid-2"}, {"hid-1", "hid-3"}, true},
                          Case{{"hid-1", "hid-2"}, {"hid-2", "hid-1"}, false}, Case{{"hid-1"}, {"hid-1"}, false}}) {
        EXPECT_EQ(seal::station::UsbDeviceListChanged(c.current, c.fresh), c.changed)
            << c.current.size() << " shown, " << c.fresh.size() << " attached";
    }
}

// Known charset numbers map to their names; any other number, including negative ones and 1000,
// gives ANSI_CHARSET.
TEST(CharsetNameTest, WindowsNamesAndAnsiForTheRest) {
    struct Case {
        int number;
        const char* name;
    };
    for (const Case& c : {Case{0, "ANSI_CHARSET"}, Case{1, "DEFAULT_CHARSET"}, Case{77, "MAC_CHARSET"},
                          Case{161, "GREEK_CHARSET"}, Case{238, "EASTEUROPE_CHARSET"}, Case{255, "OEM_CHARSET"},
                          Case{3, "ANSI_CHARSET"}, Case{-1, "ANSI_CHARSET"}, Case{1000, "ANSI_CHARSET"}}) {
        EXPECT_EQ(seal::station::CharsetName(c.number), c.name) << c.number;
    }
}

// The typed row is never saved, so the connection uses the parameters passed in, and changing only
// the port to a closed one makes the test fail.
TEST_F(EsdSettingsTest, ATestReachesAnEsdNeverSavedWithTheTypedParameters) {
    auto typed = seal::test::EsdRow(serial, esd->port());
    EXPECT_TRUE(seal::station::TestEsdConnection(work, typed));
    EXPECT_TRUE(workFolderEmpty()) << "the information file is removed";

    typed.IpPort = seal::test::ClosedPort();
    EXPECT_FALSE(seal::station::TestEsdConnection(work, typed)) << "the new port is the one tried";
    EXPECT_TRUE(workFolderEmpty());
}

// Serials that are empty or contain path separators fail without a connection attempt. The last
// check shows that "../ES0000001" wrote nothing in the folder above work.
TEST_F(EsdSettingsTest, ASerialThatCannotNameAFileFailsUntried) {
    for (const char* bad : {"", "../ES0000001", "ES/00000001"}) {
        auto typed = seal::test::EsdRow(bad, esd->port());
        EXPECT_FALSE(seal::station::TestEsdConnection(work, typed)) << bad;
    }
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_FALSE(fs::exists(temp.folder() + "ES0000001")) << "nothing written beside the working folder";
}

// Option text "02" and "03" arrives as the byte values 0x02 and 0x03. An empty serial or one with
// no simulator fails and leaves the options at 0x03.
TEST_F(EsdSettingsTest, OptionsReachTheRegisteredEsdOnly) {
    ASSERT_TRUE(seal::station::TestEsdConnection(work, seal::test::EsdRow(serial, esd->port())));
    EXPECT_TRUE(seal::station::WriteEsdOptions(serial, "02"));
    EXPECT_EQ(esd->snapshot().options, 0x02);
    EXPECT_TRUE(seal::station::WriteEsdOptions(serial, "03"));
    EXPECT_EQ(esd->snapshot().options, 0x03);

    EXPECT_FALSE(seal::station::WriteEsdOptions("", "07"));
    EXPECT_FALSE(seal::station::WriteEsdOptions(seal::test::FreshSerial(), "07"));
    EXPECT_EQ(esd->snapshot().options, 0x03);
}

// Six lines, each with its own alignment and size, must come back unchanged, including a line of
// non-ASCII bytes; both calls return 0 on success.
TEST_F(EsdSettingsTest, HeaderLinesWrittenAreReadBackWithTheirLayout) {
    ASSERT_TRUE(seal::station::TestEsdConnection(work, seal::test::EsdRow(serial, esd->port())));
    THeaderLines written;
    written.head = {"SHOP", "MAIN STREET 1", "", "TIN 123456789", "\xD0\xC1\xD4\xD1\xC1", "THANK YOU"};
    written.alignment = {0, 1, 2, 0, 1, 2};
    written.size = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(seal::station::WriteHeaderLines(work, serial, written), 0);

    THeaderLines read;
    ASSERT_EQ(seal::station::ReadHeaderLines(work, serial, read), 0);
    EXPECT_EQ(read.head, written.head);
    EXPECT_EQ(read.alignment, written.alignment);
    EXPECT_EQ(read.size, written.size);
    EXPECT_TRUE(workFolderEmpty());
}

// A failed read leaves the caller's lines untouched. A line containing a newline makes the write
// return -1, so the ESD gains no extra header entry and no working file remains.
TEST_F(EsdSettingsTest, HeaderFailuresLeaveTheLinesAndNoWorkingFile) {
    THeaderLines lines;
    lines.head[0] = "KEPT";
    EXPECT_NE(seal::station::ReadHeaderLines(work, seal::test::FreshSerial(), lines), 0) << "unknown serial";
    EXPECT_EQ(lines.head[0], "KEPT");

    ASSERT_TRUE(seal::station::TestEsdConnection(work, seal::test::EsdRow(serial, esd->port())));
    lines.head[1] = "TWO\nhead3=INJECTED";
    EXPECT_EQ(seal::station::WriteHeaderLines(work, serial, lines), -1);
    THeaderLines onEsd;
    ASSERT_EQ(seal::station::ReadHeaderLines(work, serial, onEsd), 0);
    EXPECT_NE(onEsd.head[2], "INJECTED");
    EXPECT_TRUE(workFolderEmpty());
}

}  // namespace
