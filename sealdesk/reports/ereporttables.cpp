#include "sealdesk/reports/ereporttables.h"

#include <array>
#include <string_view>

namespace seal::station::reports {
namespace {

template <std::size_t N>
std::vector<std::string> captions(const std::array<const char*, N>& names) {
    std::vector<std::string> texts;
    for (const char* name : names) {
        texts.push_back(Caption(name));
    }
    return texts;
}

// The language's column captions are "ReseRpt" + the field name.
template <std::size_t N>
std::vector<std::string> fields(const std::array<const char*, N>& names) {
    std::vector<std::string> texts;
    for (const std::string_view name : names) {
        texts.emplace_back(name.substr(std::string_view("ReseRpt").size()));
    }
    return texts;
}

void addAmounts(std::vector<ReportCell>& cells, const EAmounts& amounts) {
    for (const auto cents : amounts.cents) {
        cells.push_back(ReportCell::Cents(cents));
    }
}

}  // namespace

ReportTable ERecordTable(const TERptList& list) {
    ReportTable table{Caption("seRptTitle"), captions(kERptRecordCaptions), {}};
    for (const auto& row : list.Rows()) {
        const TeFileRec& r = row.rec;
        std::vector<ReportCell> cells{ReportCell::Of(r.vatRegNoIssuer), ReportCell::Of(r.vatRegNoRecp),
                                      ReportCell::Of(r.esdNo),          ReportCell::Of(r.custCardNo),
                                      ReportCell::Of(r.dt),             ReportCell::Count(row.dailyRegNo),
                                      ReportCell::Of(r.totalRegNo),     ReportCell::Of(r.zno),
                                      ReportCell::Of(r.recordType),     ReportCell::Of(r.ratfSeries),
                                      ReportCell::Of(r.recordNo)};
        addAmounts(cells, row.amounts);
        for (const auto* text : {&r.currencyCode, &r.sha1, &row.eFile}) {
            cells.push_back(ReportCell::Of(*text));
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

ReportTable ETotalTable(const std::vector<ERptZTotal>& totals) {
    ReportTable table{Caption("seTotalRptTitle"), captions(kERptTotalCaptions), {}};
    for (const auto& total : totals) {
        std::vector<ReportCell> cells{ReportCell::Of(total.zno), ReportCell::Count(total.highestDailyRegNo)};
        addAmounts(cells, total.sums);
        table.rows.push_back(std::move(cells));
    }
    const ERptGrandTotal grand = TERptList::GrandTotal(totals);
    std::vector<ReportCell> cells{ReportCell::Of(Caption("seRptTotalCap")), ReportCell::Count(grand.documents)};
    addAmounts(cells, grand.sums);
    table.rows.push_back(std::move(cells));
    return table;
}

std::vector<std::string> ERecordFields() { return fields(kERptRecordCaptions); }

std::vector<std::string> ETotalFields() { return fields(kERptTotalCaptions); }

}  // namespace seal::station::reports
