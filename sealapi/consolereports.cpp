#include "sealapi/consolereports.h"

#include <chrono>
#include <string>
#include <vector>

#include "common/ereport.h"
#include "common/finreport.h"
#include "common/locale.h"
#include "platform/datetime.h"
#include "sealapi/deviceservices.h"
#include "sealapi/sealapi.h"
#include "sealapi/settings.h"

namespace seal {
namespace {

constexpr int32_t kRecordGrid = 0;
constexpr int32_t kTotalGrid = 1;
constexpr int32_t kMessageGrid = 1;
// The library's window closes its totals with this row, spelt so.
constexpr const char* kGrandTotalCaption = "ToTAL";

std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

LocalDateTime dateOf(const char* value) {
    return parseDateTime(DateTimeFormat::Seconds12, text(value)).value_or(LocalDateTime{});
}

void giveRow(SealRowSink sink, void* ctx, int32_t grid, const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        row += (i == 0 ? "" : "\t") + cells[i];
    }
    sink(ctx, grid, row.data(), row.size());
}

template <std::size_t N>
std::vector<std::string> captions(const std::array<const char*, N>& names) {
    std::vector<std::string> texts;
    for (const char* name : names) {
        texts.push_back(Text(name));
    }
    return texts;
}

void addAmounts(std::vector<std::string>& cells, const EAmounts& amounts) {
    for (const auto cents : amounts.cents) {
        cells.push_back(MoneyText(cents));
    }
}

ERptQuery eQuery(const SealReportQuery& query) {
    ERptQuery e;
    static constexpr ERptSearchType kTypes[] = {ERptSearchType::All, ERptSearchType::ZToZ,
                                                ERptSearchType::DateToDate, ERptSearchType::NoToNo};
    e.type = query.type >= 0 && query.type <= 3 ? kTypes[query.type] : ERptSearchType::All;
    e.fromZ = query.fromZ;
    e.toZ = query.toZ;
    e.fromNo = query.fromNo;
    e.toNo = query.toNo;
    e.fromDate = dateOf(query.fromDate);
    e.toDate = dateOf(query.toDate);
    return e;
}

}  // namespace

void ConsoleEReport(const SealReportQuery& query, SealRowSink sink, void* ctx) {
    TERptList list;
    SearchEReport(CurrentSettings().abcFolder, text(query.serial), eQuery(query), list);
    giveRow(sink, ctx, kRecordGrid, captions(kERptRecordCaptions));
    for (const auto& row : list.Rows()) {
        const TeFileRec& r = row.rec;
        std::vector<std::string> cells{r.vatRegNoIssuer, r.vatRegNoRecp, r.esdNo,      r.custCardNo,
                                       r.dt,             std::to_string(row.dailyRegNo), r.totalRegNo, r.zno,
                                       r.recordType,     r.ratfSeries,   r.recordNo};
        addAmounts(cells, row.amounts);
        cells.insert(cells.end(), {r.currencyCode, r.sha1, row.eFile});
        giveRow(sink, ctx, kRecordGrid, cells);
    }
    giveRow(sink, ctx, kTotalGrid, captions(kERptTotalCaptions));
    const auto totals = list.TotalsPerZ();
    for (const auto& total : totals) {
        std::vector<std::string> cells{total.zno, std::to_string(total.highestDailyRegNo)};
        addAmounts(cells, total.sums);
        giveRow(sink, ctx, kTotalGrid, cells);
    }
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    std::vector<std::string> cells{kGrandTotalCaption, std::to_string(grand.documents)};
    addAmounts(cells, grand.sums);
    giveRow(sink, ctx, kTotalGrid, cells);
}

int32_t ConsoleFinReport(const SealReportQuery& query, bool print, SealRowSink sink, void* ctx) {
    const std::string serial = text(query.serial);
    FinRptQuery fin;
    static constexpr FinRptSearchType kTypes[] = {FinRptSearchType::All, FinRptSearchType::ZToZ,
                                                  FinRptSearchType::DateToDate, FinRptSearchType::Today};
    fin.type = query.type >= 0 && query.type <= 3 ? kTypes[query.type] : FinRptSearchType::All;
    fin.fromZ = query.fromZ;
    fin.toZ = query.toZ;
    fin.fromDate = dateOf(query.fromDate);
    fin.toDate = dateOf(query.toDate);
    if (fin.type == FinRptSearchType::Today) {
        std::string status;
        const auto openDay = EsdStatusText(EsdSerial::Trimmed(serial), status) == 0 ? OpenDayFromStatus(status)
                                                                                    : std::nullopt;
        if (!openDay) {
            giveRow(sink, ctx, kMessageGrid, {Text("sCannotGetEsdStatus")});
            return -1;
        }
        fin.currentZ = *openDay;
    }
    TERptList list;
    SearchFinReport(CurrentSettings().abcFolder, serial, fin, list);
    const FinRptSummary summary = SummarizeFinReport(list, fin);
    const FinRptSheet sheet = FinRptSheetFor(summary, toLocal(std::chrono::system_clock::now()),
                                             [](std::string_view name) { return Text(name); });
    for (const std::string* text : {&sheet.header, &sheet.title}) {
        giveRow(sink, ctx, kRecordGrid, {*text, {}});
    }
    giveRow(sink, ctx, kRecordGrid, {sheet.dateTimeCaption, sheet.dateTime});
    giveRow(sink, ctx, kRecordGrid, {sheet.fromTo, {}});
    for (const auto& line : sheet.lines) {
        giveRow(sink, ctx, kRecordGrid, {line.caption, line.value});
    }
    giveRow(sink, ctx, kRecordGrid, {sheet.footer, {}});
    if (!print) {
        return 0;
    }
    const auto printer = [](const std::string& esd, const std::string& values) {
        return PrintFinancialReport(esd.c_str(), values.c_str());
    };
    const FinRptPrintOutcome outcome = PrintFinReportOnEsd(serial, summary, printer);
    giveRow(sink, ctx, kMessageGrid, {outcome.message});
    return outcome.result;
}

}  // namespace seal
