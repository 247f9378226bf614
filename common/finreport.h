#pragma once

// The financial report's data, free of any window: the four searches that
// fill the record list (the e-report's, one row per totalRegNo) from S files
// or from the open day's E files, the summary the report shows, the Values
// text that "Print on ESD" sends and the sending itself through a printer
// the host supplies (the device library's PrintFinancialReport).
//
// Amounts are whole cents (see ereport.h); the Values text writes them with
// two decimals and "." as decimal mark, as the device library reads them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ereport.h"
#include "platform/datetime.h"

namespace seal {

enum class FinRptSearchType { All, ZToZ, DateToDate, Today };

struct FinRptQuery {
    FinRptSearchType type = FinRptSearchType::All;
    int fromZ = 1;
    int toZ = 1;
    LocalDateTime fromDate;  // the window's dates: the date filter, and the
    LocalDateTime toDate;    // report's dates when no record is found
    int currentZ = 0;        // Today: the open day the ESD reports
};

// Clears the list and fills it from abcRoot + esdNo + "/":
//   All, DateToDate: every sub-folder F (one level), its S files
//     esdNo + ten characters + F + "_s.txt"; every line of one that is not 40
//     characters long (the D line is) is an E record; DateToDate keeps those
//     signed between the two dates, both included;
//   ZToZ: the same over the Z folders fromZ..toZ; nothing when toZ < fromZ;
//   Today: the E files esdNo*Z*_e.txt of the Z folder currentZ.
void SearchFinReport(const std::string& abcRoot, const std::string& esdNo, const FinRptQuery& query,
                     TERptList& list, const ReportProgress& progress = {});

// The open day's Z number from an ESD status text: its characters 13-16.
std::optional<int> OpenDayFromStatus(std::string_view status);

// What the report shows. Sums in cents; the categories A-D by index 0-3.
struct FinRptSummary {
    long long docCnt = 0;
    std::int64_t totalRev = 0;  // every net and VAT
    std::int64_t totalNet = 0;  // amtA..amtE
    std::int64_t totalVat = 0;  // vatA..vatD
    std::array<std::int64_t, 4> rev{};  // amtX + vatX
    std::array<std::int64_t, 4> amt{};
    std::array<std::int64_t, 4> vat{};
    std::int64_t revE = 0;  // amtE: category E carries no VAT
    int lowestZ = 0;        // 0 and 0 without records
    int highestZ = 0;
    std::string firstDateTime;  // "yymmddhhmmss": the first and last record's
    std::string lastDateTime;   // signing minute and "00", else the query's dates
};

FinRptSummary SummarizeFinReport(const TERptList& list, const FinRptQuery& query);

// "first;last;lowest Z;highest Z;docCnt;amtA;amtB;amtC;amtD;revE;vatA;vatB;vatC;vatD",
// the Z numbers "%0.4d".
std::string FinRptValues(const FinRptSummary& summary);

// The report as it is shown: the header, the title, the date (today,
// "dd-mm-yyyy"), the Z range, the counts and sums, the footer. The command
// lines and the library's window show it line by line, the station's window
// fills its report template with it.
struct FinRptSheetLine {
    // The report variable of the value ("finTotalNoDocs"); its caption's
    // variable and named text add "Cap" ("finTotalNoDocsCap", "sfinTotalNoDocsCap").
    std::string name;
    std::string caption;
    std::string value;
};
struct FinRptSheet {
    std::string header;           // finRptHeaderCap
    std::string title;            // finRptTitleCap
    std::string dateTimeCaption;  // finDateTimeCap
    std::string dateTime;         // finDateTime
    std::string fromTo;           // finFromToCap: the Z range filled in
    std::vector<FinRptSheetLine> lines;
    std::string footer;           // finRptFooterCap

    // Every variable of the report template with its text.
    std::vector<std::pair<std::string, std::string>> Variables() const;
};
// Captions are the named texts through caption; a caption's "%d"-like
// conversions take the Z numbers in order, the caption never being a format.
FinRptSheet FinRptSheetFor(const FinRptSummary& summary, const LocalDateTime& today,
                           const std::function<std::string(std::string_view)>& caption);

// The host's way to the ESD: PrintFinancialReport(serial, values), 0 printed.
using FinancialPrinter = std::function<int(const std::string& esdNo, const std::string& values)>;

struct FinRptPrintOutcome {
    int result = 0;
    std::string message;  // sPrintFinRptOnESDOk or sPrintFinRptOnESDFail
};

// "Print on ESD": logs "sFinVal:" + the Values text, sends it; a failure is
// logged as sPrintFinRptOnESDFail + ":" + the result code.
FinRptPrintOutcome PrintFinReportOnEsd(const std::string& esdNo, const FinRptSummary& summary,
                                       const FinancialPrinter& print);

}  // namespace seal
