// The device call frame's result codes over the device exports, and the
// conversions of the device services: the status text, the financial report,
// report ranges and dates, the information file, ChkUsbDev.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/esdrequests.h"
#include "devicelink/protocol.h"
#include "sealapi/devicecall.h"
#include "sealapi/sealapi.h"
#include "sealapi/settings.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/sealapi/sealapitestkit.h"
#include "tests/support/manualclock.h"

namespace seal::test {
namespace {

using esdsim::Simulator;

class ServicesTest : public SealapiTest {
protected:
    // Every test in this file starts with a simulated ESD registered under serial.
    ServicesTest() { startEsd(); }

    // The newest printout, or an empty string when the simulator has printed nothing, so checks
    // against it fail plainly instead of indexing an empty list.
    std::string lastPrintout() const {
        const auto printouts = sim->printouts();
        return printouts.empty() ? std::string() : printouts.back();
    }
};

// ---------------------------------------------------------------------------
// The frame

TEST_F(ServicesTest, EveryDeviceExportGivesTheFrameCodes) {
    // A second serial registered at a port where nothing listens, for the -1 case.
    const std::string closed = NextSerial();
    registerTcp(closed, ClosedPort());
    dir.write("sign_a.txt", "RECEIPT\r\n");
    dir.write("sign_e.txt", "123456789;AB-12345;;;;;;;173;A;1;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0");
    dir.write("head.ini", "[KX8]\nhead1=SEALDESK\nalignment1=0\nsize1=0\n");
    const std::string info = path("info.ini");
    const std::string report = path("report.txt");
    const std::string log = path("report.txt_log.txt");
    const std::string financial = "240309080000;240309235959;1;1;1;10.00;0;0;0;0;2.40;0;0;0";
    char output[SEALAPI_SIGN_BUFFER];

    // Each export with its arguments bound, so the loop can call it under any serial.
    struct Export {
        const char* name;
        std::function<int(const char*)> call;
        // What the ESD's busy answer gives: 1, or -2 where only the
        // acknowledgement counts, or -1 where the busy text is read as the
        // report's range and is no number.
        int busy;
        bool textOnFailure;  // output receives the ESD's text on -2 and 1
    };
    const std::vector<Export> exports = {
        {"GetEsdInfo", [&](const char* s) { return GetEsdInfo(s, info.c_str()); }, 1, false},
        {"GetESDStatus", [&](const char* s) { return GetESDStatus(s, output); }, 1, false},
        {"GetEsdDateTime", [&](const char* s) { return GetEsdDateTime(s, output); }, 1, false},
        {"SetEsdDateTime", [&](const char* s) { return SetEsdDateTime(s, "001015090324"); }, 1, false},
        {"WriteHeadInfo", [&](const char* s) { return WriteHeadInfo(s, path("head.ini").c_str()); }, 1, false},
        {"WriteOptions", [&](const char* s) { return WriteOptions(s, "03"); }, -2, false},
        {"PrintXReport", [&](const char* s) { return PrintXReport(s, 1, 9999); }, -2, false},
        {"ReprintZReportByDate", [&](const char* s) { return ReprintZReportByDate(s, "20240301", "20240309"); }, -2,
         false},
        {"ReprintZReportByZNo", [&](const char* s) { return ReprintZReportByZNo(s, 1, 1); }, -2, false},
        {"PrintFiscalReportByDate", [&](const char* s) { return PrintFiscalReportByDate(s, "20240301", "20240309"); },
         1, false},
        {"PrintFiscalReportByZNo", [&](const char* s) { return PrintFiscalReportByZNo(s, 1, 1); }, 1, false},
        {"ReadFiscalReportByDate",
         [&](const char* s) { return ReadFiscalReportByDate(s, "20240301", "20240309", report.c_str(), log.c_str()); },
         -1, false},
        {"ReadFiscalReportByZNo",
         [&](const char* s) { return ReadFiscalReportByZNo(s, 1, 1, report.c_str(), log.c_str()); }, -1, false},
        {"Set48hZWarn", [&](const char* s) { return Set48hZWarn(s, 1); }, -2, false},
        {"SetRefeed", [&](const char* s) { return SetRefeed(s); }, -2, false},
        {"PrintFinancialReport", [&](const char* s) { return PrintFinancialReport(s, financial.c_str()); }, -2, false},
        {"GetSign",
         [&](const char* s) {
             return GetSign(s, path("sign_a.txt").c_str(), path("sign_e.txt").c_str(), 0, output);
         },
         1, true},
    };
    // Never registered, so every export must answer -99 for it.
    const std::string unknown = NextSerial();
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        // Per export the cases run in this order: unregistered, unreachable, refused, busy;
        // clearFaults after each fault keeps it from reaching the next case or export.
        EXPECT_EQ(e.call(unknown.c_str()), -99);
        EXPECT_EQ(e.call(closed.c_str()), -1);

        // The refusal holds until clearFaults, so every exchange the export makes is refused.
        sim->setRefusal("REFUSED BY TEST", Simulator::kUntilCleared);
        // Cleared so that text left by an earlier call cannot satisfy the check below.
        std::fill(std::begin(output), std::end(output), '\0');
        EXPECT_EQ(e.call(serial.c_str()), -2);
        if (e.textOnFailure) {
            // Position 0: the ESD's text must open the output.
            EXPECT_EQ(std::string(output).find("REFUSED BY TEST"), 0u) << output;
        }
        sim->clearFaults();

        sim->setBusy(100);
        std::fill(std::begin(output), std::end(output), '\0');
        // GetSign must also carry the busy text into output; the others give only their code.
        EXPECT_EQ(e.call(serial.c_str()), e.busy);
        if (e.textOnFailure) {
            EXPECT_NE(std::string(output).find("busy"), std::string::npos) << output;
        }
        sim->clearFaults();
    }
}

TEST_F(ServicesTest, SilentEsdGivesMinusOne) {
    ManualClock scriptClock;
    // The fixture's scope clears the library clock again when the test ends.
    SetLibraryClock(&scriptClock);  // the ESD's silence moves it past every wait
    dir.write("sign_a.txt", "RECEIPT\r\n");
    dir.write("sign_e.txt", "E");
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"GetESDStatus",
         [&] {
             char output[SEALAPI_STATUS_BUFFER] = {};
             return GetESDStatus(serial.c_str(), output);
         }},
        {"GetSign",
         [&] {
             char output[SEALAPI_SIGN_BUFFER] = {};
             return GetSign(serial.c_str(), path("sign_a.txt").c_str(), path("sign_e.txt").c_str(), 0, output);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // A new scripted ESD for each call, registered under the same serial, so each export meets
        // one that never answers.
        ScriptedEsd esd(scriptClock, {ScriptedEsd::silent()});
        registerTcp(serial, esd.port());
        EXPECT_EQ(call(), -1);
    }
}

TEST_F(ServicesTest, InformationFileIsWrittenOnlyWhenTheEsdAnswers) {
    const std::string info = path("info.ini");
    // One busy answer, then one refusal; neither of them may create the file.
    sim->setBusy(1);
    EXPECT_EQ(GetEsdInfo(serial.c_str(), info.c_str()), 1);
    sim->setRefusal("NO", 1);
    EXPECT_EQ(GetEsdInfo(serial.c_str(), info.c_str()), -2);
    EXPECT_FALSE(std::filesystem::exists(info));
    // The trailing blank is trimmed by the device call, and this answered call is the first to
    // write the file.
    EXPECT_EQ(GetEsdInfo((serial + " ").c_str(), info.c_str()), 0);
    EXPECT_NE(TempDir::read(info).find("SerialNumber=" + serial), std::string::npos);
}

// ---------------------------------------------------------------------------
// Conversions

TEST_F(ServicesTest, StatusPutsTheStatusDigitsFirstAndTheOpenDayAtThirteen) {
    // Sign, close day 1 with a Z report, sign again: day 2 is open with one signature.
    signOnEsd();
    closeDayOnEsd();
    signOnEsd();
    char output[SEALAPI_STATUS_BUFFER] = {};
    ASSERT_EQ(GetESDStatus(serial.c_str(), output), 0);
    const std::string status = output;
    const auto bytes = sim->snapshot().status;
    char digits[8];
    // The three status bytes become six upper-case hex digits, e.g. 0x01, 0x2A and 0x00 give
    // "012A00".
    std::snprintf(digits, sizeof digits, "%02X%02X%02X", bytes.sta1, bytes.sta2, bytes.sta3);
    // 29 characters: 6 status digits, a 6-digit signature count, a 4-digit day, and 13 more that
    // this test does not check.
    ASSERT_EQ(status.size(), 6u + 23u) << status;
    EXPECT_EQ(status.substr(0, 6), digits);
    EXPECT_EQ(status.substr(6, 6), "000001");  // the open day's signatures
    EXPECT_EQ(status.substr(12, 4), "0002");   // the open day
}

TEST_F(ServicesTest, StatusTextOfAnyLengthIsRearrangedAndCutToTheBuffer) {
    const std::string longText(1000, '7');
    // The two parts around '/' swap places: "123456789012/ABCDEF" becomes "ABCDEF123456789012"; in
    // the long case the six letters come first and only as many sevens follow as fit before the
    // terminator.
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"123456789012/ABCDEF", "ABCDEF123456789012"},
        {longText + "/ABCDEF", "ABCDEF" + longText.substr(0, SEALAPI_STATUS_BUFFER - 1 - 6)},
    };
    for (const auto& [reply, expected] : replies) {
        SCOPED_TRACE(expected.substr(0, 20));
        ManualClock scriptClock;
        // Each case gets its own scripted ESD, which answers once with the given text.
        ScriptedEsd esd(scriptClock, {ScriptedEsd::reply(rcDone, reply)});
        registerTcp(serial, esd.port());
        std::string buffer(SEALAPI_STATUS_BUFFER + 64, '\0');
        // 64 guard bytes of '#' past the buffer's end must survive, showing that nothing is
        // written beyond SEALAPI_STATUS_BUFFER.
        std::fill(buffer.begin() + SEALAPI_STATUS_BUFFER, buffer.end(), '#');
        ASSERT_EQ(GetESDStatus(serial.c_str(), buffer.data()), 0);
        EXPECT_EQ(std::string(buffer.c_str()), expected);
        EXPECT_EQ(buffer.substr(SEALAPI_STATUS_BUFFER), std::string(64, '#'));
    }
}

TEST_F(ServicesTest, FinancialReportFieldsAreConvertedBeforeAnythingIsSent) {
    // Two date-times and two numbers; with the count and nine amounts, a full report has 14
    // fields.
    const std::string head = "240309080000;240309235959;1;1;";
    struct Report {
        const char* name;
        std::string text;
        const char* separator;
        int result;
        std::string printed;  // the tail of the ESD's printout; empty when nothing is sent
    };
    // A printed tail is " 1 1" from the head, then the count, then the nine amounts with two
    // decimals each; an empty count becomes 0 and an empty amount 0.00.
    const std::vector<Report> reports = {
        {"13 fields", head + "1;10.00;0;0;0;0;2.40;0;0", ".", -98, ""},
        {"empty count", head + ";10.00;0;0;0;0;2.40;0;0;0", ".", 0,
         " 1 1 0 10.00 0.00 0.00 0.00 0.00 2.40 0.00 0.00 0.00"},
        {"empty amounts", head + "2;;;;;;;;;0", ".", 0, " 1 1 2 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00"},
        {"fields after the 14th are ignored", head + "3;10.00;0;0;0;0;2.40;0;0;0;99;X", ".", 0,
         " 1 1 3 10.00 0.00 0.00 0.00 0.00 2.40 0.00 0.00 0.00"},
        {"amounts with the library's comma", head + "4;10,50;0;0;0;-1,25;2,40;0;0;0", ",", 0,
         " 1 1 4 10.50 0.00 0.00 0.00 -1.25 2.40 0.00 0.00 0.00"},
        {"an amount that is not a number", head + "1;1O.00;0;0;0;0;2.40;0;0;0", ".", -1, ""},
        {"a count that is not a number", head + "x;10.00;0;0;0;0;2.40;0;0;0", ".", -1, ""},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.name);
        // The separator is set per case; in the comma case, amounts written with ',' reach the ESD
        // with '.'.
        SetDecimalSeperator(r.separator);
        // Counting printouts before the call shows that nothing was sent, which a stale last
        // printout could not.
        const auto printed = sim->printouts().size();
        EXPECT_EQ(PrintFinancialReport(serial.c_str(), r.text.c_str()), r.result);
        if (r.printed.empty()) {
            EXPECT_EQ(sim->printouts().size(), printed);
        } else {
            EXPECT_TRUE(lastPrintout().ends_with(r.printed)) << lastPrintout();
        }
    }
    // Too few fields is answered before the serial is even looked up.
    EXPECT_EQ(PrintFinancialReport(NextSerial().c_str(), "1;2;3"), -98);
}

TEST_F(ServicesTest, XReportRangeOneTo9999IsTheWholeDay) {
    signOnEsd();
    signOnEsd();
    // The range 1..9999 goes out as 0001-FFFF and covers both documents, while 2..2 stays
    // 0002-0002 and covers only the second.
    ASSERT_EQ(PrintXReport(serial.c_str(), 1, 9999), 0);
    EXPECT_EQ(lastPrintout(), "X REPORT 0001-FFFF documents 2");
    ASSERT_EQ(PrintXReport(serial.c_str(), 2, 2), 0);
    EXPECT_EQ(lastPrintout(), "X REPORT 0002-0002 documents 1");
}

TEST_F(ServicesTest, ReportDatesThatAreNoDatesAreSentAsDateZero) {
    // Value-initialized; any argument that is no valid date is sent as this.
    const EsdDateTime zero{};
    EsdDateTime ninth;
    ninth.year = 2024;
    ninth.month = 3;
    ninth.day = 9;
    // The expected frames are built with the request builders from esdrequests and compared byte
    // for byte with what the ESD received.
    TProtocol protocol;
    struct Case {
        const char* name;
        std::function<int()> call;
        Frame expected;
    };
    // Month 13, the form "2024-3-9", day 32 and a null last date each become zero, while the other
    // date of the pair is kept.
    const std::vector<Case> cases = {
        {"reprint, month 13 first", [&] { return ReprintZReportByDate(serial.c_str(), "20241301", "20240309"); },
         requests::ReprintZByDate(protocol, zero, ninth)},
        {"reprint, bad last", [&] { return ReprintZReportByDate(serial.c_str(), "20240309", "2024-3-9"); },
         requests::ReprintZByDate(protocol, ninth, zero)},
        {"fiscal report, day 32", [&] { return PrintFiscalReportByDate(serial.c_str(), "20240332", nullptr); },
         requests::PrintFiscalByDate(protocol, zero, zero)},
        {"fiscal report, valid", [&] { return PrintFiscalReportByDate(serial.c_str(), "20240309", "20240309"); },
         requests::PrintFiscalByDate(protocol, ninth, ninth)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock scriptClock;
        // The scripted ESD answers one frame with rcDone, and exactly one frame must arrive.
        ScriptedEsd esd(scriptClock, {ScriptedEsd::reply(rcDone)});
        registerTcp(serial, esd.port());
        EXPECT_EQ(c.call(), 0);
        const auto& frames = esd.received();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], std::string(c.expected.begin(), c.expected.end()));
    }
}

TEST_F(ServicesTest, FiscalReportReadingsFillTheReportAndTheSignatureFile) {
    // After one signed document and a closed day, Z report 1 exists for both readings.
    signOnEsd();
    closeDayOnEsd();
    const std::vector<std::pair<const char*, std::function<int(const char*, const char*)>>> readings = {
        {"by date",
         [&](const char* report, const char* log) {
             return ReadFiscalReportByDate(serial.c_str(), "20240309", "20240309", report, log);
         }},
        {"by Z number",
         [&](const char* report, const char* log) { return ReadFiscalReportByZNo(serial.c_str(), 1, 1, report, log); }},
    };
    for (const auto& [name, read] : readings) {
        SCOPED_TRACE(name);
        // Separate files per reading, so the second cannot pass on what the first wrote.
        const std::string report = path(std::string(name) + ".txt");
        const std::string log = report + "_log.txt";
        ASSERT_EQ(read(report.c_str(), log.c_str()), 0);
        // The signature file holds the day's line: D line, Z number, date-time, serial.
        const std::string signatures = TempDir::read(log);
        // Each line ends with Z number 0001, the station clock's minute and the serial, then CRLF.
        EXPECT_NE(signatures.find(" 0001 " + std::string(kStationMinute) + " " + serial + "\r\n"), std::string::npos)
            << signatures;
        // The header belongs only to the report file, and at its very start.
        EXPECT_EQ(signatures.find("FISCAL MEMORY REPORT"), std::string::npos);
        EXPECT_EQ(TempDir::read(report).find("FISCAL MEMORY REPORT " + serial + "\r\n"), 0u);
    }
}

TEST_F(ServicesTest, ChkUsbDevComparesTheSerialAsGivenThenAsksForTheStatus) {
    const std::string closed = NextSerial();
    // Registered, so the lookup succeeds, but nothing listens at its port.
    registerTcp(closed, ClosedPort());
    const std::vector<std::pair<std::string, int>> cases = {
        {NextSerial(), -1},      // unregistered: -1, not -99
        {" " + serial, -1},      // as given, so blanks do not match
        {serial, 0},
        {closed, -1},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ChkUsbDev(name.c_str()), expected);
    }
    // A single refusal: the status request is refused, and -2 shows that ChkUsbDev asks the ESD
    // once the serial matches.
    sim->setRefusal("NO", 1);
    EXPECT_EQ(ChkUsbDev(serial.c_str()), -2);
}

}  // namespace
}  // namespace seal::test
