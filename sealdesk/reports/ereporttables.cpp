/*
 * Turns the e-report's record list and its per-Z totals into ReportTables with captions from the
 * language file. The row contents come from ERptRecordCells, ERptTotalCells and
 * ERptGrandTotalCells writing through an ERptCellSink, and cellsOf collects what they write into
 * cells of the matching kind. The field functions take their names from the same caption lists as
 * the tables, so names and columns line up by position.
 */
#include "sealdesk/reports/ereporttables.h"

#include <array>
#include <string_view>

namespace seal::station::reports {
namespace {

std::vector<std::string> captions(const auto& names) {
    // Caption is handed in so the caption texts come out in UTF-8.
    return ERptCaptionTexts(names, [](std::string_view name) { return Caption(name); });
}

// One row of cells as the table keeps them: texts, whole numbers, money.
template <typename Write>
std::vector<ReportCell> cellsOf(const Write& write) {
    std::vector<ReportCell> cells;
    // The callback the writer calls decides the cell kind: text, whole number, or cents for money.
    // Cells are kept in the order the calls are made.
    write(ERptCellSink{[&](const std::string& text) { cells.push_back(ReportCell::Of(text)); },
                       [&](std::int64_t number) { cells.push_back(ReportCell::Count(number)); },
                       [&](std::int64_t cents) { cells.push_back(ReportCell::Cents(cents)); }});
    return cells;
}

// The language's column captions are "ReseRpt" + the field name.
template <std::size_t N>
std::vector<std::string> fields(const std::array<const char*, N>& names) {
    std::vector<std::string> texts;
    for (const std::string_view name : names) {
        // Cuts off the first seven characters without checking them: "ReseRptzno" gives "zno".
        texts.emplace_back(name.substr(std::string_view("ReseRpt").size()));
    }
    return texts;
}

}  // namespace

ReportTable ERecordTable(const TERptList& list) {
    ReportTable table{Caption("seRptTitle"), captions(kERptRecordCaptions), {}};
    for (const auto& row : list.Rows()) {
        table.rows.push_back(cellsOf([&](const ERptCellSink& sink) { ERptRecordCells(row, sink); }));
    }
    return table;
}

ReportTable ETotalTable(const std::vector<ERptZTotal>& totals) {
    ReportTable table{Caption("seTotalRptTitle"), captions(kERptTotalCaptions), {}};
    for (const auto& total : totals) {
        table.rows.push_back(cellsOf([&](const ERptCellSink& sink) { ERptTotalCells(total, sink); }));
    }
    // The grand total is worked out from the same totals and appended after every per-Z row.
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    table.rows.push_back(
        cellsOf([&](const ERptCellSink& sink) { ERptGrandTotalCells(grand, Caption("seRptTotalCap"), sink); }));
    return table;
}

std::vector<std::string> ERecordFields() { return fields(kERptRecordCaptions); }

std::vector<std::string> ETotalFields() { return fields(kERptTotalCaptions); }

}  // namespace seal::station::reports
