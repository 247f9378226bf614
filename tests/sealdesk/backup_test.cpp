/*
 * Checks BackupData and RestoreData on a station home the fixture fills with a row in every table
 * that travels: an ESD with an AES key, sign rules, a Z report row, unsigned and signed lists, a
 * settings file, and two days of ABC record files. Each test backs up into a Save folder under a
 * second temporary folder, changes the home or the backup, then restores with a chosen
 * TBackupChoice. It then compares tables, file trees, file modes and log lines. The tests pin
 * which choice moves which files, that restoring ABC merges rather than overwrites, and that the
 * first failure ends the run.
 */
#include "sealdesk/core/backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "sealdesk/core/config.h"
#include "tests/sealdesk/stationdata.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

using test::TableRows;
using seal::test::TempDir;

// The one ESD's serial, also the folder its ABC record files sit under.
constexpr const char* kSerial = "ABC12345678";

// Every table expected in the backup as <table>.txt, and named in the progress callback's texts.
const std::vector<std::string> kBackedUpTables{"EsdSet",         "DocType",    "DocTypeItem",
                                               "TxtDocType",     "TxtDocTypeItem", "TxtDocCopy",
                                               "TxtDocCopyItem", "SRpt",       "UnsignList",
                                               "SignList"};
// The tables that hold the sign rules, checked by the settings-only restore test.
const std::vector<std::string> kSignRuleTables{"DocType",        "DocTypeItem", "TxtDocType",
                                               "TxtDocTypeItem", "TxtDocCopy",  "TxtDocCopyItem"};

// Sets all six flags of TBackupChoice, in declaration order.
constexpr TBackupChoice kEverything{true, true, true, true, true, true};

// Relative path -> bytes of every file below a folder.
std::map<std::string, std::string> tree(const fs::path& folder) {
    // Only regular files are entered, keyed by path relative to the folder, so two trees compare
    // by names and bytes and empty folders do not count.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = TempDir::read(entry.path());
        }
    }
    return files;
}

// A station with a row in every table that travels and two days of records.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto esd = test::Esd(kSerial);
        esd.IpAddr = "127.0.0.1";
        // A 64-character key, later compared after a settings restore.
        esd.aesKey = std::string(64, 'B');
        ASSERT_TRUE(data_.SaveEsd(esd));
        data_.InsertRuleRow("DocType", {{"DocType", "invoice"}});
        data_.InsertRuleRow("DocTypeItem", {{"dtid", "1"}, {"KeyText", "INVOICE"}});
        data_.InsertRuleRow("TxtDocType", {{"DocType", "ticket"}, {"imgSize", "1.5"}});
        data_.InsertRuleRow("TxtDocTypeItem", {{"dtid", "1"}, {"RuleKind", "INCLUDE"}});
        data_.InsertRuleRow("TxtDocCopy", {{"docType", "ticket"}});
        data_.InsertRuleRow("TxtDocCopyItem", {{"dtid", "1"}, {"desc", "copy"}});
        data_.AddSRpt(kSerial, "0001", "/abc/s1.txt");
        data_.AppendUnsigned("busy", "Invoice0001.txt");
        data_.AppendSignRecord(test::Signature("240105", "1012", "SIG1"), "/signed/a.txt");
        // A settings file whose GSISUrl the tests read back after a restore.
        station_.temp().write("sealdesk.ini", "[General]\nGSISUrl=http://127.0.0.1/upload\n");
        // Two days of records, 0001 and 0002, under PDFs/ABC/<serial>.
        station_.temp().write(std::string("PDFs/ABC/") + kSerial + "/0001/a_e.txt", "E1\r\n");
        station_.temp().write(std::string("PDFs/ABC/") + kSerial + "/0002/b_e.txt", "E2\r\n");
    }

    std::string target() const { return save_.folder() + "Save/"; }
    fs::path abc() const { return station_.temp().path() / "PDFs" / "ABC"; }

    test::StationHome station_;
    // Initialized after station_ because members initialize in declaration order, and it takes
    // station_.home().
    TDataMod data_{station_.home()};
    TempDir save_;
};

TEST_F(BackupTest, EverythingBackedUpAndRestoredIntoAFreshHome) {
    std::vector<std::string> shown;
    // The callback collects each text the backup shows, so every table's name can be looked for
    // among them.
    const auto backup = BackupData(data_, station_.home(), kEverything, target(),
                                   [&](const std::string& text) { shown.push_back(text); });
    ASSERT_TRUE(backup.ok) << backup.text;
    EXPECT_EQ(backup.text, "Backup Data OK");
    for (const auto& table : kBackedUpTables) {
        EXPECT_TRUE(fs::exists(target() + table + ".txt")) << table;
        EXPECT_NE(std::find(shown.begin(), shown.end(), table), shown.end()) << table;
    }
    EXPECT_EQ(tree(fs::path(target()) / "ABC"), tree(abc()));
    EXPECT_EQ(TempDir::read(target() + "sealdesk.ini"), TempDir::read(station_.home() + "sealdesk.ini"));
    // The ESDs' AES keys travel in EsdSet.txt.
    EXPECT_EQ(fs::status(target() + "EsdSet.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Restores into a second, fresh home so that every table and file compared must have come from
    // the backup.
    test::StationHome fresh;
    TDataMod freshData(fresh.home());
    const auto restore = RestoreData(freshData, fresh.home(), kEverything, target());
    ASSERT_TRUE(restore.ok) << restore.text;
    EXPECT_EQ(restore.text, "Restore Data OK");
    for (const auto& table : kBackedUpTables) {
        EXPECT_EQ(test::TableTexts(fresh.livePath(), table), test::TableTexts(station_.livePath(), table)) << table;
    }
    EXPECT_EQ(tree(fresh.temp().path() / "PDFs" / "ABC"), tree(abc()));
    // Read through ReadConfig, this shows the backed-up settings file reached the fresh home.
    EXPECT_EQ(ReadConfig(fresh.home()).GSISUrl, "http://127.0.0.1/upload");
}

TEST_F(BackupTest, OnlyTheAbcFilesMakeOnlyTheAbcFolder) {
    test::LogRecorder log;
    TBackupChoice choice;
    choice.abcFiles = true;
    ASSERT_TRUE(BackupData(data_, station_.home(), choice, target()).ok);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target())) {
        names.push_back(entry.path().filename().string());
    }
    // ABC was the only choice, so the backup folder holds that one entry and nothing else.
    EXPECT_EQ(names, std::vector<std::string>{"ABC"});
    EXPECT_EQ(tree(fs::path(target()) / "ABC"), tree(abc()));
    EXPECT_TRUE(log.has("ABC Backup From:" + station_.home() + "PDFs/ABC/")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.has("ABC Backup To:" + target())) << ::testing::PrintToString(log.lines());
}

TEST_F(BackupTest, ASecondBackupReplacesTheTablesButKeepsTheFirstSettingsFile) {
    TBackupChoice choice;
    choice.esdSettings = true;
    ASSERT_TRUE(BackupData(data_, station_.home(), choice, target()).ok);
    station_.temp().write("sealdesk.ini", "[General]\nGSISUrl=http://127.0.0.1/changed\n");
    ASSERT_TRUE(data_.SaveEsd(test::Esd("XYZ00000001")));
    ASSERT_TRUE(BackupData(data_, station_.home(), choice, target()).ok);
    // The second backup with the changed settings file still holds "/upload" from the first. Its
    // EsdSet.txt, though, lists the ESD added in between.
    EXPECT_NE(TempDir::read(target() + "sealdesk.ini").find("/upload"), std::string::npos);
    EXPECT_NE(TempDir::read(target() + "EsdSet.txt").find("XYZ00000001"), std::string::npos);
}

TEST_F(BackupTest, RestoringSignRulesFromASettingsOnlyBackupLeavesThem) {
    TBackupChoice settings;
    settings.esdSettings = true;
    ASSERT_TRUE(BackupData(data_, station_.home(), settings, target()).ok);
    std::map<std::string, std::vector<std::string>> before;
    for (const auto& table : kSignRuleTables) {
        before[table] = TableRows(station_.livePath(), table);
    }
    TBackupChoice rules;
    rules.signRules = true;
    ASSERT_TRUE(RestoreData(data_, station_.home(), rules, target()).ok);
    for (const auto& table : kSignRuleTables) {
        EXPECT_EQ(TableRows(station_.livePath(), table), before[table]) << table;
        // Guards the comparison above: equal empty lists would pass even if the rules had been
        // wiped.
        EXPECT_FALSE(before[table].empty()) << table;
    }
}

TEST_F(BackupTest, RestoringSettingsKeepsTheStationsFileAndReplacesTheEsds) {
    TBackupChoice settings;
    settings.esdSettings = true;
    ASSERT_TRUE(BackupData(data_, station_.home(), settings, target()).ok);
    const std::string own = "[General]\nGSISUrl=http://127.0.0.1/own\n";
    station_.temp().write("sealdesk.ini", own);
    ASSERT_TRUE(data_.RemoveEsd(kSerial));
    // The ESDs now differ from the backup: kSerial is removed and another serial is added.
    ASSERT_TRUE(data_.SaveEsd(test::Esd("XYZ00000001")));

    ASSERT_TRUE(RestoreData(data_, station_.home(), settings, target()).ok);
    // The home's own settings file is kept byte for byte.
    EXPECT_EQ(TempDir::read(station_.home() + "sealdesk.ini"), own);
    const auto esds = data_.ListEsd();
    ASSERT_EQ(esds.size(), 1u);
    EXPECT_EQ(esds[0].EsdNo, kSerial);
    // Exactly the backed-up ESD comes back, AES key included; XYZ00000001 is gone.
    EXPECT_EQ(esds[0].aesKey, std::string(64, 'B'));
}

// The settings file is its owner's alone in the backup and in the home after a
// restore, whatever mode the file it came from had: a later rewrite keeps the
// mode it finds, so a loose copy would stay loose for good.
TEST_F(BackupTest, TheSettingsFileIsTheOwnersAloneInTheBackupAndAfterARestore) {
    constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // perms::mask keeps the special bits too, so a setuid or sticky bit would also fail the check.
    const auto modeOf = [](const std::string& file) { return fs::status(file).permissions() & fs::perms::mask; };
    const std::string ownFile = station_.home() + "sealdesk.ini";
    TBackupChoice settings;
    settings.esdSettings = true;
    // Loosens the home's file to 0644 before the backup.
    fs::permissions(ownFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    ASSERT_TRUE(BackupData(data_, station_.home(), settings, target()).ok);
    EXPECT_EQ(modeOf(target() + "sealdesk.ini"), kOwnerOnly);

    // The backup's copy becomes 0604, so a restore that copied the mode along would fail the
    // check.
    fs::permissions(target() + "sealdesk.ini", fs::perms::others_read, fs::perm_options::add);
    // First pass: the home's file exists and is loosened again. Second pass: it is removed, so the
    // restore must write the backup's copy.
    for (const bool homeHasOne : {true, false}) {
        SCOPED_TRACE(homeHasOne ? "the home's own file kept" : "the backup's copy taken");
        if (homeHasOne) {
            fs::permissions(ownFile, fs::perms::others_read, fs::perm_options::add);
        } else {
            fs::remove(ownFile);
        }
        ASSERT_TRUE(RestoreData(data_, station_.home(), settings, target()).ok);
        EXPECT_EQ(modeOf(ownFile), kOwnerOnly);
    }
}

// A folder that holds nothing a backup writes is no backup: the restore says
// so and leaves the station as it is.
TEST_F(BackupTest, ARestoreFromAFolderThatHoldsNoBackupIsRefused) {
    const auto esdsBefore = TableRows(station_.livePath(), "EsdSet");
    TBackupChoice settings;
    settings.esdSettings = true;
    for (const auto& [what, choice] : {std::pair{"everything", kEverything}, std::pair{"settings", settings}}) {
        SCOPED_TRACE(what);
        // save_.folder() is the parent of Save/ and holds no backup files, so both choices must be
        // refused.
        const auto result = RestoreData(data_, station_.home(), choice, save_.folder());
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.text.find("holds no backup"), std::string::npos) << result.text;
        EXPECT_EQ(TableRows(station_.livePath(), "EsdSet"), esdsBefore);
    }
}

TEST_F(BackupTest, RestoringAbcMergesAndNeverReplacesARecordFile) {
    TBackupChoice choice;
    choice.abcFiles = true;
    ASSERT_TRUE(BackupData(data_, station_.home(), choice, target()).ok);
    // The backup's copy of an existing day now differs, and the check below shows the home's E1 is
    // kept.
    save_.write(std::string("Save/ABC/") + kSerial + "/0001/a_e.txt", "changed in the backup\r\n");
    save_.write(std::string("Save/ABC/") + kSerial + "/0003/c_e.txt", "E3\r\n");
    // A day that exists only in the home, which the restore must leave in place.
    station_.temp().write(std::string("PDFs/ABC/") + kSerial + "/0004/d_e.txt", "E4\r\n");

    test::LogRecorder log;
    ASSERT_TRUE(RestoreData(data_, station_.home(), choice, target()).ok);
    const auto files = tree(abc());
    const std::string serial = kSerial;
    EXPECT_EQ(files.at(serial + "/0001/a_e.txt"), "E1\r\n");
    EXPECT_EQ(files.at(serial + "/0003/c_e.txt"), "E3\r\n");
    EXPECT_EQ(files.at(serial + "/0004/d_e.txt"), "E4\r\n");
    // Four files: 0001 and 0002 kept, 0003 added from the backup, and 0004 left as it was.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_TRUE(log.has("ABC Restore From:" + target() + "ABC")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.has("ABC Restore To:" + station_.home() + "PDFs/")) << ::testing::PrintToString(log.lines());
}

TEST_F(BackupTest, TheFirstErrorEndsTheRunWithTheFailText) {
    // A regular file where the target folder must go, so the backup cannot make its folder.
    save_.write("file", "not a folder");
    const auto backup = BackupData(data_, station_.home(), kEverything, save_.folder() + "file");
    EXPECT_FALSE(backup.ok);
    EXPECT_TRUE(backup.text.starts_with("Backup Data Fail:")) << backup.text;

    // A source without the ABC tree: nothing else is restored after it.
    TBackupChoice choice = kEverything;
    fs::create_directories(target());
    // A SignList.txt with a row in an otherwise ABC-less Save folder. Had the table step run, this
    // row would have changed the SignList table.
    save_.write("Save/SignList.txt", "signNo\tsignDate\n5\t240107\n");
    const auto before = TableRows(station_.livePath(), "SignList");
    const auto restore = RestoreData(data_, station_.home(), choice, target());
    EXPECT_FALSE(restore.ok);
    EXPECT_TRUE(restore.text.starts_with("Restore Data Fail:")) << restore.text;
    EXPECT_NE(restore.text.find("ABC"), std::string::npos) << restore.text;
    // The SignList table is unchanged, so the ABC failure stopped the run before any table was
    // restored.
    EXPECT_EQ(TableRows(station_.livePath(), "SignList"), before);
}

}  // namespace
}  // namespace seal::station
