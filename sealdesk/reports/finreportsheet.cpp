#include "sealdesk/reports/finreportsheet.h"

#include <cstdio>

#include "common/recordfiles.h"
#include "sealdesk/reports/reporttable.h"

namespace seal::station::reports {

std::string WithNumbers(const std::string& caption, const std::vector<std::string>& values) {
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const auto end = caption.find_first_not_of("-0123456789.", i + 1);
        if (caption[i] == '%' && end != std::string::npos && caption[end] == 'd' && value != values.end()) {
            text += *value++;
            i = end;
        } else {
            text += caption[i];
        }
    }
    return text;
}

FinReportSheet FinReportFor(const FinRptSummary& s, const LocalDateTime& today) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.day, today.month, today.year);
    FinReportSheet sheet;
    sheet.header = Caption("sfinRptHeaderCap");
    sheet.title = Caption("sfinRptTitleCap");
    sheet.dateTimeCaption = Caption("sfinDateTimeCap");
    sheet.dateTime = date;
    sheet.fromTo = WithNumbers(Caption("sfinFromZToZCap"), {FourDigits(s.lowestZ), FourDigits(s.highestZ)});
    sheet.footer = Caption("sfinRptFooterCap");
    const auto add = [&](const std::string& name, std::string value) {
        sheet.lines.push_back({name, Caption("s" + name + "Cap"), std::move(value)});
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

std::vector<std::pair<std::string, std::string>> FinReportSheet::Variables() const {
    std::vector<std::pair<std::string, std::string>> variables{
        {"finRptHeaderCap", header}, {"finRptTitleCap", title},   {"finDateTimeCap", dateTimeCaption},
        {"finDateTime", dateTime},   {"finFromToCap", fromTo},    {"finRptFooterCap", footer}};
    for (const auto& line : lines) {
        variables.emplace_back(line.name + "Cap", line.caption);
        variables.emplace_back(line.name, line.value);
    }
    return variables;
}

}  // namespace seal::station::reports
