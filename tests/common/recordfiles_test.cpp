/*
 * Checks how document and day record files are named, placed, written, searched, validated and
 * gathered into S files. Names join an ESD serial, a date or date-time, a Z number and, for
 * documents, a daily number, with a suffix chosen by record kind. A part that could leave its
 * folder makes the builders return a value that tests false. RecordFilesTest gives each test a
 * temporary folder with the Z folder ABC12345678/0003/ beneath it. SFileTest adds a BuildSFile
 * call that collects its notices.
 */
#include "common/recordfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/erule.h"
#include "tests/support/sampleeline.h"
#include "tests/support/tempdir.h"
#include "tests/support/unreadablefile.h"

namespace seal {
namespace {

constexpr const char* kSerial = "ABC12345678";
// AsGiven takes the text as it stands; the refusal test shows the name builders doing the
// checking.
const EsdSerial kEsd = EsdSerial::AsGiven(kSerial);

std::string eLine(const char* daily, const char* sha1 = "SIG") { return test::SampleELine(kSerial, "0003", daily, sha1); }

// Paths are cut to file names so search results compare without the temporary folder.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    for (const auto& path : paths) {
        result.push_back(std::filesystem::path(path).filename().string());
    }
    return result;
}

TEST(RecordNamesTest, NamesAndFolders) {
    // Worked name: serial ABC12345678, date 240105, Z number 0003, daily number 0012, then _a.txt.
    EXPECT_EQ(DocumentFileName(RecordKind::A, kEsd, "240105", "0003", "0012"), "ABC1234567824010500030012_a.txt");
    EXPECT_EQ(DocumentFileName(RecordKind::B, kEsd, "240105", "0003", "0012"), "ABC1234567824010500030012_b.txt");
    EXPECT_EQ(DocumentFileName(RecordKind::E, kEsd, "240105", "0003", "0012"), "ABC1234567824010500030012_e.txt");
    // The daily number is used as given: "7" is not padded to four digits.
    EXPECT_EQ(DocumentFileName(RecordKind::E, kEsd, "240105", "0003", "7"), "ABC1234567824010500037_e.txt");
    EXPECT_EQ(DayFileName(RecordKind::C, kEsd, "2401052359", "0003"), "ABC1234567824010523590003_c.txt");
    EXPECT_EQ(DayFileName(RecordKind::D, kEsd, "2401052359", "0003"), "ABC1234567824010523590003_d.txt");
    EXPECT_EQ(DayFileName(RecordKind::S, kEsd, "2401052359", "0003"), "ABC1234567824010523590003_s.txt");
    // S is a day kind and A a document kind, so each builder refuses the other's kinds.
    EXPECT_FALSE(DocumentFileName(RecordKind::S, kEsd, "240105", "0003", "0001"));
    EXPECT_FALSE(DayFileName(RecordKind::A, kEsd, "2401052359", "0003"));

    EXPECT_EQ(FourDigits(3), "0003");
    // FourDigits pads to four digits but never shortens a longer number.
    EXPECT_EQ(FourDigits(12345), "12345");
    EXPECT_EQ(SerialFolder("/abc/", kEsd), "/abc/ABC12345678/");
    // A base without a trailing slash gets one, and every folder returned ends in a slash.
    EXPECT_EQ(ZFolder("/abc", kEsd, "0003"), "/abc/ABC12345678/0003/");
    EXPECT_EQ(ProblemZFolder("/abc/", kEsd, "PROBLEM", "0003"), "/abc/ABC12345678/PROBLEM/0003/");
}

TEST(RecordNamesTest, NamesFromOutsideThatWouldLeaveTheirFolderAreRefused) {
    // The cases cover parent and current folder names, the empty name, both kinds of path
    // separator, wildcards and a line break. Every part of a name is tested with each of them.
    for (const char* bad : {"..", ".", "", "../x", "a/b", "a\\b", "A*", "A?", "a\nb"}) {
        EXPECT_FALSE(SerialFolder("/abc/", EsdSerial::AsGiven(bad))) << bad;
        EXPECT_FALSE(ZFolder("/abc/", kEsd, bad)) << bad;
        EXPECT_FALSE(ZFolder("/abc/", EsdSerial::AsGiven(bad), "0003")) << bad;
        EXPECT_FALSE(ProblemZFolder("/abc/", kEsd, bad, "0003")) << bad;
        EXPECT_FALSE(DocumentFileName(RecordKind::A, EsdSerial::AsGiven(bad), "240105", "0003", "0001")) << bad;
        EXPECT_FALSE(DocumentFileName(RecordKind::A, kEsd, "240105", bad, "0001")) << bad;
        EXPECT_FALSE(DocumentFileName(RecordKind::A, kEsd, "240105", "0003", bad)) << bad;
        EXPECT_FALSE(DayFileName(RecordKind::C, kEsd, bad, "0003")) << bad;
        EXPECT_FALSE(SearchPattern(RecordSearch::DayE, EsdSerial::AsGiven(bad), "0003")) << bad;
        EXPECT_FALSE(SearchPattern(RecordSearch::BOfDocument, kEsd, "0003", bad)) << bad;
    }
}

class RecordFilesTest : public ::testing::Test {
protected:
    std::string zFolder() const { return dir.folder() + "ABC12345678/0003/"; }
    void file(const std::string& name, const std::string& bytes) const { dir.write("ABC12345678/0003/" + name, bytes); }
    std::string read(const std::string& name) const { return test::TempDir::read(zFolder() + name); }

    test::TempDir dir;
};

TEST_F(RecordFilesTest, DocumentRecordsAndTheirContents) {
    // The body is built with an explicit length so its NUL and CR reach the file.
    SignedDocument doc{kEsd, "240105", "0003", "0012", std::string("line 1\nline 2\0\r", 15),
                       "SIG1 0012 00000112 2401051200 ABC12345678", eLine("0012")};
    ASSERT_TRUE(WriteDocumentRecords(zFolder(), doc));
    EXPECT_EQ(read("ABC1234567824010500030012_a.txt"), doc.body);
    // The _b and _e files each hold their line followed by CR LF, while the _a file holds the body
    // unchanged.
    EXPECT_EQ(read("ABC1234567824010500030012_b.txt"), doc.signatureLine + "\r\n");
    EXPECT_EQ(read("ABC1234567824010500030012_e.txt"), eLine("0012") + "\r\n");

    // Signed again: the body on file stays, the signature and E record are renewed.
    SignedDocument again = doc;
    again.body = "other body";
    again.signatureLine = "SIG2 0012 00000112 2401051201 ABC12345678";
    again.eLine = eLine("0012", "SIG2");
    ASSERT_TRUE(WriteDocumentRecords(zFolder(), again));
    EXPECT_EQ(read("ABC1234567824010500030012_a.txt"), doc.body);
    EXPECT_EQ(read("ABC1234567824010500030012_b.txt"), again.signatureLine + "\r\n");
    EXPECT_EQ(read("ABC1234567824010500030012_e.txt"), again.eLine + "\r\n");

    EXPECT_EQ(BFileContent("SIG 1 2 3 S", "REFEED 1 2 3 S"), "SIG 1 2 3 S\r\nREFEED 1 2 3 S\r\n");

    SignedDocument escaping = doc;
    escaping.zno = "../0003";
    // A Z number holding .. is refused, so nothing is written outside the Z folder.
    EXPECT_FALSE(WriteDocumentRecords(zFolder(), escaping));
}

TEST_F(RecordFilesTest, ZRecordAndDayRecords) {
    // The status is read from the six hex digits after the slash, two per value, each written as
    // three decimal digits: 00020A gives 000 002 010.
    const auto z = ParseZRecord("ABC12345678;2401052359;0003;C LINE 1 2;D LINE 3 4;more/00020A\r\nsecond");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->serial, kSerial);
    EXPECT_EQ(z->zDateTime, "2401052359");
    EXPECT_EQ(z->zno, "0003");
    EXPECT_EQ(z->cLine, "C LINE 1 2");
    EXPECT_EQ(z->dLine, "D LINE 3 4");
    EXPECT_EQ(z->status, "000 002 010");
    EXPECT_FALSE(ParseZRecord("ABC;2401052359;0003;C;D"));           // no status
    EXPECT_FALSE(ParseZRecord("ABC;2401052359;0003;C/000000"));      // four fields
    EXPECT_FALSE(ParseZRecord("ABC;2401052359;0003;C;D/00G000"));    // not hexadecimal

    // The _c and _d names take the Z date-time from the record. Unlike the A body, a second call
    // replaces the D record.
    ASSERT_TRUE(WriteDayRecords(zFolder(), kEsd, *z));
    EXPECT_EQ(read("ABC1234567824010523590003_c.txt"), "C LINE 1 2\r\n");
    EXPECT_EQ(read("ABC1234567824010523590003_d.txt"), "D LINE 3 4\r\n");
    ZRecord rebuilt = *z;
    rebuilt.dLine = "D LINE 5 6";
    ASSERT_TRUE(WriteDayRecords(zFolder(), kEsd, rebuilt));
    EXPECT_EQ(read("ABC1234567824010523590003_d.txt"), "D LINE 5 6\r\n");
}

// The backup mirrors the record's path below abc/ under backup/. Writing the same bytes again
// counts as success, but different bytes are refused and the first copy stays.
TEST_F(RecordFilesTest, BackupCopiesAreNeverReplaced) {
    const std::string abc = dir.folder() + "abc/";
    const std::string backup = dir.folder() + "backup/";
    const auto record = dir.write("abc/ABC12345678/0003/x_b.txt", "first");
    ASSERT_TRUE(CopyToBackup(record.string(), abc, backup));
    EXPECT_EQ(test::TempDir::read(backup + "ABC12345678/0003/x_b.txt"), "first");
    EXPECT_TRUE(CopyToBackup(record.string(), abc, backup)) << "the same bytes are backed up already";
    dir.write("abc/ABC12345678/0003/x_b.txt", "second");
    EXPECT_FALSE(CopyToBackup(record.string(), abc, backup));
    EXPECT_EQ(test::TempDir::read(backup + "ABC12345678/0003/x_b.txt"), "first");
    const auto outside = dir.write("elsewhere/x_b.txt", "x");
    EXPECT_FALSE(CopyToBackup(outside.string(), abc, backup));
    // A path that climbs out of abc/ through .. is refused like one that starts outside it.
    EXPECT_FALSE(CopyToBackup(abc + "ABC12345678/../../elsewhere/x_b.txt", abc, backup));
}

TEST_F(RecordFilesTest, SearchesCountOnlyFiledRecords) {
    // One fiscal day across midnight: two dates, one Z folder.
    file("ABC1234567824010500030001_b.txt", "b");
    file("ABC1234567824010500030001_e.txt", "e");
    file("ABC1234567824010600030002_e.txt", "e");
    file("ABC1234567824010600030003_e.txt", "");                 // empty
    file(".ABC1234567824010600030004_e.txt", "e");               // hidden
    std::filesystem::create_directories(zFolder() + "ABC1234567824010600030005_e.txt");  // a folder
    std::filesystem::create_symlink(zFolder() + "ABC1234567824010500030001_e.txt",
                                    zFolder() + "ABC1234567824010600030006_e.txt");     // not a regular file
    file("XYZ1234567824010600030007_e.txt", "e");                // another ESD
    file("ABC1234567824010623590003_c.txt", "c");
    file("ABC1234567824010623590003_s.txt", "s");
    file("ABC12345678XXXX0003_s.txt", "s");                      // not ten characters before the Z

    // S accepts the name with XXXX before the Z number, but SUpload needs the ten-character
    // date-time. EOfDocument 0003 finds nothing because its only file is empty. The hidden file,
    // folder, symlink and other serial never count.
    struct Case {
        RecordSearch search;
        const char* daily;
        std::vector<std::string> found;
    } cases[] = {
        {RecordSearch::DayE, "", {"ABC1234567824010500030001_e.txt", "ABC1234567824010600030002_e.txt"}},
        {RecordSearch::EOfDocument, "0002", {"ABC1234567824010600030002_e.txt"}},
        {RecordSearch::EOfDocument, "0003", {}},
        {RecordSearch::BOfDocument, "0001", {"ABC1234567824010500030001_b.txt"}},
        {RecordSearch::C, "", {"ABC1234567824010623590003_c.txt"}},
        {RecordSearch::D, "", {}},
        {RecordSearch::S, "", {"ABC1234567824010623590003_s.txt", "ABC12345678XXXX0003_s.txt"}},
        {RecordSearch::SUpload, "", {"ABC1234567824010623590003_s.txt"}},
    };
    for (const auto& c : cases) {
        // The expected lists are in ascending name order, and the vector comparison requires that
        // order.
        EXPECT_EQ(names(FindRecordFiles(zFolder(), c.search, kEsd, "0003", c.daily)), c.found)
            << static_cast<int>(c.search) << " " << c.daily;
    }
}

// Each B line must split on single blanks into exactly five non-empty pieces; a doubled blank or a
// leading blank yields an empty piece.
TEST_F(RecordFilesTest, ValidityOfBAndEFiles) {
    struct Case {
        const char* content;
        bool valid;
    } bCases[] = {
        {"SIG 0001 00000001 2401051200 ABC12345678\r\n", true},
        {"SIG 0001 00000001 2401051200 ABC12345678\r\nREFEED 0001 00000002 2401051300 ABC12345678\r\n", true},
        {"SIG 0001 00000001 2401051200\r\n", false},
        {"SIG 0001 00000001 2401051200 ABC12345678 extra\r\n", false},
        {"SIG  0001 00000001 2401051200 ABC12345678\r\n", false},  // two blanks make an empty piece: six
        {" 0001 00000001 2401051200 ABC12345678\r\n", false},  // empty signature
    };
    for (const auto& c : bCases) {
        file("t_b.txt", c.content);
        EXPECT_EQ(IsValidBFile(zFolder() + "t_b.txt"), c.valid) << c.content;
    }
    // An E record needs exactly 23 pieces separated by ';'.
    const std::string fields22 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22";
    struct ECase {
        std::string content;
        bool valid;
    } eCases[] = {
        {fields22 + ";23\r\n", true},
        {fields22 + "\r\n", false},
        {fields22 + ";23;24\r\n", false},
        {fields22 + ";23;\r\n", true},  // the empty piece after a last ";" is no piece
    };
    for (const auto& c : eCases) {
        file("t_e.txt", c.content);
        EXPECT_EQ(IsValidEFile(zFolder() + "t_e.txt"), c.valid) << c.content;
    }
    EXPECT_FALSE(IsValidBFile(zFolder() + "missing_b.txt"));

    // The first match decides.
    file("ABC1234567824010500030001_b.txt", "bad\r\n");
    file("ABC1234567824010600030001_b.txt", "SIG 0001 00000001 2401060001 ABC12345678\r\n");
    file("ABC1234567824010500030001_e.txt", eLine("0001") + "\r\n");
    // The _b file dated 240105 is found first, so its bad content makes the answer false although
    // a valid one follows.
    EXPECT_FALSE(HasValidBFile(zFolder(), kEsd, "0003", "0001"));
    EXPECT_TRUE(HasValidEFile(zFolder(), kEsd, "0003", "0001"));
    EXPECT_FALSE(HasValidEFile(zFolder(), kEsd, "0003", "0002"));
}

// A day counts as complete only with _c, _d and a non-empty _s file for that Z number; Z number
// 0004 has none.
TEST_F(RecordFilesTest, DayCompleteWithCDAndS) {
    file("ABC1234567824010623590003_c.txt", "c\r\n");
    file("ABC1234567824010623590003_d.txt", "d\r\n");
    EXPECT_FALSE(DayZFilesComplete(zFolder(), kEsd, "0003"));
    file("ABC1234567824010623590003_s.txt", "");
    EXPECT_FALSE(DayZFilesComplete(zFolder(), kEsd, "0003"));
    file("ABC1234567824010623590003_s.txt", "d\r\n");
    EXPECT_TRUE(DayZFilesComplete(zFolder(), kEsd, "0003"));
    EXPECT_FALSE(DayZFilesComplete(zFolder(), kEsd, "0004"));
}

class SFileTest : public RecordFilesTest {
protected:
    std::string sPath() const { return zFolder() + "ABC1234567824010623590003_s.txt"; }
    bool build() {
        // The lambda records each notice, so tests can check which files were reported.
        return BuildSFile(zFolder(), kEsd, "0003", kDLine, sPath(),
                          [this](const std::string& message) { notices.push_back(message); });
    }
    static constexpr const char* kDLine = "D;LINE;OF;THE;DAY";
    std::vector<std::string> notices;
};

// Each daily number adds the first line of its first listed E file; daily numbers are compared as
// integers, so "2" repeats 0002 and is skipped. A missing line end is added, the empty file is
// skipped, and the D line comes last.
TEST_F(SFileTest, FirstLineOfEachDailyNumberThenTheDLine) {
    file("ABC1234567824010500030001_e.txt", eLine("0001") + "\r\nnot the first line\r\n");
    file("ABC1234567824010500030002_e.txt", eLine("0002", "FIRST") + "\r\n");
    file("ABC1234567824010600030002_e.txt", eLine("2", "SECOND") + "\r\n");  // same daily number, later in the listing
    file("ABC1234567824010600030003_e.txt", eLine("0003"));                   // no line end
    file("ABC1234567824010600030004_e.txt", "");                              // empty: not a record
    ASSERT_TRUE(build());
    EXPECT_EQ(test::TempDir::read(sPath()), eLine("0001") + "\r\n" + eLine("0002", "FIRST") + "\r\n" +
                                                eLine("0003") + "\r\n" + kDLine + "\r\n");
    EXPECT_TRUE(notices.empty());
}

TEST_F(SFileTest, AnExistingSFileIsKept) {
    file("ABC1234567824010623590003_s.txt", "filed before\r\n");
    file("ABC1234567824010500030001_e.txt", eLine("0001") + "\r\n");
    // An existing S file counts as success and is not rewritten.
    EXPECT_TRUE(build());
    EXPECT_EQ(test::TempDir::read(sPath()), "filed before\r\n");
}

TEST_F(SFileTest, ADayWithoutERecordsHoldsTheDLineAlone) {
    EXPECT_TRUE(build());
    EXPECT_EQ(test::TempDir::read(sPath()), std::string(kDLine) + "\r\n");

    test::TempDir other;
    other.write("ABC12345678/0003/ABC1234567824010500030001_e.txt", "");
    const std::string folder = other.folder() + "ABC12345678/0003/";
    // This call passes no notice callback; an empty E file still leaves just the D line.
    ASSERT_TRUE(BuildSFile(folder, kEsd, "0003", kDLine, folder + "S_s.txt"));
    EXPECT_EQ(test::TempDir::read(folder + "S_s.txt"), std::string(kDLine) + "\r\n");
}

TEST_F(SFileTest, ALineThatIsNoERecordIsToldAndLeftOut) {
    file("ABC1234567824010500030001_e.txt", "1;2;3\r\n");
    file("ABC1234567824010500030002_e.txt", eLine("0002") + "\r\n");
    file("ABC1234567824010500030003_e.txt", eLine("x3") + "\r\n");  // daily number not an integer
    ASSERT_TRUE(build());
    EXPECT_EQ(test::TempDir::read(sPath()), eLine("0002") + "\r\n" + kDLine + "\r\n");
    // Each notice is the file's path, a comma and a number, and the line it names is left out of
    // the S file.
    EXPECT_EQ(notices, (std::vector<std::string>{zFolder() + "ABC1234567824010500030001_e.txt,0",
                                                 zFolder() + "ABC1234567824010500030003_e.txt,2"}));
}

// A summary without one of the day's documents would be uploaded and, as S
// files are never replaced, stay short: the build fails and writes nothing,
// and the next build, once the file can be read, holds the whole day.
TEST_F(SFileTest, AnEFileThatCannotBeReadFailsTheBuildUntilItCanBe) {
    const std::string unreadable = "ABC1234567824010500030002_e.txt";
    file("ABC1234567824010500030001_e.txt", eLine("0001") + "\r\n");
    file(unreadable, eLine("0002") + "\r\n");
    file("ABC1234567824010500030003_e.txt", eLine("0003") + "\r\n");
    {
        // Read access is denied only while denied is in scope. The failed build writes no S file,
        // and once access is back the next build holds all three records.
        const test::UnreadableFile denied(zFolder() + unreadable);
        EXPECT_FALSE(build());
    }
    EXPECT_FALSE(std::filesystem::exists(sPath()));
    EXPECT_EQ(notices, std::vector<std::string>{zFolder() + unreadable + ",1"});

    ASSERT_TRUE(build());
    EXPECT_EQ(test::TempDir::read(sPath()), eLine("0001") + "\r\n" + eLine("0002") + "\r\n" + eLine("0003") +
                                                "\r\n" + kDLine + "\r\n");
}

TEST_F(SFileTest, UnsafeNamesBuildNothing) {
    // An unsafe serial or Z number makes the build fail before any S file is written.
    EXPECT_FALSE(BuildSFile(zFolder(), EsdSerial::AsGiven("../ABC"), "0003", kDLine, sPath()));
    EXPECT_FALSE(BuildSFile(zFolder(), kEsd, "*", kDLine, sPath()));
    EXPECT_FALSE(std::filesystem::exists(sPath()));
}

}  // namespace
}  // namespace seal
