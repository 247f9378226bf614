#pragma once

// The financial report as it is shown: its captions from the language file
// (UTF-8) and its values, in report order. The command line prints it as
// lines, the window fills its report template with it.

#include <string>
#include <vector>

#include "common/finreport.h"
#include "platform/datetime.h"

namespace seal::station::reports {

// One line: name is the report variable of the value ("finTotalNoDocs"); its
// caption's variable and language text add "Cap" ("finTotalNoDocsCap",
// "sfinTotalNoDocsCap").
struct FinReportLine {
    std::string name;
    std::string caption;
    std::string value;
};

struct FinReportSheet {
    std::string header;           // finRptHeaderCap
    std::string title;            // finRptTitleCap
    std::string dateTimeCaption;  // finDateTimeCap
    std::string dateTime;         // finDateTime: the day of the report, "dd-mm-yyyy"
    std::string fromTo;           // finFromToCap: the Z range filled in
    std::vector<FinReportLine> lines;
    std::string footer;           // finRptFooterCap

    // Every variable of the report template with its text.
    std::vector<std::pair<std::string, std::string>> Variables() const;
};

FinReportSheet FinReportFor(const FinRptSummary& summary, const LocalDateTime& today);

// The caption with each "%d"-like conversion replaced by the next value, in
// order. Captions come from a file and are never used as a format.
std::string WithNumbers(const std::string& caption, const std::vector<std::string>& values);

}  // namespace seal::station::reports
