/*
 * Runs the e-report and financial report searches for the window plugin and streams the results as
 * tab-joined text rows, each tagged with a grid number. The e-report sends to grid 0 a caption row
 * and one row per record. Grid 1 gets captions, the totals per Z and a grand total. Grids 2 and 3
 * then get one row of cell kinds each, so the plugin knows each column's type. The financial
 * report sends the sheet as caption/value pairs to grid 0, and messages to grid 1. Query types 0
 * to 3 pick a search type, and any other value means all.
 */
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
constexpr int32_t kRecordKindsGrid = 2;
constexpr int32_t kTotalKindsGrid = 3;
// Shares number 1 with kTotalGrid: the financial report sends no totals, so its messages use that
// grid.
constexpr int32_t kMessageGrid = 1;
// The library's window closes its totals with this row, spelt so.
constexpr const char* kGrandTotalCaption = "ToTAL";

std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// A date that does not parse in the DateTimeFormat::Seconds12 form becomes a default LocalDateTime
// instead of failing the report.
LocalDateTime dateOf(const char* value) {
    return parseDateTime(DateTimeFormat::Seconds12, text(value)).value_or(LocalDateTime{});
}

void giveRow(SealRowSink sink, void* ctx, int32_t grid, const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells "a", "b" and "c" become the row "a\tb\tc"; an empty cell list gives an empty row.
        row += (i == 0 ? "" : "\t") + cells[i];
    }
    sink(ctx, grid, row.data(), row.size());
}

std::vector<std::string> captions(const auto& names) {
    return ERptCaptionTexts(names, [](std::string_view name) { return Text(name); });
}

// One row of cells as the library's grids show them: every cell a text.
template <typename Write>
std::vector<std::string> cellsOf(const Write& write) {
    std::vector<std::string> cells;
    // Each callback appends in the order write calls it; counts become plain decimals and money
    // goes through MoneyText from cents.
    write(ERptCellSink{[&](const std::string& text) { cells.push_back(text); },
                       [&](std::int64_t number) { cells.push_back(std::to_string(number)); },
                       [&](std::int64_t cents) { cells.push_back(MoneyText(cents)); }});
    return cells;
}

// The kind of each cell of a row, told by the same cells: whatever a row holds, its columns keep their kinds.
template <typename Write>
std::vector<std::string> kindsOf(const Write& write) {
    std::vector<std::string> kinds;
    // The same write runs with sinks that record only which callback was used, so the kinds row
    // lines up column for column with the cells rows.
    write(ERptCellSink{[&](const std::string&) { kinds.emplace_back(SEAL_CELL_TEXT); },
                       [&](std::int64_t) { kinds.emplace_back(SEAL_CELL_COUNT); },
                       [&](std::int64_t) { kinds.emplace_back(SEAL_CELL_MONEY); }});
    return kinds;
}

ERptQuery eQuery(const SealReportQuery& query) {
    ERptQuery e;
    static constexpr ERptSearchType kTypes[] = {ERptSearchType::All, ERptSearchType::ZToZ,
                                                ERptSearchType::DateToDate, ERptSearchType::NoToNo};
    // Types 0 to 3 map in order to All, ZToZ, DateToDate and NoToNo; a type such as 7 or -1
    // searches all.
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
        giveRow(sink, ctx, kRecordGrid, cellsOf([&](const ERptCellSink& cells) { ERptRecordCells(row, cells); }));
    }
    giveRow(sink, ctx, kTotalGrid, captions(kERptTotalCaptions));
    const auto totals = list.TotalsPerZ();
    for (const auto& total : totals) {
        giveRow(sink, ctx, kTotalGrid, cellsOf([&](const ERptCellSink& cells) { ERptTotalCells(total, cells); }));
    }
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    // The grand total is computed from the per-Z totals already sent, and its row closes the
    // totals grid.
    giveRow(sink, ctx, kTotalGrid,
            cellsOf([&](const ERptCellSink& cells) { ERptGrandTotalCells(grand, kGrandTotalCaption, cells); }));
    // Kinds come from empty rows, because a column's kind depends on which sink receives the cell,
    // not on its value.
    giveRow(sink, ctx, kRecordKindsGrid, kindsOf([](const ERptCellSink& cells) { ERptRecordCells({}, cells); }));
    giveRow(sink, ctx, kTotalKindsGrid, kindsOf([](const ERptCellSink& cells) { ERptTotalCells({}, cells); }));
}

int32_t ConsoleFinReport(const SealReportQuery& query, bool print, SealRowSink sink, void* ctx) {
    const std::string serial = text(query.serial);
    FinRptQuery fin;
    static constexpr FinRptSearchType kTypes[] = {FinRptSearchType::All, FinRptSearchType::ZToZ,
                                                  FinRptSearchType::DateToDate, FinRptSearchType::Today};
    // Here index 3 means today, where the e-report has a number range.
    fin.type = query.type >= 0 && query.type <= 3 ? kTypes[query.type] : FinRptSearchType::All;
    fin.fromZ = query.fromZ;
    fin.toZ = query.toZ;
    fin.fromDate = dateOf(query.fromDate);
    fin.toDate = dateOf(query.toDate);
    // Today needs the ESD's open day, read from its status before the search. When the status
    // cannot be read or gives no day, one message row and -1 are returned, with no sheet.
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
        // Header and title each take a row with an empty second cell, so every sheet row is two
        // cells wide.
        giveRow(sink, ctx, kRecordGrid, {*text, {}});
    }
    giveRow(sink, ctx, kRecordGrid, {sheet.dateTimeCaption, sheet.dateTime});
    giveRow(sink, ctx, kRecordGrid, {sheet.fromTo, {}});
    for (const auto& line : sheet.lines) {
        giveRow(sink, ctx, kRecordGrid, {line.caption, line.value});
    }
    giveRow(sink, ctx, kRecordGrid, {sheet.footer, {}});
    if (!print) {
        // Without printing, sending the sheet is the whole result.
        return 0;
    }
    // Adapts the PrintFinancialReport export to strings for PrintFinReportOnEsd, which decides
    // what values to print.
    const auto printer = [](const std::string& esd, const std::string& values) {
        return PrintFinancialReport(esd.c_str(), values.c_str());
    };
    const FinRptPrintOutcome outcome = PrintFinReportOnEsd(serial, summary, printer);
    // The outcome's message goes to the message grid, and its result is returned as is.
    giveRow(sink, ctx, kMessageGrid, {outcome.message});
    return outcome.result;
}

}  // namespace seal
