/*
 * Checks TDataMod, which keeps the station's records in a live SQLite database created from a
 * template in the station home, and the S-file builder that joins a day's E files. DataModTest
 * gives each test a fresh StationHome, a manual clock and one TDataMod opened on them. Tests write
 * through TDataMod and read back either through it or straight from the database file with
 * TableRows, TableTexts and ExecSql. ExecSql also lets a test drop tables behind the object's
 * back. SFileTest adds a Z-report folder layout and writes E files into it before calling
 * BuildSFile.
 */
#include "sealdesk/core/dm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/files.h"
#include "sealdesk/core/sfilebuild.h"
#include "tests/sealdesk/stationdata.h"
#include "tests/support/manualclock.h"
#include "tests/support/sampleeline.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

using test::StationHome;
using test::TableRows;

// Serial used for most ESD and Z-report rows; every file name SFileTest builds begins with it.
constexpr const char* kSerial = "ABC12345678";

// data_ must stay declared after station_ and clock_: members are built in declaration order, and
// its initializer reads both.
class DataModTest : public ::testing::Test {
protected:
    // Path of the database file that TDataMod opened, so tests can inspect or alter it directly.
    std::string live() const { return station_.livePath(); }

    StationHome station_;
    seal::test::ManualClock clock_;
    TDataMod data_{station_.home(), clock_};
};

// The mask 0777 drops the file-type and special bits, so only the permission bits are compared:
// 0600 means read and write for the owner and nothing for anyone else.
TEST_F(DataModTest, TheLiveDatabaseIsMadeFromTheTemplateReadableByItsOwnerOnly) {
    EXPECT_EQ(test::TableNames(live()).size(), 14u);
    struct stat info {};
    ASSERT_EQ(::stat(live().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A second TDataMod on the same home still sees the saved row, so opening does not recreate the
// database from the template when it already exists.
TEST_F(DataModTest, AnExistingLiveDatabaseIsKept) {
    ASSERT_TRUE(data_.SaveEsd(test::Esd(kSerial)));
    TDataMod again(station_.home(), clock_);
    ASSERT_EQ(again.ListEsd().size(), 1u);
    EXPECT_EQ(again.ListEsd()[0].EsdNo, kSerial);
}

// A plain TEST with a bare TempDir has neither database nor template. FAIL is reached only if the
// constructor returns, and the message must contain the full expected database path.
TEST(DataModOpenTest, WithoutDatabaseAndTemplateTheOpenFailsNamingThePath) {
    seal::test::TempDir home;
    try {
        TDataMod data(home.folder());
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(home.folder() + "Data/sealdata.db"), std::string::npos)
            << error.what();
    }
}

// NextId gives the largest value plus one and ignores NULLs: an empty table or a NULL-only table
// gives 1, and 41 and 7 give 42.
TEST_F(DataModTest, NextIdIsOneMoreThanTheLargest) {
    EXPECT_EQ(data_.NextId("UnsignList", "unsignedNo"), 1);
    test::ExecSql(live(), "insert into UnsignList(unsignedNo) values(NULL)");
    EXPECT_EQ(data_.NextId("UnsignList", "unsignedNo"), 1);
    test::ExecSql(live(), "insert into UnsignList(unsignedNo) values(41); insert into UnsignList(unsignedNo) values(7)");
    EXPECT_EQ(data_.NextId("UnsignList", "unsignedNo"), 42);

    test::ExecSql(live(), "insert into TxtDocTypeItem(dtid, itemid) values(1, 5); "
                          "insert into TxtDocTypeItem(dtid, itemid) values(2, 9)");
    // NextItemId counts only rows whose group matches the third argument: group 1 holds 5, so it
    // gives 6; group 3 has no rows, so it gives 1.
    EXPECT_EQ(data_.NextItemId("TxtDocTypeItem", "itemid", 1), 6);
    EXPECT_EQ(data_.NextItemId("TxtDocTypeItem", "itemid", 3), 1);
}

TEST_F(DataModTest, NamesOutsideTheSchemaAreRefused) {
    // Table and column names are checked against the schema, so even an existing system table is
    // refused. The final count of 14 tables shows that the extra statements in these names never
    // ran.
    EXPECT_THROW(data_.NextId("sqlite_master", "rootpage"), std::invalid_argument);
    EXPECT_THROW(data_.NextId("LogRec", "Id) from LogRec; drop table LogRec; --"), std::invalid_argument);
    EXPECT_THROW(data_.ExportTable("LogRec; drop table LogRec", station_.home() + "x.txt"), std::invalid_argument);
    EXPECT_EQ(test::TableNames(live()).size(), 14u);
}

TEST_F(DataModTest, SignedAndUnsignedListsAndLogRecords) {
    // Sign records are numbered from 1, and a row's text begins with the number, the three
    // signature fields and the document path.
    EXPECT_TRUE(data_.AppendSignRecord(test::Signature("240105", "1012", "SIG1"), "/signed/a.txt"));
    EXPECT_TRUE(data_.AppendSignRecord(test::Signature("240105", "1013", "SIG2"), "/signed/b.txt"));
    const auto signedRows = TableRows(live(), "SignList");
    ASSERT_EQ(signedRows.size(), 2u);
    EXPECT_TRUE(signedRows[0].starts_with("1|240105|1012|SIG1|/signed/a.txt|")) << signedRows[0];
    EXPECT_TRUE(signedRows[1].starts_with("2|")) << signedRows[1];

    // The second call names a document that is already listed, so only two rows result. The first
    // row keeps its reason "no reply" and stores a timestamp in yyyy-mm-dd hh:mm:ss form and a
    // NULL last column.
    data_.AppendUnsigned("no reply", "Invoice0001.txt");
    data_.AppendUnsigned("busy", "Invoice0001.txt");
    data_.AppendUnsigned("busy", "Invoice0002.txt");
    const auto unsignedRows = TableRows(live(), "UnsignList");
    ASSERT_EQ(unsignedRows.size(), 2u);
    EXPECT_TRUE(std::regex_match(unsignedRows[0], std::regex(R"(1\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\|no reply\|Invoice0001\.txt\|<null>)")))
        << unsignedRows[0];
    EXPECT_TRUE(unsignedRows[1].starts_with("2|")) << unsignedRows[1];

    // The two appends here are numbered 1 and 2; a later TDataMod continues from the largest
    // number, so "third" becomes 3.
    data_.AppendLogRecord("first");
    data_.AppendLogRecord("second");
    {
        // The counter of a later start goes on from the largest number.
        TDataMod later(station_.home(), clock_);
        later.AppendLogRecord("third");
    }
    const auto logRows = TableRows(live(), "LogRec");
    ASSERT_EQ(logRows.size(), 3u);
    EXPECT_TRUE(logRows[0].starts_with("1|")) << logRows[0];
    EXPECT_TRUE(logRows[2].starts_with("3|") && logRows[2].ends_with("|third")) << logRows[2];
}

TEST_F(DataModTest, DocumentListsAreReadAndDeletedRowByRowOrWhole) {
    data_.AppendSignRecord(test::Signature("240105", "1012", "SIG1"), "/signed/a.txt");
    data_.AppendSignRecord(test::Signature("240105", "1013", "SIG2"), "/signed/b.txt");
    data_.AppendSignRecord(test::Signature("240105", "1014", "SIG3"), "/signed/c.txt");
    data_.AppendUnsigned("no reply", "Invoice0001.txt");
    // With three signed rows numbered 1 to 3 the stamp is {3, 3}; after the list is cleared it is
    // {0, 0}.
    EXPECT_EQ(data_.DocumentListStamp(DocumentList::Signed), (std::pair<std::int64_t, std::int64_t>{3, 3}));

    auto rows = data_.ListDocuments(DocumentList::Signed);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].docName, "/signed/b.txt");
    // values holds every column as text, in the order given by DocumentListColumns for that list.
    EXPECT_EQ(rows[1].values, (std::vector<std::string>{"2", "240105", "1013", "SIG2", "/signed/b.txt"}));
    EXPECT_EQ(rows[1].values.size(), DocumentListColumns(DocumentList::Signed).size());

    // Deleting by id removes only row 2; rows 1 and 3 keep their order and the unsigned list is
    // untouched.
    data_.DeleteDocument(DocumentList::Signed, 2);
    rows = data_.ListDocuments(DocumentList::Signed);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].docName, "/signed/a.txt");
    EXPECT_EQ(rows[1].docName, "/signed/c.txt");
    EXPECT_EQ(data_.ListDocuments(DocumentList::Unsigned).size(), 1u) << "the other list is left alone";

    data_.DeleteAllDocuments(DocumentList::Signed);
    EXPECT_TRUE(data_.ListDocuments(DocumentList::Signed).empty());
    EXPECT_EQ(data_.DocumentListStamp(DocumentList::Signed), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    const auto unsignedRows = data_.ListDocuments(DocumentList::Unsigned);
    ASSERT_EQ(unsignedRows.size(), 1u);
    // values[2] is the reason column of the unsigned list.
    EXPECT_EQ(unsignedRows[0].values[2], "no reply");
    EXPECT_EQ(unsignedRows[0].docName, "Invoice0001.txt");
}

// Each append reacts differently to a missing table. AppendSignRecord returns false and logs
// "AppendSignFile error:", AppendLogRecord drops the failure silently, and AppendUnsigned throws
// runtime_error.
TEST_F(DataModTest, AppendFailuresAreLoggedOrSwallowed) {
    test::LogRecorder log;
    test::ExecSql(live(), "drop table SignList; drop table LogRec");
    EXPECT_FALSE(data_.AppendSignRecord(test::Signature("240105", "1012", "SIG1"), "a.txt"));
    EXPECT_TRUE(log.has("AppendSignFile error:")) << ::testing::PrintToString(log.lines());
    EXPECT_NO_THROW(data_.AppendLogRecord("lost"));
    test::ExecSql(live(), "drop table UnsignList");
    EXPECT_THROW(data_.AppendUnsigned("r", "d"), std::runtime_error);
}

// Quotes and semicolons must be stored as values. Fourteen tables afterwards and exact read-backs
// show that nothing was split into extra statements.
TEST_F(DataModTest, QuotesAndSemicolonsAreStoredAsText) {
    const std::string serial = "AB'C;DROP";
    const std::string text = "x'); drop table LogRec; --";
    data_.AppendLogRecord(text);
    ASSERT_TRUE(data_.SaveEsd(test::Esd(serial)));
    data_.AddSRpt(serial, "0001", "/abc/s'1.txt");
    data_.AppendUnsigned(text, text);

    EXPECT_EQ(test::TableNames(live()).size(), 14u);
    EXPECT_TRUE(TableRows(live(), "LogRec").at(0).ends_with("|" + text));
    EXPECT_EQ(data_.ListEsd().at(0).EsdNo, serial);
    const auto record = data_.GetSRpt(serial, 1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sFile, "/abc/s'1.txt");
}

// The search text is matched as a substring with LIKE, so ASCII case is ignored and quotes count
// as ordinary characters. An empty search returns every row in Id order.
TEST_F(DataModTest, LogRecordSearchTakesTheTextAsAValue) {
    for (const char* text : {"ESD Setting save", "Enter Test Mode", "it's O'Brien's file", "100% done"}) {
        data_.AppendLogRecord(text);
    }
    struct Case {
        const char* search;
        std::vector<std::string> found;
    };
    // Each case lists the log texts expected, in insertion order; texts that look like SQL find
    // nothing and delete nothing.
    const Case cases[] = {
        {"", {"ESD Setting save", "Enter Test Mode", "it's O'Brien's file", "100% done"}},
        {"test", {"Enter Test Mode"}},  // LIKE ignores the case of ASCII letters
        {"O'Brien", {"it's O'Brien's file"}},
        {"' or '1'='1", {}},
        {"'; delete from LogRec; --", {}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const auto& row : data_.SearchLogRecords(c.search)) {
            found.push_back(row.sLog);
        }
        EXPECT_EQ(found, c.found) << c.search;
    }
    const auto rows = data_.SearchLogRecords("");
    ASSERT_EQ(rows.size(), 4u) << "no search removed a row";
    EXPECT_EQ(rows.front().Id, 1);
    EXPECT_EQ(rows.back().Id, 4);
    EXPECT_FALSE(rows.front().dt.empty());
}

// A new SRpt row starts "Unsent" with a 32-character uppercase hex iv, a 12-digit sDt and an empty
// kFile.
TEST_F(DataModTest, OneSRptRowPerSerialAndZ) {
    const auto first = data_.AddSRpt(kSerial, "0003", "/abc/s3.txt");
    EXPECT_EQ(first.EsdNo, kSerial);
    EXPECT_EQ(first.ZNo, "0003");
    EXPECT_EQ(first.Status, "Unsent");
    EXPECT_TRUE(std::regex_match(first.iv, std::regex("[0-9A-F]{32}"))) << first.iv;
    EXPECT_TRUE(std::regex_match(first.sDt, std::regex("[0-9]{12}"))) << first.sDt;
    EXPECT_EQ(first.kFile, "");

    // Adding the same serial and Z again returns a different record but leaves the single stored
    // row with its first sFile and iv.
    const auto second = data_.AddSRpt(kSerial, "0003", "/abc/other.txt");
    EXPECT_NE(second.iv, first.iv);
    ASSERT_EQ(TableRows(live(), "SRpt").size(), 1u);

    // GetSRpt takes the Z as a number, so 3 finds "0003"; a different Z or serial gives an empty
    // result.
    const auto stored = data_.GetSRpt(kSerial, 3);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sFile, "/abc/s3.txt");
    EXPECT_EQ(stored->iv, first.iv);
    EXPECT_FALSE(data_.GetSRpt(kSerial, 4));
    EXPECT_FALSE(data_.GetSRpt("XYZ00000001", 3));
}

TEST_F(DataModTest, SRptStatusChanges) {
    for (const char* z : {"0001", "0002", "0003", "0004"}) {
        data_.AddSRpt(kSerial, z, std::string("/abc/s") + z + ".txt");
    }
    data_.AddSRpt("XYZ00000001", "0002", "/abc/x2.txt");

    auto record = *data_.GetSRpt(kSerial, 4);
    record.Status = "Aes Key error";
    // SetSRptStatus matches the row by its sFile too, so the second call with a changed file name
    // updates nothing.
    data_.SetSRptStatus(record);
    record.sFile = "/abc/elsewhere.txt";  // another file of that Z: not this row
    record.Status = "Unknown";
    data_.SetSRptStatus(record);
    EXPECT_EQ(data_.GetSRpt(kSerial, 4)->Status, "Aes Key error");

    // The range 2 to 3 is inclusive and limited to kSerial, so the XYZ row with Z 0002 stays
    // "Unsent".
    data_.MarkSRptRangeSent(kSerial, 2, 3);
    std::vector<std::string> statuses;
    // ListSRpt with a serial returns that serial's rows in Z order; with no argument it returns
    // all five.
    for (const auto& row : data_.ListSRpt(kSerial)) {
        statuses.push_back(row.ZNo + " " + row.Status);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"0001 Unsent", "0002 Send OK", "0003 Send OK",
                                                   "0004 Aes Key error"}));
    EXPECT_EQ(data_.GetSRpt("XYZ00000001", 2)->Status, "Unsent");
    EXPECT_EQ(data_.ListSRpt().size(), 5u);
}

TEST_F(DataModTest, EsdSetRows) {
    // A serial that is empty or only blanks is refused and no row is written.
    EXPECT_FALSE(data_.SaveEsd(test::Esd("")));
    EXPECT_FALSE(data_.SaveEsd(test::Esd("   ")));
    EXPECT_TRUE(TableRows(live(), "EsdSet").empty());

    const std::string key(64, 'A');
    auto tcp = test::Esd(kSerial);
    tcp.IpAddr = "127.0.0.1";
    tcp.aesKey = "  " + key + " \t";
    ASSERT_TRUE(data_.SaveEsd(tcp));
    auto usb = test::Esd("USB00000001");
    usb.kind = kEsdKindUsb;
    usb.usbDevName = "hid0";
    usb.flgSDManager = true;
    ASSERT_TRUE(data_.SaveEsd(usb));
    tcp.EsdName = "front desk";
    tcp.IpAddr = "127.0.0.2";
    tcp.IpPort = 6001;
    tcp.aesKey = key;
    // Saving an existing serial again updates its row in place, so the list still holds two
    // entries, and every changed field reads back.
    ASSERT_TRUE(data_.SaveEsd(tcp));
    const auto list = data_.ListEsd();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].EsdNo, kSerial);
    EXPECT_EQ(list[0].EsdName, "front desk");
    EXPECT_EQ(list[0].IpAddr, "127.0.0.2");
    EXPECT_EQ(list[0].IpPort, 6001);
    EXPECT_EQ(list[0].aesKey, key);
    EXPECT_TRUE(list[1].isUsb());
    // The USB row never set a port and reads back with the default.
    EXPECT_EQ(list[1].IpPort, kDefaultEsdPort);
    EXPECT_EQ(list[1].usbDevName, "hid0");
    EXPECT_TRUE(list[1].flgSDManager);

    EXPECT_TRUE(data_.RemoveEsd(kSerial));
    // The second removal finds nothing and returns false.
    EXPECT_FALSE(data_.RemoveEsd(kSerial));
    ASSERT_EQ(data_.ListEsd().size(), 1u);
}

TEST_F(DataModTest, ARowWrittenOutsideTheStationReadsWithTheDefaults) {
    // A row holding only EsdNo, with every other column NULL, reads back with the default port,
    // the TCP kind and the flag off.
    test::ExecSql(live(), "insert into EsdSet(EsdNo) values('ABC12345678')");
    const auto esd = data_.ListEsd().at(0);
    EXPECT_EQ(esd.IpPort, kDefaultEsdPort);
    EXPECT_EQ(esd.kind, kEsdKindTcp);
    EXPECT_FALSE(esd.flgSDManager);
}

// ---- table text files

TEST_F(DataModTest, ExportThenImportGivesTheSameRows) {
    // The rows cover a reason with a semicolon, a document name with a space, a NULL reason and a
    // fractional number, so the round trip must keep NULLs, spaces and number values alike.
    data_.AppendUnsigned("no reply", "Invoice0001.txt");
    data_.AppendUnsigned("ESD busy; try again", "Invoice 0002.txt");
    test::ExecSql(live(), "insert into UnsignList(unsignedNo, reason) values(3, NULL)");
    data_.AddSRpt(kSerial, "0001", "/abc/s1.txt");
    test::ExecSql(live(), "insert into SignList(signNo, signDate, dailySaleA) values(9, '240105', 12.5)");
    for (const char* table : {"UnsignList", "SRpt", "SignList"}) {
        SCOPED_TRACE(table);
        const auto file = station_.home() + table + ".txt";
        const auto before = test::TableTexts(live(), table);
        data_.ExportTable(table, file);
        test::ExecSql(live(), std::string("delete from ") + table);
        data_.ImportTable(table, file);
        EXPECT_EQ(test::TableTexts(live(), table), before);
    }
    const auto text = seal::test::TempDir::read(station_.home() + "UnsignList.txt");
    // The export starts with a header of the column names separated by tabs and ends the line with
    // a bare newline.
    EXPECT_TRUE(text.starts_with("unsignedNo\tdt\treason\tdocName\tcmdName\n")) << text;
}

// A missing import file leaves the table as it was and throws nothing.
TEST_F(DataModTest, ImportWithoutItsFileLeavesTheTable) {
    data_.AppendSignRecord(test::Signature("240105", "1012", "SIG1"), "a.txt");
    const auto before = TableRows(live(), "SignList");
    data_.ImportTable("SignList", station_.home() + "SignList.txt");
    EXPECT_EQ(TableRows(live(), "SignList"), before);
}

TEST_F(DataModTest, ImportCopiesFieldsByNameAndSkipsOthers) {
    data_.AppendUnsigned("old", "old.txt");
    // Header names are matched without regard to case, unknown columns are skipped, CRLF line ends
    // and a trailing blank line are accepted, and the import replaces the old rows. Columns absent
    // from the file become NULL.
    station_.temp().write("in.txt", "RECID\tdocName\tsomething\tUNSIGNEDNO\r\n7\tnew.txt\tx\t5\r\n\r\n");
    data_.ImportTable("UnsignList", station_.home() + "in.txt");
    EXPECT_EQ(TableRows(live(), "UnsignList"), std::vector<std::string>{"5|<null>|<null>|new.txt|<null>"});

    station_.temp().write("none.txt", "nothing\tknown\n1\t2\n");
    // A header with no known column throws, and the earlier row stays.
    EXPECT_THROW(data_.ImportTable("UnsignList", station_.home() + "none.txt"), std::runtime_error);
    EXPECT_EQ(TableRows(live(), "UnsignList").size(), 1u);
}

// A newline inside a value would break the line-per-row text, so the export throws, names the
// offending column and leaves no file.
TEST_F(DataModTest, AValueThatWouldBreakTheTextFormIsNotExported) {
    data_.AppendUnsigned("line one\nline two", "a.txt");
    const auto file = station_.home() + "UnsignList.txt";
    try {
        data_.ExportTable("UnsignList", file);
        FAIL() << "exported";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("reason"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(file));
}

// ---- S file

class SFileTest : public DataModTest {
protected:
    // Folder for Z 0003 of kSerial under the ABC tree: home/PDFs/ABC/<serial>/0003/.
    std::string zFolder() const { return station_.home() + "PDFs/ABC/" + kSerial + "/0003/"; }
    std::string abc() const { return station_.home() + "PDFs/ABC/"; }
    // The S file name joins the serial, "2401051800" and "0003_s.txt".
    std::string sFile() const { return zFolder() + kSerial + "2401051800" + "0003_s.txt"; }

    // Writes the E file for one daily number as serial + "240105" + "0003" + dailyNo + "_e.txt",
    // holding a single CRLF-ended line.
    void writeE(const char* dailyNo, const std::string& firstLine) const {
        fs::create_directories(zFolder());
        writeFileReplacing(zFolder() + kSerial + "240105" + "0003" + dailyNo + "_e.txt", firstLine + "\r\n");
    }

    static std::string eLine(const char* dailyNo, const char* sha1) {
        return seal::test::SampleELine(kSerial, "0003", dailyNo, sha1);
    }
};

// The third file's line repeats daily number 2, so it is left out. The S file holds one CRLF-ended
// line per daily number in file order, then the D line.
TEST_F(SFileTest, EachDailyNumberOnceThenTheDLine) {
    writeE("0001", eLine("1", "A"));
    writeE("0002", eLine("2", "B"));
    writeE("0003", eLine("2", "C"));  // the same daily number again
    const auto built = data_.BuildSFile(abc(), kSerial, "0003", "DLINE", sFile());
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(seal::test::TempDir::read(sFile()), eLine("1", "A") + "\r\n" + eLine("2", "B") + "\r\nDLINE\r\n");
}

// A first line that is not an E record, or an E record without a usable daily number, is dropped
// and logged with the file name.
TEST_F(SFileTest, AFirstLineThatIsNotAnERecordIsLeftOutAndLogged) {
    test::LogRecorder log;
    writeE("0001", eLine("1", "A"));
    writeE("0002", "not;an;e;record");
    writeE("0003", eLine("x", "C"));  // 23 fields, but no number to file it under
    const auto built = data_.BuildSFile(abc(), kSerial, "0003", "DLINE", sFile());
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(seal::test::TempDir::read(sFile()), eLine("1", "A") + "\r\nDLINE\r\n");
    EXPECT_TRUE(log.has("00030002_e.txt")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.has("00030003_e.txt")) << ::testing::PrintToString(log.lines());
}

TEST_F(SFileTest, AnUnreadableEFileFailsTheBuildAndWritesNothing) {
    writeE("0001", eLine("1", "A"));
    writeE("0002", eLine("2", "B"));
    const auto unreadable = zFolder() + kSerial + "24010500030002_e.txt";
    // The injected reader returns nullopt for the second E file, standing for a read that failed.
    const FileReader reader = [&](const fs::path& file) -> std::optional<std::string> {
        if (file == unreadable) {
            return std::nullopt;
        }
        return readFileBytes(file);
    };
    // One unreadable E file fails the whole build, puts that path in the error and writes no S
    // file.
    const auto built = BuildSFileFromEFiles(abc(), kSerial, "0003", "DLINE", sFile(), reader);
    EXPECT_FALSE(built.ok);
    EXPECT_NE(built.error.find(unreadable), std::string::npos) << built.error;
    EXPECT_FALSE(fs::exists(sFile()));
}

// An S file already present is kept as it was, and the build still reports success.
TEST_F(SFileTest, AnExistingSFileIsKept) {
    writeE("0001", eLine("1", "A"));
    fs::create_directories(zFolder());
    writeFileReplacing(sFile(), "filed before\r\n");
    EXPECT_TRUE(data_.BuildSFile(abc(), kSerial, "0003", "DLINE", sFile()).ok);
    EXPECT_EQ(seal::test::TempDir::read(sFile()), "filed before\r\n");
}

TEST_F(SFileTest, ADayWithoutEFilesGetsTheDLineAloneAndABadSerialNothing) {
    ASSERT_TRUE(data_.BuildSFile(abc(), kSerial, "0003", "DLINE", sFile()).ok);
    EXPECT_EQ(seal::test::TempDir::read(sFile()), "DLINE\r\n");
    // A serial containing "../" is refused before anything is written, even at a path outside the
    // PDFs tree.
    const auto refused = data_.BuildSFile(abc(), "../ABC", "0003", "DLINE", station_.home() + "s.txt");
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(fs::exists(station_.home() + "s.txt"));
}

}  // namespace
}  // namespace seal::station
