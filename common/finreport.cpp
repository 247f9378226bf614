/*
 * Collects one ESD's filed records for the financial report, totals them, and formats the totals
 * for printing on the ESD and for a report sheet. SearchFinReport clears the list, then either
 * reads the day's E files in the current Z folder (Today) or the S upload files of the report
 * folders. It fills TERptList, and files that cannot be read or parsed are reported through
 * RefuseFile instead of stopping the search. SummarizeFinReport totals the rows. FinRptValues
 * builds the line printed by the ESD, and FinRptSheetFor builds the captions and values of the
 * sheet.
 */
#include "common/finreport.h"

#include <algorithm>
#include <cstdio>

#include "common/esdstatusreply.h"
#include "common/erulefiles.h"
#include "common/esdserial.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/files.h"

namespace seal {
namespace {

// The D line closing an S file is 40 characters long; an E line never is.
constexpr std::size_t kDLineLength = 40;

// Splits at LF and drops one CR at each line end. A final line end adds no empty line, but
// "a\n\nb" gives "a", "", "b".
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Every file counts as read, even one refused as unreadable.
void readSFile(const std::string& file, const FinRptQuery& query, TERptList& list) {
    list.CountFileRead();
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        list.RefuseFile(file, "cannot be read");
        return;
    }
    for (const auto line : textLines(*bytes)) {
        // Lines are told apart by length alone: every line of exactly 40 characters is skipped as
        // the D line.
        if (line.size() == kDLineLength) {
            continue;
        }
        TeFileRec rec;
        // A bad line refuses the file, but the loop goes on, so records appended before it and
        // after it stay in the list.
        if (!ParseELine(line, true, rec)) {
            list.RefuseFile(file, "a line is not a 23-field E record: " + std::string(line));
        } else if (query.type != FinRptSearchType::DateToDate || SignedBetween(rec, query.fromDate, query.toDate)) {
            list.Append(rec, file);
        }
    }
}

// Each E file contributes only its first line, read as a full 23-field record.
void readEFiles(const std::string& zFolder, const EsdSerial& serial, const std::string& zno, TERptList& list) {
    for (const auto& file : FindRecordFiles(zFolder, RecordSearch::DayE, serial, zno)) {
        list.CountFileRead();
        TeFileRec rec;
        if (ReadEFile(file, true, rec)) {
            list.Append(rec, file);
        } else {
            list.RefuseFile(file, "its first line is not a 23-field E record");
        }
    }
}

}  // namespace

void SearchFinReport(const std::string& abcRoot, const std::string& esdNo, const FinRptQuery& query,
                     TERptList& list, const ReportProgress& progress) {
    list.Clear();
    // The serial is used exactly as given, without trimming, so it matches folder and file names
    // only when spelled the same way.
    const EsdSerial serial = EsdSerial::AsGiven(esdNo);
    if (query.type == FinRptSearchType::Today) {
        const std::string zno = FourDigits(query.currentZ);
        if (const auto folder = ZFolder(abcRoot, serial, zno)) {
            readEFiles(*folder, serial, zno, list);
        }
        // Progress is reported once, as 1 of 1, even when the Z folder does not exist.
        if (progress) {
            progress(1, 1);
        }
        return;
    }
    // ZToZ scans the Z range. Every other non-Today type, DateToDate included, scans all report
    // folders.
    const auto folders = query.type == FinRptSearchType::ZToZ
                             ? ZRangeReportFolders(abcRoot, esdNo, query.fromZ, query.toZ)
                             : AllReportFolders(abcRoot, esdNo);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (const auto& file : FindRecordFiles(folders[i].path, RecordSearch::SUpload, serial, folders[i].name)) {
            readSFile(file, query, list);
        }
        if (progress) {
            // Reported after each folder, as folders done out of the total.
            progress(i + 1, folders.size());
        }
    }
}

std::optional<int> OpenDayFromStatus(std::string_view status) {
    const auto counters = ParseEsdStatusReply(status).counters;
    // Returns nothing unless both the day's signatures and the open day were readable in the
    // status.
    return counters ? std::optional<int>(counters->zNo) : std::nullopt;
}

FinRptSummary SummarizeFinReport(const TERptList& list, const FinRptQuery& query) {
    FinRptSummary summary;
    const auto& rows = list.Rows();
    summary.docCnt = static_cast<long long>(rows.size());
    for (const auto& row : rows) {
        const EAmounts& a = row.amounts;
        // Categories A to D each have a net amount and a VAT amount. Category E has no VAT, so it
        // adds only to revE and totalNet.
        for (std::size_t x = 0; x < 4; ++x) {
            const std::int64_t net = a.cents[EAmounts::AmtA + x];
            const std::int64_t vat = a.cents[EAmounts::VatA + x];
            summary.amt[x] += net;
            summary.vat[x] += vat;
            summary.rev[x] += net + vat;
            summary.totalNet += net;
            summary.totalVat += vat;
        }
        summary.revE += a[EAmounts::AmtE];
        summary.totalNet += a[EAmounts::AmtE];
    }
    summary.totalRev = summary.totalNet + summary.totalVat;
    // With no rows, lowestZ and highestZ keep their defaults and the time span comes from the
    // query's own dates.
    if (rows.empty()) {
        summary.firstDateTime = formatDateTime(DateTimeFormat::Seconds12, query.fromDate);
        summary.lastDateTime = formatDateTime(DateTimeFormat::Seconds12, query.toDate);
        return summary;
    }
    // A Z number that is not an integer counts as 0, so such a row becomes lowestZ.
    const auto zOf = [](const ERptRow& row) { return ReadInteger(row.rec.zno).value_or(0); };
    const auto byZ = [&](const ERptRow& a, const ERptRow& b) { return zOf(a) < zOf(b); };
    const auto [lowZ, highZ] = std::minmax_element(rows.begin(), rows.end(), byZ);
    summary.lowestZ = zOf(*lowZ);
    summary.highestZ = zOf(*highZ);
    // dt is compared as text. The fixed-width "yymmddhhmm" sorts in time order as long as both
    // values fall in the same century.
    const auto byDt = [](const ERptRow& a, const ERptRow& b) { return a.rec.dt < b.rec.dt; };
    const auto [first, last] = std::minmax_element(rows.begin(), rows.end(), byDt);
    // The ESD writes dt as "yymmddhhmm": the whole of it, and no seconds.
    summary.firstDateTime = first->rec.dt + "00";
    summary.lastDateTime = last->rec.dt + "00";
    return summary;
}

std::string FinRptValues(const FinRptSummary& s) {
    // Five fields come first: first time, last time, lowest Z, highest Z and document count. They
    // are followed by net A to D, E, and then VAT A to D.
    std::string values = s.firstDateTime + ";" + s.lastDateTime + ";" + FourDigits(s.lowestZ) + ";" +
                         FourDigits(s.highestZ) + ";" + std::to_string(s.docCnt);
    for (const auto cents : {s.amt[0], s.amt[1], s.amt[2], s.amt[3], s.revE, s.vat[0], s.vat[1], s.vat[2], s.vat[3]}) {
        values += ";" + MoneyText(cents);
    }
    return values;
}

FinRptPrintOutcome PrintFinReportOnEsd(const std::string& esdNo, const FinRptSummary& summary,
                                       const FinancialPrinter& print) {
    const std::string values = FinRptValues(summary);
    LogLine("sFinVal:" + values);
    FinRptPrintOutcome outcome;
    outcome.result = print(esdNo, values);
    // 0 from the printer means success. Any other result is logged together with its code.
    if (outcome.result == 0) {
        outcome.message = Text("sPrintFinRptOnESDOk");
    } else {
        outcome.message = Text("sPrintFinRptOnESDFail");
        LogLine(outcome.message + ":" + std::to_string(outcome.result));
    }
    return outcome;
}

FinRptSheet FinRptSheetFor(const FinRptSummary& s, const LocalDateTime& today,
                           const std::function<std::string(std::string_view)>& caption) {
    char date[16];
    // The sheet date is written as day-month-year, "%02d-%02d-%04d".
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.day, today.month, today.year);
    FinRptSheet sheet;
    sheet.header = caption("sfinRptHeaderCap");
    sheet.title = caption("sfinRptTitleCap");
    sheet.dateTimeCaption = caption("sfinDateTimeCap");
    sheet.dateTime = date;
    sheet.fromTo = WithNumbers(caption("sfinFromZToZCap"), {FourDigits(s.lowestZ), FourDigits(s.highestZ)});
    sheet.footer = caption("sfinRptFooterCap");
    // The caption key of each line is "s" + name + "Cap", so "finNetA" looks up "sfinNetACap".
    const auto add = [&](const std::string& name, std::string value) {
        sheet.lines.push_back({name, caption("s" + name + "Cap"), std::move(value)});
    };
    add("finTotalNoDocs", std::to_string(s.docCnt));
    add("finTotalRevenue", MoneyText(s.totalRev));
    add("finTotalNet", MoneyText(s.totalNet));
    add("finTotalVat", MoneyText(s.totalVat));
    const char* categories = "ABCD";
    for (std::size_t x = 0; x < 4; ++x) {
        const std::string c(1, categories[x]);
        add("finRevenue" + c, MoneyText(s.rev[x]));
        add("finNet" + c, MoneyText(s.amt[x]));
        add("finVat" + c, MoneyText(s.vat[x]));
    }
    add("finRevenueE", MoneyText(s.revE));
    return sheet;
}

// The six fixed variables come first. Then each line adds its caption under name + "Cap" and its
// value under name.
std::vector<std::pair<std::string, std::string>> FinRptSheet::Variables() const {
    std::vector<std::pair<std::string, std::string>> variables{
        {"finRptHeaderCap", header}, {"finRptTitleCap", title},   {"finDateTimeCap", dateTimeCaption},
        {"finDateTime", dateTime},   {"finFromToCap", fromTo},    {"finRptFooterCap", footer}};
    for (const auto& line : lines) {
        variables.emplace_back(line.name + "Cap", line.caption);
        variables.emplace_back(line.name, line.value);
    }
    return variables;
}

}  // namespace seal
