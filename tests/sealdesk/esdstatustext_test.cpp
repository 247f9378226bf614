/*
 * Checks how the second status byte becomes a status line and where the texts for its bits come
 * from. EsdStatusText writes "  <serial>:" followed by one text for each set bit, from 0x80 down
 * to 0x01. Bit 0x08 always gets the same fixed text. LoadStatusBitTexts reads the eight texts from
 * a TLanguage, with built-in defaults when no file is loaded, and EsdDisconnectText builds the
 * disconnect line from the same language.
 */
#include "sealdesk/core/esdstatustext.h"

#include <gtest/gtest.h>

#include <string>

#include "common/locale.h"
#include "tests/support/tempdir.h"

namespace {

using seal::station::EsdStatusText;
using seal::station::StatusBitTexts;

// Texts that show which bit each one stands for.
const StatusBitTexts kBitNames = {"t80", "t40", "t20", "t10", "t08", "t04", "t02", "t01"};

// For example, 0x41 sets bits 0x40 and 0x01; 0x80 is clear, so the line is "  ESD1:,t40,t01" with
// a comma straight after the colon. A zero byte gives an empty string, not a bare prefix.
TEST(EsdStatusText, LineNamesTheSetBitsOfTheSecondByte) {
    struct Case {
        std::uint8_t sta2;
        std::string line;
    };
    const Case cases[] = {
        {0x00, ""},
        {0x80, "  ESD1:t80"},
        // Every text after the first bit's one follows a ",", also right after the colon.
        {0x02, "  ESD1:,t02"},
        {0x82, "  ESD1:t80,t02"},
        // The fatal error reads the same in every language.
        {0x08, "  ESD1:,fatal error is present"},
        {0xFF, "  ESD1:t80,t40,t20,t10,fatal error is present,t04,t02,t01"},
        {0x41, "  ESD1:,t40,t01"},
    };
    for (const Case& c : cases) {
        // The byte is cast to int so the trace prints a number rather than a character.
        SCOPED_TRACE(static_cast<int>(c.sta2));
        EXPECT_EQ(EsdStatusText("ESD1", c.sta2, kBitNames), c.line);
    }
}

// A TLanguage with no file opened supplies the built-in texts.
TEST(EsdStatusText, BuiltInTextsReadAsTheLanguageDefaults) {
    const seal::TLanguage language;
    const StatusBitTexts texts = seal::station::LoadStatusBitTexts(language);
    EXPECT_EQ(EsdStatusText("ESD1", 0x02, texts), "  ESD1:,the printer is out of paper");
    EXPECT_EQ(EsdStatusText("ESD1", 0x88, texts), "  ESD1:the fiscal memory is full,fatal error is present");
    EXPECT_EQ(seal::station::EsdDisconnectText("ESD1", language), "  ESD1:ESD Disconnect");
}

// The keys map in reverse: chkbFlag17 gives the text for bit 0x80 and chkbFlag10 the text for bit
// 0x01. The disconnect text comes from sEsdDisconnect under [String].
TEST(EsdStatusText, BitTextsComeFromTheirOwnKeysOfTheLanguageFile) {
    seal::test::TempDir dir;
    std::string file = "[EsdStatus]\n";
    for (int flag = 10; flag <= 17; ++flag) {
        file += "chkbFlag" + std::to_string(flag) + ".Caption=k" + std::to_string(flag) + "\n";
    }
    file += "[String]\nsEsdDisconnect=gone\n";
    seal::TLanguage language;
    language.openFile(dir.write("lang.lng", file));
    // The texts come from loadStationTexts after openFile. Without that load, LoadStatusBitTexts
    // would not see the file's keys.
    ASSERT_TRUE(language.loadStationTexts());

    EXPECT_EQ(seal::station::LoadStatusBitTexts(language),
              (StatusBitTexts{"k17", "k16", "k15", "k14", "k13", "k12", "k11", "k10"}));
    EXPECT_EQ(seal::station::EsdDisconnectText("ESD1", language), "  ESD1:gone");
}

}  // namespace
