/*
 * These tests check reading and writing the station's settings file, using a fresh temporary home
 * folder each time. LoadConfigFile returns the settings record together with values kept outside
 * it, such as the thread count and the exemption codes, while ReadConfig returns only the record.
 * SaveSettings writes the keys it owns and keeps every other line. Language, font and the last Z
 * per serial have their own writers. ReadConfigValue and WriteConfigValue read or set one key for
 * the command line, and the write refuses text containing a line break.
 */
#include "sealdesk/core/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/tempdir.h"

namespace seal::station {
namespace {

using seal::test::TempDir;

// A new TempDir per test keeps settings files from leaking between tests; folder() ends with a
// separator, so home() + "PDFs/..." forms a path directly.
class ConfigTest : public ::testing::Test {
protected:
    void writeConfig(const std::string& text) { temp_.write(kConfigFileName, text); }
    std::string configText() const { return TempDir::read(temp_.path() / kConfigFileName); }
    std::string home() const { return temp_.folder(); }

    TempDir temp_;
};

TEST_F(ConfigTest, WithoutAFileEveryKeyHasItsDefault) {
    const auto startup = LoadConfigFile(home());
    const auto& config = startup.config;
    EXPECT_EQ(startup.threadCount, 1);
    EXPECT_FALSE(startup.flagSetLang);
    // With no file, the default exemption list has 17 entries; only the two ends are checked.
    ASSERT_EQ(startup.custTinExceptions.size(), 17u);
    EXPECT_EQ(startup.custTinExceptions.front(), "137");
    EXPECT_EQ(startup.custTinExceptions.back(), "215");

    EXPECT_EQ(config.ForSignFile, home() + "PDFs/ForSign/");
    EXPECT_EQ(config.SignedFile, home() + "PDFs/Signed/");
    EXPECT_EQ(config.UnsignedFile, home() + "PDFs/Unsigned/");
    EXPECT_EQ(config.abcFile, home() + "PDFs/ABC/");
    EXPECT_EQ(config.BackupFile, home() + "PDFs/Backup/");
    EXPECT_EQ(config.OriginalPdfFile, home() + "PDFs/OriginalPdf/");
    EXPECT_EQ(config.NonFisFile, home() + "PDFs/NonFis/");
    EXPECT_EQ(config.RequestFile, home() + "PDFs/Request/");
    EXPECT_EQ(config.AnswerFile, home() + "PDFs/Answer/");
    // exFolder defaults to a bare name without a trailing separator, unlike the folder keys above
    // it.
    EXPECT_EQ(config.exFolder, "PROBLEM");
    EXPECT_EQ(config.InvFilePrefix, "Invoice");
    EXPECT_EQ(config.CmdFilePrefix, "Command");
    EXPECT_EQ(config.AnsFilePrefix, "Answer");
    EXPECT_EQ(config.GSISUrl, "");
    EXPECT_EQ(config.Language, kLanguageEnglish);
    EXPECT_EQ(config.DecimalMark, ".");

    EXPECT_TRUE(config.prnZ24h);
    EXPECT_TRUE(config.prnZMf);
    EXPECT_FALSE(config.prnZToFmu);
    EXPECT_TRUE(config.chkbBZ);
    EXPECT_TRUE(config.chkcBZ);
    EXPECT_FALSE(config.flgAnswer);
    EXPECT_TRUE(config.flgManageDocs);
    EXPECT_FALSE(config.appearpopupmenu);
    EXPECT_TRUE(config.flgPopDlg);
    EXPECT_FALSE(config.flgSyncDT);
    EXPECT_TRUE(config.RetrySign);
    EXPECT_TRUE(config.TrayIcon);

    EXPECT_EQ(config.TestModeCode, "50213054");
    EXPECT_EQ(config.reachProbe, ReachProbe::Icmp);
    EXPECT_FALSE(config.headless.ProceedWithoutEsd);
    EXPECT_FALSE(config.headless.Confirm48h);
    EXPECT_EQ(config.headless.SetLastZ, -1);
    EXPECT_TRUE(config.esdList.empty());
}

TEST_F(ConfigTest, FolderValuesGetOneTrailingSeparator) {
    // An empty exFolder falls back to its default, while a RequestFile that already ends with a
    // slash is not given a second one.
    writeConfig("[Folder]\nabcFile=/srv/out\nRequestFile=/srv/in/\nexFolder=\n");
    const auto config = ReadConfig(home());
    EXPECT_EQ(config.abcFile, "/srv/out/");
    EXPECT_EQ(config.RequestFile, "/srv/in/");
    EXPECT_EQ(config.exFolder, "PROBLEM");
}

TEST_F(ConfigTest, SectionAndKeyNamesIgnoreCase) {
    // FLGSYNCDT sits in a section other than Options and is still read, so lookup here does not
    // tie a key to its usual section.
    writeConfig("[other]\nFLGSYNCDT=1\n[FOLDER]\nAbcFile=/x\n[general]\nthdcount=4\n");
    const auto startup = LoadConfigFile(home());
    EXPECT_TRUE(startup.config.flgSyncDT);
    EXPECT_EQ(startup.config.abcFile, "/x/");
    EXPECT_EQ(startup.threadCount, 4);
}

TEST_F(ConfigTest, ValuesAsRead) {
    struct Case {
        const char* file;
        int threadCount;
        int language;
        bool prnZ24h;
        ReachProbe probe;
    };
    const Case cases[] = {
        {"[Other]\nLanguage=1\n", 1, 1, true, ReachProbe::Icmp},
        // Any other language is kept as it stands: the Greek entry is checked, no file is opened.
        {"[Other]\nLanguage=2\n", 1, 2, true, ReachProbe::Icmp},
        // A value that is not a number reads as the default.
        {"[General]\nTHDCOUNT=many\n[Other]\nLanguage=greek\n[Options]\nprnZ24h=no\n", 1, 0, true,
         ReachProbe::Icmp},
        {"[Options]\nprnZ24h=0\n[Other]\nReachProbe=TCP\n", 1, 0, false, ReachProbe::Tcp},
        {"[General]\nTHDCOUNT=3\n[Other]\nReachProbe=udp\n", 3, 0, true, ReachProbe::Icmp},
        // THDCOUNT within 1..64: no worker would sign nothing, a thousand take the thread allowance.
        {"[General]\nTHDCOUNT=0\n", 1, 0, true, ReachProbe::Icmp},
        {"[General]\nTHDCOUNT=-4\n", 1, 0, true, ReachProbe::Icmp},
        {"[General]\nTHDCOUNT=64\n", 64, 0, true, ReachProbe::Icmp},
        {"[General]\nTHDCOUNT=1000\n", 64, 0, true, ReachProbe::Icmp},
    };
    // writeConfig replaces the whole file on each case, so nothing carries over from the previous
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeConfig(c.file);
        const auto startup = LoadConfigFile(home());
        EXPECT_EQ(startup.threadCount, c.threadCount);
        EXPECT_EQ(startup.config.Language, c.language);
        EXPECT_EQ(startup.config.prnZ24h, c.prnZ24h);
        EXPECT_EQ(startup.config.reachProbe, c.probe);
    }
}

TEST_F(ConfigTest, DecimalMarkIsShownButTheStationComputesWithAPoint) {
    writeConfig("[Other]\nDecimalMark=,\n");
    // ReadConfig keeps the mark as written, while LoadConfigFile replaces it with "." for
    // computation.
    EXPECT_EQ(ReadConfig(home()).DecimalMark, ",");
    EXPECT_EQ(LoadConfigFile(home()).config.DecimalMark, ".");
}

TEST_F(ConfigTest, ExtraKeysOfThisStation) {
    writeConfig("[Other]\nTestModeCode=1234\n[Headless]\nProceedWithoutEsd=1\nConfirm48h=1\nSetLastZ=17\n");
    const auto config = ReadConfig(home());
    EXPECT_EQ(config.TestModeCode, "1234");
    EXPECT_TRUE(config.headless.ProceedWithoutEsd);
    EXPECT_TRUE(config.headless.Confirm48h);
    EXPECT_EQ(config.headless.SetLastZ, 17);
}

TEST(ExemptionListTest, CutAtEveryCommaWithPiecesUntrimmed) {
    struct Case {
        const char* text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"", {}},
        {"173", {"173"}},
        {"173,215", {"173", "215"}},
        {"173, 215", {"173", " 215"}},
        {"173,215,", {"173", "215"}},
        {",173", {"", "173"}},
    };
    for (const auto& c : cases) {
        // A trailing comma drops the final empty piece, but a leading comma keeps an empty first
        // code, and spaces after commas stay part of the code.
        EXPECT_EQ(SplitExemptionList(c.text), c.codes) << c.text;
    }
}

TEST_F(ConfigTest, SaveWritesItsKeysAndKeepsEveryOtherLine) {
    const std::string before =
        "; station of the front desk\n"
        "[General]\nTHDCOUNT=3\nFontName=Arial\n"
        "[Other]\nLanguage=1\nTestModeCode=777\n; keep me\n"
        "[Headless]\nConfirm48h=1\n"
        "[ABC12345678]\nlastZSend=41\n";
    writeConfig(before);
    TConfigRec config = ReadConfig(home());
    config.GSISUrl = "http://127.0.0.1:8080/upload";
    config.abcFile = "/srv/abc";
    config.exFolder = "";
    config.prnZToFmu = true;
    config.CheckCustTINExcept = "173";
    config.DecimalMark = ",";
    config.flgSyncDT = true;
    config.Language = 0;            // not Save's to write
    config.TestModeCode = "other";  // nor this
    // ASSERT, because the checks that follow read back the file Save must have written.
    ASSERT_TRUE(SaveSettings(home(), config));

    const auto text = configText();
    for (const char* kept : {"; station of the front desk\n", "THDCOUNT=3\n", "FontName=Arial\n", "Language=1\n",
                             "TestModeCode=777\n", "; keep me\n", "Confirm48h=1\n", "lastZSend=41\n"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " missing from\n" << text;
    }
    const auto reread = ReadConfig(home());
    EXPECT_EQ(reread.GSISUrl, "http://127.0.0.1:8080/upload");
    // Save stores the folder with its trailing separator added, and an empty exFolder as its
    // default.
    EXPECT_NE(text.find("abcFile=/srv/abc/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exFolder=PROBLEM\n"), std::string::npos) << text;
    EXPECT_TRUE(reread.prnZToFmu);
    EXPECT_EQ(reread.CheckCustTINExcept, "173");
    EXPECT_EQ(reread.DecimalMark, ",");
    EXPECT_TRUE(reread.flgSyncDT);
    EXPECT_EQ(reread.Language, 1);
    EXPECT_EQ(reread.TestModeCode, "777");
    // Every key Save owns is in the file now, with the record's value.
    for (const char* key : {"ForSignFile=", "NonFisFile=", "AnsFilePrefix=", "chkcBZ=1", "appearpopupmenu=0",
                            "NonFisPrinter=", "RetrySign=1", "TrayIcon=1", "flgPopDlg=1"}) {
        // Keys absent from the file before the save are written with the record's value, so each
        // appears after one save.
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

TEST_F(ConfigTest, LanguageFontAndLastZHaveTheirOwnWriters) {
    // A serial with no section reads -1, and the font falls back to Tahoma, size 8, character set
    // 1.
    EXPECT_EQ(ReadLastZSend(home(), "ABC12345678"), -1);
    const auto font = ReadFontSettings(home());
    EXPECT_EQ(font.name, "Tahoma");
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.charSet, 1);

    ASSERT_TRUE(WriteLastZSend(home(), "ABC12345678", 12));
    ASSERT_TRUE(WriteLanguage(home(), kLanguageGreek));
    ASSERT_TRUE(WriteFontSettings(home(), FormFont{"DejaVu Sans", 10, 161}));

    // After these writers run, the file is readable and writable by its owner only; other
    // permission bits are cleared.
    EXPECT_EQ(std::filesystem::status(temp_.path() / kConfigFileName).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadLastZSend(home(), "ABC12345678"), 12);
    EXPECT_EQ(ReadLastZSend(home(), "XYZ00000001"), -1);
    EXPECT_EQ(ReadConfig(home()).Language, kLanguageGreek);
    const auto written = ReadFontSettings(home());
    EXPECT_EQ(written.name, "DejaVu Sans");
    EXPECT_EQ(written.size, 10);
    EXPECT_EQ(written.charSet, 161);
}

TEST_F(ConfigTest, OneValueForTheCommandLine) {
    writeConfig("[Options]\nPRNZ24H=0\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"options", "prnZ24h", "0"},                           // the file's text
        {"Options", "prnZToFmu", "0"},                         // a flag's default
        {"Folder", "abcFile", home() + "PDFs/ABC/"},           // a folder's default
        {"Other", "TestModeCode", "50213054"},                 // a text's default
        {"General", "THDCOUNT", "1"},                          // outside the record
        {"Headless", "SetLastZ", "-1"},                        //
        {"ABC12345678", "lastZSend", "-1"},                    // any serial's
        {"Options", "NoSuchKey", std::nullopt},                //
    };
    for (const auto& c : cases) {
        // A key present in the file returns its text even when the file's case differs; otherwise
        // the key's default is returned, and an unknown key gives nullopt.
        EXPECT_EQ(ReadConfigValue(home(), c.section, c.key), c.value) << c.section << " " << c.key;
    }

    ASSERT_TRUE(WriteConfigValue(home(), "General", "GSISUrl", "http://127.0.0.1/x"));
    EXPECT_EQ(ReadConfigValue(home(), "General", "GSISUrl"), "http://127.0.0.1/x");
    const auto before = configText();
    // A value or section containing a line break is refused, and the file stays exactly as it was,
    // so no extra section or key can be slipped in.
    EXPECT_FALSE(WriteConfigValue(home(), "General", "GSISUrl", "a\n[General]\nTHDCOUNT=99"));
    EXPECT_FALSE(WriteConfigValue(home(), "General\n", "GSISUrl", "a"));
    EXPECT_EQ(configText(), before);
}

}  // namespace
}  // namespace seal::station
