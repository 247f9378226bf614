// What a careless or hostile caller may hand the library: NULL pointers and
// strings of a mebibyte at every export, and names that would lead the
// record files out of their folders, whether they come from the caller or
// from the ESD's reply.

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/protocol.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"
#include "sealapi/settings.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/sealapi/exportcalls.h"
#include "tests/sealapi/sealapitestkit.h"
#include "tests/support/manualclock.h"

namespace seal::test {
namespace {

// Any result but 0: the call failed, and which code it chose is its own.
constexpr int kFails = INT_MIN;

// Results with: everything NULL | a registered serial and NULLs | everything a
// mebibyte long | a registered serial and long strings. Nothing: any result
// (the call acts on the device as asked).
struct Expected {
    const char* name;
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
    const std::vector<Expected> results = {
        {"CreateCommObj", 1, 1, 1, 1},
        {"FreeCommObj", 1, 1, 1, 1},
        {"SetSignParam", 0, 0, 0, 0},
        {"SetSignParamEx", 0, 0, 0, 0},
        {"SetTestMode", 0, 0, 0, 0},
        {"SetDecimalSeperator", 0, 0, 0, 0},
        {"SetResStr", 0, 0, 0, 0},
        {"SetUncheckCustomerTIN", 0, 0, 0, 0},
        {"SetPopDlgFlg", -1, 0, -1, 0},
        {"SetSyncDtFlg", -1, 0, -1, 0},
        {"SetLastSendZNo", -1, 0, -1, 0},
        {"GetRecv", 0, 0, 0, 0},
        {"SetLangFile", -1, -1, -1, -1},
        {"GetPopupControl", 0, 0, 0, 0},
        {"GetEsdInfo", -99, -1, -99, -1},
        {"GetSign", -1, -1, -99, -1},
        {"GetSignEx", -1, -1, -1, -1},
        {"PrintZReport", -99, n, -99, n},
        {"PrintZReportEx", -99, n, -99, n},
        {"SendSFileToServer", -1, -1, -1, -1},
        {"Refeed", -99, n, -99, n},
        {"GetLostZReport", -1, -1, -99, n},
        {"GetLostBFile", -1, -1, -99, n},
        {"GetLostZReportEx", -99, n, -99, n},
        {"CheckLostZReport", -99, n, -99, n},
        {"GetLostBFileEx", -99, n, -99, n},
        {"GetESDStatus", -1, -1, -99, 0},
        {"GetEsdDateTime", -1, -1, -99, 0},
        {"SetEsdDateTime", -99, kFails, -99, kFails},
        {"WriteHeadInfo", -99, -1, -99, -1},
        {"WriteOptions", -99, kFails, -99, n},
        {"PrintXReport", -99, 0, -99, 0},
        {"ReprintZReportByDate", -99, -2, -99, -2},
        {"ReprintZReportByZNo", -99, n, -99, n},
        {"PrintFiscalReportByDate", -99, -2, -99, -2},
        {"PrintFiscalReportByZNo", -99, n, -99, n},
        {"ReadFiscalReportByDate", -99, -1, -99, -1},
        {"ReadFiscalReportByZNo", -99, -1, -99, -1},
        {"Set48hZWarn", -99, 0, -99, 0},
        {"SetRefeed", -99, 0, -99, 0},
        {"PrintFinancialReport", -98, -98, -98, -98},
        {"FinancialReport", 0, 0, 0, 0},
        {"PrintEReport", 0, 0, 0, 0},
        {"GetUsbDevs", 0, 0, 0, 0},
        {"ChkUsbDev", -1, 0, -1, 0},
        {"TestSendToUSB", 0, 0, 0, 0},
        {"SetCommParam", 0, 0, 0, 0},
    };
    const auto& calls = EveryExport();
    ASSERT_EQ(calls.size(), 47u);
    ASSERT_EQ(results.size(), calls.size());

    const std::string huge(1u << 20, 'A');
    constexpr std::size_t kGuard = 256;
    struct Scenario {
        const char* name;
        const char* serial;
        const char* text;
        bool output;
        std::optional<int> Expected::*expected;
    };
    const std::vector<Scenario> scenarios = {
        {"everything NULL", nullptr, nullptr, false, &Expected::nulls},
        {"registered serial, NULL strings", serial.c_str(), nullptr, false, &Expected::registeredNulls},
        {"everything huge", huge.c_str(), huge.c_str(), true, &Expected::huge},
        {"registered serial, huge strings", serial.c_str(), huge.c_str(), true, &Expected::registeredHuge},
    };
    for (const auto& scenario : scenarios) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& row = calls[i];
            SCOPED_TRACE(std::string(scenario.name) + ": " + row.name);
            ASSERT_STREQ(row.name, results[i].name);
            reset();
            // The output buffer: the documented minimum, zero-filled, then a guard.
            std::string buffer(row.outputSize, '\0');
            buffer += std::string(kGuard, '#');
            const int result = row.call(scenario.serial, scenario.text, scenario.output ? buffer.data() : nullptr);
            const auto& expected = results[i].*scenario.expected;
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
