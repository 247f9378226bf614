// Document signing through the exports: GetSign against a scripted ESD (what
// goes on the wire), GetSignEx against the simulator (the cut, the check, the
// busy retries, the filing into both record trees and the test mode).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/protocol.h"
#include "platform/datetime.h"
#include "sealapi/sealapi.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/sealapi/sealapitestkit.h"
#include "tests/support/textsplit.h"
#include "tests/support/manualclock.h"
#include "tools/esdsim/device.h"

namespace seal::test {
namespace {

using namespace std::chrono_literals;

// Strips only leading and trailing spaces, not tabs or line ends; an empty or all-space text gives
// an empty string, and in that case last is npos as well. For example, "  NO SIGNING TODAY  "
// gives "NO SIGNING TODAY".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The library's temporary folder (TMPDIR) set to a folder of the test's.
struct TemporaryFolder {
    // Creates the folder and its parents first, so the library can write there at once; overwrite
    // flag 1 replaces any TMPDIR the process already had.
    explicit TemporaryFolder(std::string folder) : path(std::move(folder)) {
        std::filesystem::create_directories(path);
        // The earlier value is copied into saved before setenv changes the variable, so it can be
        // restored once the test ends.
        if (const char* old = std::getenv("TMPDIR")) {
            saved = old;
        }
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    // Puts TMPDIR back as it was, so later tests do not write into a folder that TempDir may
    // already have removed.
    ~TemporaryFolder() {
        // An empty saved means TMPDIR was unset before; it is unset again rather than left
        // pointing at the test's folder.
        if (saved) {
            ::setenv("TMPDIR", saved->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // Copying is refused because each copy's destructor would restore TMPDIR again.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder TMPDIR points at while the object lives; the test checks it is empty after each
    // call.
    std::string path;
    // TMPDIR's value before construction, or nothing when it was unset.
    std::optional<std::string> saved;
};

// The bytes a document body keeps on its way to the ESD.
bool keptInBody(unsigned byte) {
    // Kept: 0, tab, LF, FF, CR, 32..126, 128, 161..172 and 174..254. Every other byte is expected
    // to vanish from the filed A body, among them 1, 27, 29 (the 0x1D separator), 127, 129..160,
    // 173 and 255.
    return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || (byte >= 32 && byte <= 126) ||
           byte == 128 || (byte >= 161 && byte <= 172) || (byte >= 174 && byte <= 254);
}

// Fixture for GetSignEx against the simulator; each test starts its own ESD in the constructor, so
// signature counts begin at zero.
class SigningTest : public SealapiTest {
protected:
    SigningTest() { startEsd(); }

    // Writes the document and signs it with GetSignEx.
    int signEx(const std::string& bytes, const char* separatorHex = "1D", char* output = nullptr) {
        // The document always goes to the same path, so each call overwrites the previous case's
        // file. scratch takes the output when the caller does not look at it.
        dir.write("invoice.txt", bytes);
        char scratch[SEALAPI_SIGN_BUFFER] = {};
        return GetSignEx(serial.c_str(), document.c_str(), separatorHex, 0, output != nullptr ? output : scratch);
    }

    // root must end in a slash, as abc and backup do. For example, abc with zno "0001" gives abc +
    // serial + "/0001/".
    std::string zFolder(const std::string& root, const std::string& zno = "0001") const {
        return root + serial + "/" + zno + "/";
    }
    // Always under Z folder 0001 with kStationDate; only the daily number and the suffix
    // ("_a.txt", "_b.txt", "_e.txt") vary.
    std::string record(const std::string& root, const std::string& daily, const char* suffix) const {
        return zFolder(root) + RecordStem(serial, kStationDate, "0001", daily) + suffix;
    }
    // Removes only this serial's subtree in both roots, so each loop case starts with empty record
    // trees while the roots stay usable.
    void removeRecords() {
        std::filesystem::remove_all(abc + serial);
        std::filesystem::remove_all(backup + serial);
    }

    // Files of the home outside the record trees, the ESD's state and the
    // GetSign helper's files: the document and anything left beside it.
    std::vector<std::string> besideTheDocument() const {
        // Paths from FilesBelow are relative to the home, so the prefixes "abc/" and "backup/"
        // drop the record trees. Whatever is left shows whether a part file was left beside the
        // document.
        std::vector<std::string> files;
        for (const auto& file : FilesBelow(dir.path())) {
            if (!file.starts_with("abc/") && !file.starts_with("backup/") && file != "esd.state" &&
                !file.starts_with("sign_")) {
                files.push_back(file);
            }
        }
        return files;
    }

    // eData holds 17 fields: the "16 fields" cut drops its last ';' field to get one too few.
    const std::string document = path("invoice.txt");
    const std::string eData = Joined(EDataPieces());
};

// ---------------------------------------------------------------------------
// GetSign: what the frame puts on the wire and hands back

class GetSignOnTheWire : public SealapiTest {
protected:
    GetSignOnTheWire() {
        // GetSign takes the body and the E data as two separate files; GetSignEx instead cuts them
        // out of one document.
        dir.write("doc_a.txt", kBody);
        dir.write("doc_e.txt", "123456789;AB-12345;;;;;;;173;A;1;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0");
    }

    // One GetSign against an ESD that answers as scripted; the frames it got.
    std::vector<std::string> sign(std::vector<ScriptedEsd::Step> steps, std::int32_t flag, int expected,
                                  std::string& output) {
        // Each call gets a fresh clock and scripted ESD, and registerTcp points the serial at that
        // ESD's port, so frames from earlier calls never mix in.
        ManualClock scriptClock;
        ScriptedEsd esd(scriptClock, std::move(steps));
        registerTcp(serial, esd.port());
        char buffer[SEALAPI_SIGN_BUFFER] = {};
        // The serial is passed with two leading spaces; the first frame must still carry it
        // trimmed. EXPECT rather than ASSERT lets the frames be returned and checked even when the
        // code differs.
        EXPECT_EQ(GetSign(("  " + serial).c_str(), path("doc_a.txt").c_str(), path("doc_e.txt").c_str(), flag, buffer),
                  expected);
        output = buffer;
        return esd.received();
    }

    // Three replies: rcContinue to the command, the signature once kBody.size() bytes of body have
    // arrived, then endCode. Passing rcError as endCode makes the end go unacknowledged.
    std::vector<ScriptedEsd::Step> signing(int endCode = rcDone) const {
        return {ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(kBody.size(), ScriptedEsd::reply(rcSignature, kSignature)),
                ScriptedEsd::reply(static_cast<std::uint8_t>(endCode))};
    }

    const std::string kBody = "RECEIPT 1\r\nTOTAL 12.40\r\n";
    const std::string kSignature = "SIG 0001 000000001 2403091015 " + serial + "/E;LINE/000000";
};

TEST_F(GetSignOnTheWire, OnlyTheLowByteOfTheFlagIsTheMode) {
    // The signing command: head (10 bytes), size 4, serial 11, mode byte ('0' for true).
    constexpr std::size_t kModeAt = 10 + 4 + 11;
    // Only the low byte decides the mode: 0x100 and 0x7FFFFF00 have low byte 0 and give '1', like
    // 0. 0x101 and -1 (low byte 0xFF) are nonzero and give '0', like 1.
    const std::vector<std::pair<std::int32_t, char>> flags = {
        {0, '1'}, {1, '0'}, {0x100, '1'}, {0x101, '0'}, {-1, '0'}, {0x7FFFFF00, '1'},
    };
    for (const auto& [flag, mode] : flags) {
        SCOPED_TRACE(flag);
        std::string output;
        const auto frames = sign(signing(), flag, 0, output);
        // One frame per script step: the command, the body and the end.
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].substr(14, 11), serial);  // the registered serial, trimmed
        EXPECT_EQ(frames[0][kModeAt], mode);
        EXPECT_EQ(frames[1], kBody);
        EXPECT_EQ(output, kSignature);
    }
}

// A caller must check the code: with -3 the output still holds the full signature.
TEST_F(GetSignOnTheWire, UnacknowledgedEndGivesMinusThreeWithTheSignature) {
    std::string output;
    sign(signing(rcError), 0, -3, output);
    EXPECT_EQ(output, kSignature);
}

// ---------------------------------------------------------------------------
// GetSignEx: signing and filing

TEST_F(SigningTest, FilesABAndEInBothTreesWithControlBytesRemovedFromTheBody) {
    // All 256 byte values go into the body, 0x1D among them. Only the 0x1D added after the body
    // cuts, because it is the last one, so the earlier one stays in the body and is then dropped
    // as a removed byte.
    std::string body = "INVOICE 15\r\n";
    for (unsigned byte = 0; byte < 256; ++byte) {
        body.push_back(static_cast<char>(byte));  // the separator among them: the last one counts
    }
    body += "\r\nTOTAL 12.40\r\n";
    std::string expectedA;
    std::copy_if(body.begin(), body.end(), std::back_inserter(expectedA),
                 [](char c) { return keptInBody(static_cast<unsigned char>(c)); });

    char output[SEALAPI_SIGN_BUFFER] = {};
    // The output splits at '/' into three parts: part 0 is filed as _b and part 1 as _e, each with
    // CRLF added. The E part comes back with 23 fields, and the serial appears at index 2.
    ASSERT_EQ(signEx(body + "\x1D" + eData, "1D", output), 0) << output;
    const auto parts = SplitAll(output, '/');
    ASSERT_EQ(parts.size(), 3u) << output;
    const auto fields = SplitAll(parts[1], ';');
    ASSERT_EQ(fields.size(), 23u);
    EXPECT_EQ(fields[0], "123456789");
    EXPECT_EQ(fields[1], "AB-12345");
    EXPECT_EQ(fields[2], serial);
    EXPECT_EQ(fields[8], "173");
    EXPECT_EQ(fields[10], "15");
    EXPECT_EQ(fields[20], "12.40");

    // Both trees must hold exactly the same three files, under serial/0001 with daily number 0001,
    // because this is the ESD's first signature.
    for (const auto& root : {abc, backup}) {
        SCOPED_TRACE(root);
        const std::string stem = RecordStem(serial, kStationDate, "0001", "0001");
        const std::string z = serial + "/0001/";
        EXPECT_EQ(FilesBelow(root), (std::vector<std::string>{z + stem + "_a.txt", z + stem + "_b.txt", z + stem + "_e.txt"}));
        EXPECT_EQ(TempDir::read(record(root, "0001", "_a.txt")), expectedA);
        EXPECT_EQ(TempDir::read(record(root, "0001", "_b.txt")), parts[0] + "\r\n");
        EXPECT_EQ(TempDir::read(record(root, "0001", "_e.txt")), parts[1] + "\r\n");
    }
    // No part file may remain beside the document after a successful call.
    EXPECT_EQ(besideTheDocument(), std::vector<std::string>{"invoice.txt"});
}

TEST_F(SigningTest, DocumentIsCutAtTheLastSeparator) {
    struct Cut {
        const char* name;
        std::string document;
        const char* separatorHex;
        int code;
        std::string filedA;  // when signed
    };
    // The hex text is read in byte pairs, case-insensitively, so "7e7E" is "~~". The last "~~"
    // cuts, which files "PART1~~PART2". A trailing single digit is dropped, so "1D0" acts as "1D".
    // A missing separator, a separator at byte 0 or empty hex gives 7, too few fields gives 6, and
    // a non-hex digit gives -1.
    const std::vector<Cut> cuts = {
        {"the last of two separators", "PART1~~PART2~~" + eData, "7e7E", 0, "PART1~~PART2"},
        {"an odd last digit is ignored", "BODY\x1D" + eData, "1D0", 0, "BODY"},
        {"fields after the 17th are ignored", "BODY\x1D" + eData + ";EXTRA;MORE", "1D", 0, "BODY"},
        {"no separator", "BODY;" + eData, "1D", 7, ""},
        {"separator at the first byte", "\x1D" + eData, "1D", 7, ""},
        {"16 fields", "BODY\x1D" + eData.substr(0, eData.rfind(';')), "1D", 6, ""},
        {"empty separator text", "BODY\x1D" + eData, "", 7, ""},
        {"separator text that is not hexadecimal", "BODY\x1D" + eData, "1G", -1, ""},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        removeRecords();
        // The ESD's signature count must rise by exactly one on success and stay put on any
        // failure code.
        const long long before = esdSignatures();
        EXPECT_EQ(signEx(cut.document, cut.separatorHex), cut.code);
        EXPECT_EQ(esdSignatures(), before + (cut.code == 0 ? 1 : 0));
        if (cut.code == 0) {
            // Records are removed per case but the ESD keeps counting, so the daily number equals
            // its signature count. The "000" prefix fits the one-digit counts of the three signed
            // cases, 1 to 3.
            const std::string daily = "000" + std::to_string(esdSignatures());
            EXPECT_EQ(TempDir::read(record(abc, daily, "_a.txt")), cut.filedA);
        } else {
            EXPECT_TRUE(FilesBelow(abc).empty());
            EXPECT_TRUE(FilesBelow(backup).empty());
        }
        EXPECT_EQ(besideTheDocument(), std::vector<std::string>{"invoice.txt"});
    }
}

TEST_F(SigningTest, EDataFailingTheCheckGivesTheCheckCodeAndReachesNoEsd) {
    struct Check {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
        int code;
        const char* uncheck = "";
    };
    // Check codes: 1 VAT without net, 2 customer tax number, 3 issuer tax number, 4 total, 5
    // document type. pieces[3] is the type, 173 in eData, so an uncheck list holding 173 lets the
    // four-digit customer number pass with 0. "1O.00" (letter O) gives -1 rather than a check
    // code.
    const std::vector<Check> checks = {
        {"VAT without a net amount", [](auto& p) { p[6] = "0.00", p[15] = "2.40"; }, 1},
        {"customer tax number of four digits", [](auto& p) { p[1] = "AB-1234"; }, 2},
        {"issuer tax number of eight digits", [](auto& p) { p[0] = "12345678"; }, 3},
        {"issuer tax number with a letter", [](auto& p) { p[0] = "12345678X"; }, 3},
        {"total that does not add up", [](auto& p) { p[15] = "12.41"; }, 4},
        {"unknown document type", [](auto& p) { p[3] = "999"; }, 5},
        {"document type that is no code", [](auto& p) { p[3] = "17A"; }, 5},
        {"customer tax number of a type on the uncheck list", [](auto& p) { p[1] = "AB-1234"; }, 0, "215,173"},
        // Nothing was signed: the caller must not read it as done.
        {"amount that is not a number", [](auto& p) { p[7] = "1O.00"; }, -1},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        // Set on every case, to "" for most, so the uncheck list of one case never carries into
        // the next.
        SetUncheckCustomerTIN(check.uncheck);
        auto pieces = EDataPieces();
        check.change(pieces);
        removeRecords();
        const long long before = esdSignatures();
        EXPECT_EQ(signEx("BODY\x1D" + Joined(pieces)), check.code);
        EXPECT_EQ(esdSignatures(), before + (check.code == 0 ? 1 : 0));
        // Success files exactly the three parts into abc; any check failure files none.
        EXPECT_EQ(FilesBelow(abc).size(), check.code == 0 ? 3u : 0u);
        EXPECT_EQ(besideTheDocument(), std::vector<std::string>{"invoice.txt"});
    }
}

TEST_F(SigningTest, BusyIsTriedFiveTimesThreeSecondsApart) {
    // With busy 4, four busy answers are followed by success on the fifth try. With busy 5, all
    // five tries are busy and the call gives -2. Both cases pause four times for 3 s, 12 s in all,
    // because no pause follows the fifth answer.
    for (const int busy : {4, 5}) {
        SCOPED_TRACE(busy);
        removeRecords();
        sim->setBusy(busy, esdsim::kSign);
        // Only the fixture clock's sleeps count, so the waits are measured exactly and take no
        // real time.
        const auto slept = clock.slept();
        char output[SEALAPI_SIGN_BUFFER] = {};
        const int result = signEx("BODY\x1D" + eData, "1D", output);
        EXPECT_GE(clock.slept() - slept, 12s);
        EXPECT_LT(clock.slept() - slept, 15s);  // no pause after the last answer
        if (busy == 4) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(FilesBelow(abc).size(), 3u);
        } else {
            EXPECT_EQ(result, -2);
            EXPECT_NE(std::string(output).find("busy"), std::string::npos) << output;
            EXPECT_TRUE(FilesBelow(abc).empty());
        }
    }
}

TEST_F(SigningTest, RefusalLeavesTheEsdTextAndFilesNothing) {
    // A refusal of either the sign command or the document body gives -2 with the ESD's text in
    // the output. The text may be padded with spaces, hence trimmed.
    for (const std::uint32_t command : {std::uint32_t{esdsim::kSign}, esdsim::kDocumentBody}) {
        SCOPED_TRACE(command);
        sim->setRefusal("NO SIGNING TODAY", 1, command);
        char output[SEALAPI_SIGN_BUFFER] = {};
        EXPECT_EQ(signEx("BODY\x1D" + eData, "1D", output), -2);
        EXPECT_EQ(trimmed(output), "NO SIGNING TODAY");
        EXPECT_TRUE(FilesBelow(abc).empty());
        EXPECT_TRUE(FilesBelow(backup).empty());
    }
}

TEST_F(SigningTest, RecordFoldersNotUsableGiveMinusNinetyEightBeforeAnything) {
    const std::string missing = dir.folder() + "missing/";
    const std::vector<std::pair<std::string, std::string>> folders = {
        {abc, ""}, {"", backup}, {abc, missing}, {missing, backup},
    };
    // An empty or missing record or copy folder gives -98 before the ESD is asked, and the missing
    // folder is not created.
    for (const auto& [record, copy] : folders) {
        SCOPED_TRACE(record + " | " + copy);
        SetSignParam(record.c_str(), copy.c_str(), "");
        EXPECT_EQ(signEx("BODY\x1D" + eData), -98);
        EXPECT_EQ(esdSignatures(), 0);
        EXPECT_FALSE(std::filesystem::exists(missing));
        EXPECT_EQ(besideTheDocument(), std::vector<std::string>{"invoice.txt"});
    }
}

TEST_F(SigningTest, RepeatedSigningKeepsTheAFileAndReplacesBAndE) {
    const std::string stemA = record(abc, "0001", "_a.txt");
    // record() gives a full path; cutting off dir.folder() makes it relative for dir.write.
    dir.write(stemA.substr(dir.folder().size()), "OLD BODY");
    dir.write(record(abc, "0001", "_b.txt").substr(dir.folder().size()), "OLD B\r\n");
    dir.write(record(abc, "0001", "_e.txt").substr(dir.folder().size()), "OLD E\r\n");

    char output[SEALAPI_SIGN_BUFFER] = {};
    ASSERT_EQ(signEx("NEW BODY\x1D" + eData, "1D", output), 0) << output;
    const auto parts = SplitAll(output, '/');
    ASSERT_EQ(parts.size(), 3u);
    // An existing A file is kept as it was while B and E are replaced. The backup tree had no
    // files, so it receives the new body.
    EXPECT_EQ(TempDir::read(stemA), "OLD BODY");
    EXPECT_EQ(TempDir::read(record(abc, "0001", "_b.txt")), parts[0] + "\r\n");
    EXPECT_EQ(TempDir::read(record(abc, "0001", "_e.txt")), parts[1] + "\r\n");
    EXPECT_EQ(TempDir::read(record(backup, "0001", "_a.txt")), "NEW BODY");
}

TEST_F(SigningTest, BodyOfOnlyRemovedBytesIsNotSigned) {
    // Also when files named like the parts of an older scheme lie beside the
    // document: they are the caller's, neither signed nor removed.
    for (const bool besideFiles : {false, true}) {
        SCOPED_TRACE(besideFiles ? "with files named like parts beside it" : "clean");
        std::vector<std::string> beside = {"invoice.txt"};
        if (besideFiles) {
            dir.write("invoice.txt_a.txt", "AN OLDER DOCUMENT");
            dir.write("invoice.txt_e.txt", "OLD E");
            beside = {"invoice.txt", "invoice.txt_a.txt", "invoice.txt_e.txt"};
        }
        // All five bytes fall outside keptInBody, so the body left to sign is empty and the call
        // gives -1 without reaching the ESD.
        EXPECT_EQ(signEx(std::string("\x01\x02\x1B\x7F\xFF") + "\x1D" + eData), -1);
        EXPECT_EQ(esdSignatures(), 0);
        EXPECT_TRUE(FilesBelow(abc).empty());
        EXPECT_EQ(besideTheDocument(), beside);
    }
}

// The parts the ESD is given are the call's own files in the library's
// temporary folder. A caller's files beside the document that are named like
// the parts ("doc.txt_a.txt") are neither replaced nor removed, however the
// call ends, and no part outlives the call.
TEST_F(SigningTest, CallersFilesBesideTheDocumentAreLeftAlone) {
    // TMPDIR points into the test's own tmp folder, so the emptiness check at the end of each case
    // sees every part the call created.
    const TemporaryFolder tmp(dir.folder() + "tmp/");
    auto unknownType = EDataPieces();
    unknownType[3] = "999";
    struct Case {
        const char* name;
        std::string serial;
        std::string document;
        int result;
    };
    // Four ends are covered: signed (0), unregistered serial (-99), a space instead of 0x1D (7)
    // and an unknown type (5). None of them may touch the caller's look-alike files.
    const std::vector<Case> cases = {
        {"signed", serial, "BODY\x1D" + eData, 0},
        {"unregistered serial", "ER999999999", "BODY\x1D" + eData, -99},
        {"no separator", serial, "BODY " + eData, 7},
        {"E data failing the check", serial, "BODY\x1D" + Joined(unknownType), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("invoice.txt", c.document);
        dir.write("invoice.txt_a.txt", "THE CALLER'S A");
        dir.write("invoice.txt_e.txt", "THE CALLER'S E");
        char output[SEALAPI_SIGN_BUFFER] = {};
        // GetSignEx is called directly because the serial changes per case, which signEx does not
        // allow.
        EXPECT_EQ(GetSignEx(c.serial.c_str(), document.c_str(), "1D", 0, output), c.result) << output;
        EXPECT_EQ(TempDir::read(path("invoice.txt_a.txt")), "THE CALLER'S A");
        EXPECT_EQ(TempDir::read(path("invoice.txt_e.txt")), "THE CALLER'S E");
        EXPECT_EQ(besideTheDocument(), (std::vector<std::string>{"invoice.txt", "invoice.txt_a.txt",
                                                                 "invoice.txt_e.txt"}));
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "parts outlived the call";
    }
}

// Records and signature lines carry the minute of the station's clock, and
// tests write that minute out. It moves only by the waits the library asks
// for, never with the time the machine takes, so a slow run cannot carry it
// over into the next minute.
TEST(StationClockTest, WallClockMovesOnlyByTheWaitsTaken) {
    StationClock station;
    const auto start = station.wallNow();
    EXPECT_EQ(formatDateTime(DateTimeFormat::Minutes10, start), kStationMinute);
    // 59 s later the minute is unchanged, so a call that waits through four 3 s busy pauses still
    // files kStationMinute.
    station.sleepFor(59s);
    EXPECT_EQ(station.wallNow() - start, 59s);
    EXPECT_EQ(formatDateTime(DateTimeFormat::Minutes10, station.wallNow()), kStationMinute);
}

// ---------------------------------------------------------------------------
// Test mode

TEST_F(SigningTest, TestModeNumbersTheDocumentsInTheProblemFolderWithoutTheEsd) {
    // The fourth argument names the problem folder, which is looked for as abc/serial/TESTDOCS.
    // With "," as the decimal separator, the E data is given with commas.
    SetSignParamEx(abc.c_str(), backup.c_str(), "", "TESTDOCS");
    SetTestMode(1);
    SetDecimalSeperator(",");
    // The ESD's last closed day is 0003; its problem folder already holds document 4.
    std::filesystem::create_directories(abc + serial + "/0002");
    std::filesystem::create_directories(abc + serial + "/0003");
    const std::string problem = abc + serial + "/TESTDOCS/0003/";
    // The existing problem record carries sequence 4 in field 5, so the next test documents are
    // numbered 5, 6 and 7.
    dir.write(problem.substr(dir.folder().size()) + RecordStem(serial, "240308", "0003", "4") + "_e.txt",
              "123456789;AB-12345;" + serial + ";;2403081200;4;000000004;0003;173;A;14;10.00;0.00;0.00;0.00;0.00;"
              "2.40;0.00;0.00;0.00;12.40;0;TEXT\r\n");
    auto pieces = EDataPieces();
    pieces[6] = "10,00";
    pieces[11] = "2,40";
    pieces[15] = "12,40";

    const std::string text = "WITHOUT SIGNATURE DUE TO THE PROBLEM OF THE ESD WITH SERIAL NUMBER " + serial;
    for (const int sequence : {5, 6, 7}) {
        SCOPED_TRACE(sequence);
        char output[SEALAPI_SIGN_BUFFER] = {};
        ASSERT_EQ(signEx("TEST BODY\x1D" + Joined(pieces), "1D", output), 0);
        // In test mode the output buffer is left all zero.
        EXPECT_EQ(std::count(output, output + sizeof output, '\0'), SEALAPI_SIGN_BUFFER);  // untouched

        const std::string stem = problem + RecordStem(serial, kStationDate, "0003", std::to_string(sequence));
        EXPECT_EQ(TempDir::read(stem + "_a.txt"), "TEST BODY");
        char total[16];
        // The total is the sequence padded to nine digits; for example, 5 gives "000000005".
        std::snprintf(total, sizeof total, "%09d", sequence);
        EXPECT_EQ(TempDir::read(stem + "_b.txt"), text + " " + std::to_string(sequence) + " " + total + " " +
                                                       std::string(kStationMinute) + " " + serial + "\r\n");
        // Splitting at '\r' first drops the CRLF, so the last field compares without it.
        const auto fields = SplitAll(SplitAll(TempDir::read(stem + "_e.txt"), '\r')[0], ';');
        ASSERT_EQ(fields.size(), 23u);
        EXPECT_EQ(fields[0], "123456789");
        EXPECT_EQ(fields[5], std::to_string(sequence));
        EXPECT_EQ(fields[11], "10.00");  // a point, whatever the separator
        EXPECT_EQ(fields[16], "2.40");
        EXPECT_EQ(fields[20], "12.40");
        EXPECT_EQ(fields[22], text);
    }
    EXPECT_EQ(esdSignatures(), 0);
    // Test documents go only into abc's problem folder: the backup tree and the day folder 0003
    // itself stay empty.
    EXPECT_TRUE(FilesBelow(backup).empty());
    EXPECT_TRUE(FilesBelow(abc + serial + "/0003").empty());
    EXPECT_EQ(besideTheDocument(), std::vector<std::string>{"invoice.txt"});
}

TEST_F(SigningTest, LanguageFileGivesTheTestModeSignatureItsText) {
    // A missing language file gives -1, and the texts in use stay as they were.
    EXPECT_EQ(SetLangFile(path("missing.lng").c_str()), -1);
    dir.write("de.lng", "[String]\nsDisconnectSign=OHNE SIGNATUR, ESD %s GESTOERT\n");
    ASSERT_EQ(SetLangFile(path("de.lng").c_str()), 0);
    // The texts are process-wide: the English one comes back however this ends.
    struct English {
        const TempDir& dir;
        // Runs on every way out of the test, ASSERT returns included, so later tests again see the
        // English text.
        ~English() {
            const auto file = dir.write("en.lng", "[String]\nsDisconnectSign=WITHOUT SIGNATURE DUE TO THE PROBLEM OF "
                                                  "THE ESD WITH SERIAL NUMBER %s\n");
            SetLangFile(file.c_str());
        }
    } english{dir};

    SetTestMode(1);
    ASSERT_EQ(signEx("TEST BODY\x1D" + eData), 0);
    // With no folder given, the problem folder is named PROBLEM. There are no earlier days or
    // documents, so the day is 0001 and the sequence is 1.
    const std::string b = abc + serial + "/PROBLEM/0001/" + RecordStem(serial, kStationDate, "0001", "1") + "_b.txt";
    // rfind at position 0 tests for a prefix; the German %s has been filled with the serial.
    EXPECT_EQ(TempDir::read(b).rfind("OHNE SIGNATUR, ESD " + serial + " GESTOERT 1 000000001 ", 0), 0u)
        << TempDir::read(b);
}

}  // namespace
}  // namespace seal::test
