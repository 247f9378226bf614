// The e-report and the financial report over a record tree the device library
// filed: documents signed with GetSignEx against the simulated ESD over three
// fiscal days, the first two closed with PrintZReportEx (so their S files
// exist), the third still open, and test-mode documents in the problem folder.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "common/erulefiles.h"
#include "common/finreport.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/messages.h"
#include "sealapi/sealapi.h"
#include "tests/sealapi/closuretestkit.h"

namespace seal::test {
namespace {

// One document: its day (0, 1, 2) and its amounts; every other E field is
// EDataPieces'. Type 173 wants every amount zero or positive.
struct Document {
    // Amounts are decimal text. The totals checks below compare them as whole cents, so "12.40"
    // counts as 1240.
    int day;
    const char* amtA;
    const char* amtE;
    const char* vatA;
    const char* total;
};

// SetUp signs these in order, 30 minutes apart, closing a Z whenever day changes. Z 0001 therefore
// sums to amtA 3000, amtE 125, vatA 720 and total 3845.
constexpr Document kDocuments[] = {
    {0, "10.00", "0.00", "2.40", "12.40"},   // Z 0001, 10:15
    {0, "20.00", "1.25", "4.80", "26.05"},   // Z 0001, 10:45
    {1, "0.10", "0.00", "0.02", "0.12"},     // Z 0002, next day 10:45
    {1, "33.33", "0.01", "8.00", "41.34"},   // Z 0002, 11:15
    {1, "5.00", "0.00", "1.20", "6.20"},     // Z 0002, 11:45
    {2, "1.00", "0.00", "0.24", "1.24"},     // Z 0003 (open), the day after, 11:45
};

// Collects every posted log line under a mutex, so lines from other threads are safe to search.
// has() matches any substring of any line. The mutex is mutable so the const has() can lock it.
class Recorder final : public MessageSink {
public:
    void post(MessageId, std::string_view text) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(text);
    }
    bool has(std::string_view text) const {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Only year through minute are filled; other fields keep LocalDateTime's defaults.
LocalDateTime minute(int year, int month, int day, int hour, int minute) {
    LocalDateTime when;
    when.year = year;
    when.month = month;
    when.day = day;
    when.hour = hour;
    when.minute = minute;
    return when;
}

// One pair of bounds fills both the Z range and the number range, so the same helper serves ZToZ
// and NoToNo searches.
ERptQuery eSearch(ERptSearchType type, int from = 1, int to = 1) {
    ERptQuery query;
    query.type = type;
    query.fromZ = query.fromNo = from;
    query.toZ = query.toNo = to;
    return query;
}

// A date search keeps the Z and number bounds at 1.
ERptQuery eDates(const LocalDateTime& from, const LocalDateTime& to) {
    ERptQuery query = eSearch(ERptSearchType::DateToDate);
    query.fromDate = from;
    query.toDate = to;
    return query;
}

FinRptQuery finSearch(FinRptSearchType type, int fromZ = 1, int toZ = 1) {
    FinRptQuery query;
    query.type = type;
    query.fromZ = fromZ;
    query.toZ = toZ;
    return query;
}

// The type is a parameter because dates are also passed with ZToZ, as the empty summary below
// shows.
FinRptQuery finDates(FinRptSearchType type, const LocalDateTime& from, const LocalDateTime& to) {
    FinRptQuery query = finSearch(type);
    query.fromDate = from;
    query.toDate = to;
    return query;
}

class ReportsTest : public ClosureTest {
protected:
    void SetUp() override {
        startStation();
        // A last-sent Z of 9999 means the Z reports below have nothing to send.
        SetLastSendZNo(serial.c_str(), 9999);  // the closures send nothing
        int day = 0;
        for (const auto& document : kDocuments) {
            // On a new day the open Z is closed, then the clock moves 23.5 hours. Traced: Z 0001
            // ends at 11:15 after two documents, so the next starts the following day at 10:45.
            if (document.day != day) {
                ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);
                clock.sleepFor(std::chrono::hours(24) - std::chrono::minutes(30));
                day = document.day;
            }
            sign(document);
            // Each document moves the clock 30 minutes, giving the times noted in kDocuments.
            clock.sleepFor(std::chrono::minutes(30));
        }
        // Test-mode documents of the open day: more than the real ones, so
        // their numbers would show if the searches went that deep.
        SetTestMode(1);
        // Eight signed in test mode, filed under PROBLEM/0003; the assertion after confirms they
        // exist.
        for (int i = 0; i < 8; ++i) {
            sign(kDocuments[0]);
        }
        SetTestMode(0);
        ASSERT_FALSE(ListRecordFiles(abc + serial + "/PROBLEM/0003/", "*_e.txt").empty());
    }

    void sign(const Document& document) {
        // Only fields 6, 10, 11 and 15 carry this document's amounts. The file is a RECEIPT line,
        // then the joined pieces after a 0x1D byte, which GetSignEx is told to expect.
        auto pieces = EDataPieces();
        pieces[6] = document.amtA;
        pieces[10] = document.amtE;
        pieces[11] = document.vatA;
        pieces[15] = document.total;
        dir.write("invoice.txt", "RECEIPT\r\n\x1D" + Joined(pieces));
        char output[SEALAPI_SIGN_BUFFER] = {};
        ASSERT_EQ(GetSignEx(serial.c_str(), path("invoice.txt").c_str(), "1D", 0, output), 0) << output;
    }

    // Row order is kept, so comparing these lists also checks the order searches return.
    std::vector<std::string> totalNumbers(const TERptList& list) const {
        std::vector<std::string> numbers;
        for (const auto& row : list.Rows()) {
            numbers.push_back(row.rec.totalRegNo);
        }
        return numbers;
    }

    // The one file of a pattern in a Z folder.
    std::string onlyFile(int z, const std::string& pattern) const {
        // Any count other than one fails. An empty string is returned so the caller fails on the
        // path instead of reading an empty vector.
        const auto files = ListRecordFiles(dayFolder(abc, z), pattern);
        EXPECT_EQ(files.size(), 1u) << pattern;
        return files.empty() ? std::string() : files.front();
    }
};

TEST_F(ReportsTest, EReportSearchesListEachDocumentOnce) {
    // A document filed twice: the copy of Z 0001's first E file in Z 0002's folder.
    const std::string first = onlyFile(1, serial + "*00010001_e.txt");
    // The copy holds document 1's record. The cases expect an "all" search to list it once. A Z 2
    // to 3 search lists it after Z 0002's own rows, since Z 0001 is outside that range.
    std::filesystem::copy_file(first, dayFolder(abc, 2) + RecordStem(serial, "240310", "0002", "0009") + "_e.txt");

    const struct Case {
        const char* what;
        ERptQuery query;
        std::vector<std::string> totals;
    } cases[] = {
        {"all", eSearch(ERptSearchType::All), {"1", "2", "3", "4", "5", "6"}},
        {"Z to Z", eSearch(ERptSearchType::ZToZ, 2, 3), {"3", "4", "5", "1", "6"}},
        {"Z to Z reversed", eSearch(ERptSearchType::ZToZ, 3, 2), {}},
        {"Z to Z past the days", eSearch(ERptSearchType::ZToZ, 4, 2000000000), {}},
        {"date, end before the second document's minute",
         eDates(minute(2024, 3, 9, 0, 0), minute(2024, 3, 9, 10, 44)),
         {"1"}},
        {"date, both ends included",
         eDates(minute(2024, 3, 9, 10, 15), minute(2024, 3, 10, 10, 45)),
         {"1", "2", "3"}},
        {"date, a range before every document",
         eDates(minute(2023, 1, 1, 0, 0), minute(2024, 3, 9, 10, 14)),
         {}},
        {"numbers", eSearch(ERptSearchType::NoToNo, 2, 4), {"2", "3", "4"}},
        {"numbers reversed", eSearch(ERptSearchType::NoToNo, 4, 2), {}},
    };
    for (const auto& c : cases) {
        TERptList list;
        SearchEReport(abc, serial, c.query, list);
        EXPECT_EQ(totalNumbers(list), c.totals) << c.what;
        for (const auto& row : list.Rows()) {
            // No row may come from the test-mode documents in the problem folder.
            EXPECT_EQ(row.eFile.find("/PROBLEM/"), std::string::npos) << c.what;
        }
    }
}

TEST_F(ReportsTest, EReportTotalsPerZAndGrandTotalAreExact) {
    TERptList list;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    SearchEReport(abc, serial, eSearch(ERptSearchType::All), list,
                  [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
    // Three Z folders and the problem folder, each told once.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // Only the six real E files count as read, although the problem folder is visited.
    EXPECT_EQ(list.FilesRead(), 6u);
    ASSERT_EQ(list.Rows().size(), 6u);
    EXPECT_EQ(list.Rows()[0].rec.zno, "0001");
    EXPECT_EQ(list.Rows()[0].rec.dt, "2403091015");
    EXPECT_EQ(list.Rows()[0].dailyRegNo, 1);

    const auto totals = list.TotalsPerZ();
    ASSERT_EQ(totals.size(), 3u);
    const struct {
        const char* zno;
        int highest;
        std::int64_t amtA, amtE, vatA, recordGt;
    } expected[] = {
        {"0001", 2, 3000, 125, 720, 3845},
        {"0002", 3, 3843, 1, 922, 4766},
        {"0003", 1, 100, 0, 24, 124},
    };
    for (std::size_t i = 0; i < totals.size(); ++i) {
        EXPECT_EQ(totals[i].zno, expected[i].zno);
        EXPECT_EQ(totals[i].highestDailyRegNo, expected[i].highest) << totals[i].zno;
        EXPECT_EQ(totals[i].sums[EAmounts::AmtA], expected[i].amtA) << totals[i].zno;
        EXPECT_EQ(totals[i].sums[EAmounts::AmtE], expected[i].amtE) << totals[i].zno;
        EXPECT_EQ(totals[i].sums[EAmounts::VatA], expected[i].vatA) << totals[i].zno;
        EXPECT_EQ(totals[i].sums[EAmounts::RecordGt], expected[i].recordGt) << totals[i].zno;
        EXPECT_EQ(totals[i].sums[EAmounts::AmtB], 0) << totals[i].zno;
    }
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    EXPECT_EQ(grand.documents, 6);
    EXPECT_EQ(grand.sums[EAmounts::RecordGt], 3845 + 4766 + 124);
    // 3845 + 4766 + 124 = 8735 cents, printed as "87.35".
    EXPECT_EQ(MoneyText(grand.sums[EAmounts::RecordGt]), "87.35");
}

TEST_F(ReportsTest, ARecordThatCannotBeListedIsLoggedAndLeftOut) {
    auto recorder = std::make_shared<Recorder>();
    SetMessageTarget(recorder);
    const std::string folder = dayFolder(abc, 3);
    // dir.write takes a path relative to dir.folder(), hence the prefix is cut off. Both files are
    // malformed records in the open Z's folder.
    dir.write(folder.substr(dir.folder().size()) + RecordStem(serial, "240311", "0003", "0007") + "_e.txt",
              "123456789;AB-12345;" + serial + ";;2403111200;7;7;0003;173;A;1;ten;0.00;0.00;0.00;0.00;"
              "0.00;0.00;0.00;0.00;10.00;0;SIG\r\n");
    dir.write(folder.substr(dir.folder().size()) + RecordStem(serial, "240311", "0003", "0008") + "_e.txt",
              "only;three;fields\r\n");
    TERptList list;
    SearchEReport(abc, serial, eSearch(ERptSearchType::ZToZ, 3, 3), list);
    SetMessageTarget(nullptr);
    EXPECT_EQ(totalNumbers(list), std::vector<std::string>{"6"});
    // The two bad files count as read, 3 in all, but only the real document 6 is listed; each bad
    // path is logged.
    EXPECT_EQ(list.FilesRead(), 3u);
    EXPECT_TRUE(recorder->has("AppendERptList error:" + folder + RecordStem(serial, "240311", "0003", "0007")));
    EXPECT_TRUE(recorder->has("AppendERptList error:" + folder + RecordStem(serial, "240311", "0003", "0008")));
}

TEST_F(ReportsTest, FinancialReportSearchesCountEachDocumentOnce) {
    // Z 0001's S file again under another Z date-time in Z 0002's folder.
    const std::string sFile = onlyFile(1, serial + "*_s.txt");
    // Z 0001's S file is copied into Z 0002's folder under another Z date-time. "all" counts its
    // documents once; Z 2 to 2 adds them after Z 0002's own.
    std::filesystem::copy_file(sFile, dayFolder(abc, 2) + serial + "2403101300" + "0002_s.txt");
    char status[SEALAPI_STATUS_BUFFER] = {};
    ASSERT_EQ(GetESDStatus(serial.c_str(), status), 0);
    const auto openDay = OpenDayFromStatus(status);
    // The open day comes from the status reply; "today" needs it because that day has no S file
    // yet.
    ASSERT_EQ(openDay, 3);
    FinRptQuery today = finSearch(FinRptSearchType::Today);
    today.currentZ = *openDay;

    const struct Case {
        const char* what;
        FinRptQuery query;
        std::vector<std::string> totals;
    } cases[] = {
        // The open day has no S file yet, and each S file's D line is no document.
        {"all", finSearch(FinRptSearchType::All), {"1", "2", "3", "4", "5"}},
        {"Z to Z", finSearch(FinRptSearchType::ZToZ, 2, 2), {"3", "4", "5", "1", "2"}},
        {"Z to Z reversed", finSearch(FinRptSearchType::ZToZ, 2, 1), {}},
        {"date, end before a document's minute",
         finDates(FinRptSearchType::DateToDate, minute(2024, 3, 9, 10, 16), minute(2024, 3, 10, 11, 14)),
         {"2", "3"}},
        {"today", today, {"6"}},
    };
    auto recorder = std::make_shared<Recorder>();
    SetMessageTarget(recorder);
    for (const auto& c : cases) {
        TERptList list;
        SearchFinReport(abc, serial, c.query, list);
        EXPECT_EQ(totalNumbers(list), c.totals) << c.what;
    }
    SetMessageTarget(nullptr);
    // The D lines are passed over, not read as records that fail.
    EXPECT_FALSE(recorder->has("AppendERptList error:"));
}

TEST_F(ReportsTest, FinancialSummaryAndItsValuesText) {
    TERptList list;
    SearchFinReport(abc, serial, finSearch(FinRptSearchType::All), list);
    const FinRptSummary closed = SummarizeFinReport(list, {});
    // Only the closed days count. amt[0] is 3000 + 3843 = 6843, vat[0] 720 + 922 = 1642, revE 125
    // + 1 = 126.
    EXPECT_EQ(closed.docCnt, 5);
    EXPECT_EQ(closed.lowestZ, 1);
    EXPECT_EQ(closed.highestZ, 2);
    EXPECT_EQ(closed.amt[0], 6843);
    EXPECT_EQ(closed.vat[0], 1642);
    EXPECT_EQ(closed.rev[0], 6843 + 1642);
    EXPECT_EQ(closed.revE, 126);
    EXPECT_EQ(closed.totalNet, 6843 + 126);
    EXPECT_EQ(closed.totalVat, 1642);
    EXPECT_EQ(closed.totalRev, 6843 + 126 + 1642);
    // The values start with the first and last document times, seconds "00", then the Z range and
    // count, followed by amounts in two-decimal text.
    EXPECT_EQ(FinRptValues(closed),
              "240309101500;240310114500;0001;0002;5;68.43;0.00;0.00;0.00;1.26;16.42;0.00;0.00;0.00");

    // Z 7 to 9 finds nothing, and the reused list comes back empty, as the zero count shows. The
    // dates in the text then come from the query passed to SummarizeFinReport, and both Z numbers
    // print as "0000".
    SearchFinReport(abc, serial, finSearch(FinRptSearchType::ZToZ, 7, 9), list);
    const FinRptSummary none =
        SummarizeFinReport(list, finDates(FinRptSearchType::ZToZ, minute(2024, 5, 1, 8, 0), minute(2024, 5, 2, 17, 30)));
    EXPECT_EQ(FinRptValues(none), "240501080000;240502173000;0000;0000;0;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00");
}

TEST_F(ReportsTest, PrintOnEsdSendsTheValuesAndSaysHowItWent) {
    auto recorder = std::make_shared<Recorder>();
    SetMessageTarget(recorder);
    TERptList list;
    SearchFinReport(abc, serial, finSearch(FinRptSearchType::ZToZ, 1, 1), list);
    const FinRptSummary summary = SummarizeFinReport(list, {});
    const std::string values = FinRptValues(summary);

    // The summary's values text is passed to the given function and logged as "sFinVal:" plus the
    // text. A result of 0 gives the OK message.
    const auto printed = PrintFinReportOnEsd(serial, summary, [](const std::string& esdNo, const std::string& text) {
        return PrintFinancialReport(esdNo.c_str(), text.c_str());
    });
    EXPECT_EQ(printed.result, 0);
    EXPECT_EQ(printed.message, "Print Financial Report on ESD OK");
    EXPECT_TRUE(recorder->has("]: sFinVal:" + values));

    // A nonzero result is returned as it is, with the Fail message and a log line ending in the
    // code.
    const auto refused = PrintFinReportOnEsd(serial, summary, [](const std::string&, const std::string&) { return -2; });
    EXPECT_EQ(refused.result, -2);
    EXPECT_EQ(refused.message, "Print Financial Report on ESD Fail");
    EXPECT_TRUE(recorder->has("]: Print Financial Report on ESD Fail:-2"));
    SetMessageTarget(nullptr);
}

TEST(MoneyTextTest, CentsPrintWithTwoDecimalsAndTheirSign) {
    const struct {
        std::int64_t cents;
        const char* text;
    } cases[] = {{0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {-1240, "-12.40"}, {123456789012, "1234567890.12"},
                 {INT64_MIN, "-92233720368547758.08"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyText(c.cents), c.text) << c.cents;
    }
}

}  // namespace
}  // namespace seal::test
