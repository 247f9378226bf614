// What a careless or hostile caller may hand the library: NULL pointers and
// strings of a mebibyte at every export, and names that would lead the
// record files out of their folders, whether they come from the caller or
// from the ESD's reply.

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/protocol.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"
#include "sealapi/settings.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/sealapi/sealapitestkit.h"
#include "tests/support/manualclock.h"

namespace seal::test {
namespace {

// Any result but 0: the call failed, and which code it chose is its own.
constexpr int kFails = INT_MIN;

struct Row {
    const char* name;
    // serial, every other string argument, the output buffer (may be NULL)
    std::function<int(const char*, const char*, char*)> call;
    std::size_t outputSize;  // documented minimum; 0 when the export writes none
    // Results with: everything NULL | a registered serial and NULLs |
    // everything a mebibyte long | a registered serial and long strings.
    // Nothing: any result (the call acts on the device as asked).
    std::optional<int> nulls, registeredNulls, huge, registeredHuge;
};

class BadInputTest : public SealapiTest {
protected:
    BadInputTest() {
        startEsd();
        ::setenv("SEALAPI_HOME", dir.path().c_str(), 1);
    }
    ~BadInputTest() override { ::unsetenv("SEALAPI_HOME"); }

    // The fixture's settings and registration, as the previous call may have changed them.
    void reset() {
        SetSignParamEx(abc.c_str(), backup.c_str(), "http://127.0.0.1:9/", "PROBLEM");
        SetTestMode(0);
        SetDecimalSeperator(".");
        registerTcp(serial, sim->port());
    }
};

TEST_F(BadInputTest, EveryExportSurvivesNullAndHugeArguments) {
    const auto n = std::nullopt;
    // Registering writes the registry for good, so SetCommParam comes last:
    // an empty or huge serial it registers must not be found by the rows before.
    const std::vector<Row> rows = {
        {"CreateCommObj", [](auto, auto, auto) { return CreateCommObj(); }, 0, 1, 1, 1, 1},
        {"FreeCommObj", [](auto, auto, auto) { return FreeCommObj(); }, 0, 1, 1, 1, 1},
        {"SetSignParam", [](auto, auto t, auto) { return SetSignParam(t, t, t); }, 0, 0, 0, 0, 0},
        {"SetSignParamEx", [](auto, auto t, auto) { return SetSignParamEx(t, t, t, t); }, 0, 0, 0, 0, 0},
        {"SetTestMode", [](auto, auto, auto) { return SetTestMode(1); }, 0, 0, 0, 0, 0},
        {"SetDecimalSeperator", [](auto, auto t, auto) { return SetDecimalSeperator(t), 0; }, 0, 0, 0, 0, 0},
        {"SetResStr", [](auto, auto t, auto) { return SetResStr(t, t), 0; }, 0, 0, 0, 0, 0},
        {"SetUncheckCustomerTIN", [](auto, auto t, auto) { return SetUncheckCustomerTIN(t); }, 0, 0, 0, 0, 0},
        {"SetPopDlgFlg", [](auto s, auto, auto) { return SetPopDlgFlg(s, 1); }, 0, -1, 0, -1, 0},
        {"SetSyncDtFlg", [](auto s, auto, auto) { return SetSyncDtFlg(s, 1); }, 0, -1, 0, -1, 0},
        {"SetLastSendZNo", [](auto s, auto, auto) { return SetLastSendZNo(s, 1); }, 0, -1, 0, -1, 0},
        {"GetRecv", [](auto, auto, auto) { return GetRecv(0); }, 0, 0, 0, 0, 0},
        {"SetLangFile", [](auto, auto t, auto) { return SetLangFile(t); }, 0, -1, -1, -1, -1},
        {"GetPopupControl", [](auto s, auto t, auto) { return GetPopupControl(s, t); }, 0, 0, 0, 0, 0},
        {"GetEsdInfo", [](auto s, auto t, auto) { return GetEsdInfo(s, t); }, 0, -99, -1, -99, -1},
        {"GetSign", [](auto s, auto t, auto o) { return GetSign(s, t, t, 0, o); }, SEALAPI_SIGN_BUFFER, -1, -1, -99,
         -1},
        {"GetSignEx", [](auto s, auto t, auto o) { return GetSignEx(s, t, t, 0, o); }, SEALAPI_SIGN_BUFFER, -1, -1,
         -1, -1},
        {"PrintZReport", [](auto s, auto t, auto) { return PrintZReport(s, t); }, 0, -99, n, -99, n},
        {"PrintZReportEx", [](auto s, auto t, auto) { return PrintZReportEx(s, t); }, 0, -99, n, -99, n},
        {"SendSFileToServer", [](auto s, auto t, auto) { return SendSFileToServer(s, t, t, t); }, 0, -1, -1, -1, -1},
        {"Refeed", [](auto s, auto, auto) { return Refeed(s); }, 0, -99, n, -99, n},
        {"GetLostZReport", [](auto s, auto, auto o) { return GetLostZReport(s, 1, o); }, SEALAPI_LOST_BUFFER, -1, -1,
         -99, n},
        {"GetLostBFile", [](auto s, auto, auto o) { return GetLostBFile(s, 1, o); }, SEALAPI_LOST_BUFFER, -1, -1, -99,
         n},
        {"GetLostZReportEx", [](auto s, auto, auto) { return GetLostZReportEx(s, 1); }, 0, -99, n, -99, n},
        {"CheckLostZReport", [](auto s, auto, auto) { return CheckLostZReport(s); }, 0, -99, n, -99, n},
        {"GetLostBFileEx", [](auto s, auto, auto) { return GetLostBFileEx(s); }, 0, -99, n, -99, n},
        {"GetESDStatus", [](auto s, auto, auto o) { return GetESDStatus(s, o); }, SEALAPI_STATUS_BUFFER, -1, -1, -99,
         0},
        {"GetEsdDateTime", [](auto s, auto, auto o) { return GetEsdDateTime(s, o); }, SEALAPI_STATUS_BUFFER, -1, -1,
         -99, 0},
        {"SetEsdDateTime", [](auto s, auto t, auto) { return SetEsdDateTime(s, t); }, 0, -99, kFails, -99, kFails},
        {"WriteHeadInfo", [](auto s, auto t, auto) { return WriteHeadInfo(s, t); }, 0, -99, -1, -99, -1},
        {"WriteOptions", [](auto s, auto t, auto) { return WriteOptions(s, t); }, 0, -99, kFails, -99, n},
        {"PrintXReport", [](auto s, auto, auto) { return PrintXReport(s, 1, 9999); }, 0, -99, 0, -99, 0},
        {"ReprintZReportByDate", [](auto s, auto t, auto) { return ReprintZReportByDate(s, t, t); }, 0, -99, -2, -99,
         -2},
        {"ReprintZReportByZNo", [](auto s, auto, auto) { return ReprintZReportByZNo(s, 1, 1); }, 0, -99, n, -99, n},
        {"PrintFiscalReportByDate", [](auto s, auto t, auto) { return PrintFiscalReportByDate(s, t, t); }, 0, -99, -2,
         -99, -2},
        {"PrintFiscalReportByZNo", [](auto s, auto, auto) { return PrintFiscalReportByZNo(s, 1, 1); }, 0, -99, n, -99,
         n},
        {"ReadFiscalReportByDate", [](auto s, auto t, auto) { return ReadFiscalReportByDate(s, t, t, t, t); }, 0, -99,
         -1, -99, -1},
        {"ReadFiscalReportByZNo", [](auto s, auto t, auto) { return ReadFiscalReportByZNo(s, 1, 1, t, t); }, 0, -99,
         -1, -99, -1},
        {"Set48hZWarn", [](auto s, auto, auto) { return Set48hZWarn(s, 1); }, 0, -99, 0, -99, 0},
        {"SetRefeed", [](auto s, auto, auto) { return SetRefeed(s); }, 0, -99, 0, -99, 0},
        {"PrintFinancialReport", [](auto s, auto t, auto) { return PrintFinancialReport(s, t); }, 0, -98, -98, -98,
         -98},
        {"FinancialReport", [](auto, auto, auto) { return FinancialReport(); }, 0, 0, 0, 0, 0},
        {"PrintEReport", [](auto, auto, auto) { return PrintEReport(); }, 0, 0, 0, 0, 0},
        {"GetUsbDevs", [](auto, auto, auto o) { return GetUsbDevs(o); }, SEALAPI_USBDEVS_BUFFER, 0, 0, 0, 0},
        {"ChkUsbDev", [](auto s, auto, auto) { return ChkUsbDev(s); }, 0, -1, 0, -1, 0},
        {"TestSendToUSB", [](auto, auto t, auto) { return TestSendToUSB(t); }, 0, 0, 0, 0, 0},
        {"SetCommParam", [](auto s, auto t, auto) { return SetCommParam(s, t, 5001, t, 0); }, 0, 0, 0, 0, 0},
    };
    ASSERT_EQ(rows.size(), 47u);

    const std::string huge(1u << 20, 'A');
    constexpr std::size_t kGuard = 256;
    struct Scenario {
        const char* name;
        const char* serial;
        const char* text;
        bool output;
        std::optional<int> Row::*expected;
    };
    const std::vector<Scenario> scenarios = {
        {"everything NULL", nullptr, nullptr, false, &Row::nulls},
        {"registered serial, NULL strings", serial.c_str(), nullptr, false, &Row::registeredNulls},
        {"everything huge", huge.c_str(), huge.c_str(), true, &Row::huge},
        {"registered serial, huge strings", serial.c_str(), huge.c_str(), true, &Row::registeredHuge},
    };
    for (const auto& scenario : scenarios) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(scenario.name) + ": " + row.name);
            reset();
            // The output buffer: the documented minimum, zero-filled, then a guard.
            std::string buffer(row.outputSize, '\0');
            buffer += std::string(kGuard, '#');
            const int result = row.call(scenario.serial, scenario.text, scenario.output ? buffer.data() : nullptr);
            const auto& expected = row.*scenario.expected;
            if (expected == kFails) {
                EXPECT_NE(result, 0);
            } else if (expected) {
                EXPECT_EQ(result, *expected);
            }
            EXPECT_EQ(buffer.substr(row.outputSize), std::string(kGuard, '#'));
        }
    }
}

// ---------------------------------------------------------------------------
// Names that would leave the record tree

class RecordTreeTest : public BadInputTest {
protected:
    // Every file of the home but the ESD's state: nothing may appear beside
    // the document, in the record trees or above them.
    std::vector<std::string> written() const {
        std::vector<std::string> files;
        for (const auto& file : FilesBelow(dir.path())) {
            if (file != "esd.state" && file != "invoice.txt") {
                files.push_back(file);
            }
        }
        return files;
    }

    int signEx(const std::string& name) {
        dir.write("invoice.txt", "BODY\x1D" + Joined(EDataPieces()));
        char output[SEALAPI_SIGN_BUFFER] = {};
        return GetSignEx(name.c_str(), path("invoice.txt").c_str(), "1D", 0, output);
    }
};

TEST_F(RecordTreeTest, SerialThatIsNoFolderNameIsRefused) {
    const std::vector<std::string> serials = {
        "../escape", "..", ".", "ER/0001", "ER\\0001", std::string("ER\x01") + "001", "", "*", "ER?",
    };
    for (const int testMode : {0, 1}) {
        for (const auto& name : serials) {
            SCOPED_TRACE((testMode == 1 ? "test mode: " : "signing: ") + name);
            reset();
            SetTestMode(testMode);
            if (!name.empty()) {
                registerTcp(name, sim->port());  // so that only the name check can stop it
            }
            EXPECT_NE(signEx(name), 0);
            EXPECT_EQ(written(), std::vector<std::string>{});
        }
    }
    EXPECT_EQ(sim->snapshot().totalSignatures, 0);
}

TEST_F(RecordTreeTest, ProblemFolderThatIsNoFolderNameIsRefused) {
    for (const char* name : {"../up", "..", ".", "a/b", "a\\b", "x\x01", "/abs"}) {
        SCOPED_TRACE(name);
        reset();
        EXPECT_EQ(SetSignParamEx(abc.c_str(), backup.c_str(), "", name), -1);
        EXPECT_EQ(CurrentSettings().problemFolder, "PROBLEM");

        // Should one ever get in, test mode still files nothing through it.
        UpdateSettings([&](LibrarySettings& settings) { settings.problemFolder = name; });
        SetTestMode(1);
        EXPECT_NE(signEx(serial), 0);
        EXPECT_EQ(written(), std::vector<std::string>{});
    }
}

TEST_F(RecordTreeTest, NamesInTheEsdReplyThatLeaveTheTreeFileNothing) {
    const std::string eLine = "123456789;AB-12345;" + serial + ";;2403091015;1;1;0001;173;A;15;10.00;0.00;0.00;0.00;"
                              "0.00;2.40;0.00;0.00;0.00;12.40;0;SIG";
    const std::vector<std::pair<const char*, std::string>> signatures = {
        {"date-time that climbs up", "SIG 0001 000000001 ../../x0 " + serial + "/" + eLine + "/000000"},
        {"date-time with a slash", "SIG 0001 000000001 24/3/91015 " + serial + "/" + eLine + "/000000"},
        {"Z number that is no number", "SIG 0001 000000001 2403091015 " + serial + "/" +
                                           "123456789;AB-12345;" + serial +
                                           ";;2403091015;1;1;../1;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;"
                                           "0.00;12.40;0;SIG/000000"},
    };
    for (const auto& [name, signature] : signatures) {
        SCOPED_TRACE(name);
        ManualClock scriptClock;
        ScriptedEsd esd(scriptClock, {ScriptedEsd::reply(rcContinue),
                                      ScriptedEsd::afterBody(4, ScriptedEsd::reply(rcSignature, signature)),
                                      ScriptedEsd::reply(rcDone)});
        registerTcp(serial, esd.port());
        EXPECT_EQ(signEx(serial), -1);
        EXPECT_EQ(esd.received().size(), 3u);  // it was signed; only the filing is refused
        EXPECT_EQ(written(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace seal::test
